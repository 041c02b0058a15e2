/*
 * Saves the board to a file or loads it from one. Saving serialises the board to bytes and writes
 * them atomically. Loading first checks that the file is a board file and reads it whole, then
 * aborts unfinished work, clears all board state, deserialises through BoardSerialize, re-selects
 * the current page in the frame and redraws.
 */
#include <QFile>

#include "Slatix/engine/core/electronic_pen_core.h"
#include "Slatix/engine/file/board_file.h"
#include "Slatix/engine/model/board_format.h"
#include "lib/archive/atomic_file.h"
#include "platform/core/trace.h"
#include "platform/win/messages.h"
#include "platform/win/prompter.h"

namespace slatix {

// Returns the current entity, playback, pages, history, page counters, polygon and multi-selection
// state and both trackers' rectangles to empty. The view then drops its web pages and page tabs,
// which the pages read next announce again.
void CElectronicPenCore::clearBoardForLoading()
{
    m_pCurEntity = nullptr;
    m_playbackList.clear();
    m_nPlaybackPos = 0;
    m_EntityList.RemoveAllPages();
    m_History.clear();
    m_nPageCount = 0;
    m_nCurPageId = 0;
    m_nMaxPageId = 0;
    m_bPolygonInProgress = false;
    m_bMultiActive = false;
    m_Tracker.m_rect = {};
    m_BigMultiTracker.m_rect = {};
    if (m_pView) {
        m_pView->HideWebPages();
        m_pView->ResetPageTabs();
    }
}

bool CElectronicPenCore::OpenOrSave(const QString& path, bool load, bool upload, bool noData, bool skip)
{
    // An empty path fails for both saving and loading, with no message.
    if (path.isEmpty()) return false;
    const std::string local = QFile::encodeName(path).toStdString();
    if (!load) {
        const std::vector<std::uint8_t> bytes = SaveBoardToBytes(*this, noData, skip);
        // WriteFileAtomically returns an error text, empty on success. A failure is traced and
        // reported as false.
        const std::string failure = WriteFileAtomically(local, bytes);
        if (!failure.empty()) {
            Trace("OpenOrSave: %s", failure.c_str());
            return false;
        }
        return true;
    }

    std::optional<std::vector<std::uint8_t>> bytes;
    // A file that is not a board file, or that ReadWholeFile cannot read within kMaxFileBytes,
    // gets the same warning. Clearing happens only after this check, so in that case the board
    // stays untouched.
    if (IsBoardFile(path)) bytes = ReadWholeFile(local, board_format::kMaxFileBytes);
    if (!bytes) {
        GetPrompter().MessageBox(nullptr, QString::fromStdU16String(board_format::kForeignFileText),
                                 QStringLiteral("提示"), MB_OK | MB_ICONWARNING);
        return false;
    }
    AbortUnfinished();
    clearBoardForLoading();
    Archive ar = Archive::ForLoading(std::move(*bytes));
    const BoardReadResult read = BoardSerialize(*this, ar, noData, false);
    Trace("OpenOrSave: %d pages, %d entities, complete=%d", read.pages, read.entities, read.complete ? 1 : 0);

    // When the current page exists after loading and is a chained sub-page, the root's tab is
    // selected and the sub-page announced. For example, current 5 with root 2 posts kMsgSelectPage
    // 2 and kMsgSubPage (2, 5), then calls GotoPage(2, 5). A root of 0, or equal to the current
    // page, is handled as a plain page.
    if (m_EntityList.GetPage(m_nCurPageId)) {
        const int current = m_nCurPageId;
        const int root = m_EntityList.ChainRoot(current);
        const bool isSubPage = root > 0 && root != current;
        postToFrame(kMsgSelectPage, WPARAM(isSubPage ? root : current), 0);
        if (isSubPage) postToFrame(kMsgSubPage, WPARAM(root), LPARAM(current));
        GotoPage(isSubPage ? root : current, isSubPage ? current : 0, false);
    }
    // The sync is pushed after the board is fully loaded, and only when asked.
    if (upload) m_pLink->PutSync();
    Redraw(true);
    return true;
}

}  // namespace slatix
