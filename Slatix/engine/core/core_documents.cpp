/*
 * Brings content into the current page from outside the drawing tools, and loads or saves the
 * whole board. AddText and AddImage follow one pattern: build the entity, write its box into the
 * core's drag-rectangle attribute, call LoadAttributes, Create, hand ownership to the page's
 * entity list, make it current, paint it onto the board image and Send it. The web page calls
 * either navigate a web page, making one when the current page is not a web page, or snapshot it
 * into a picture placed on a new whiteboard page. OpenOrSave writes the serialized board
 * atomically, or, for a load, reads the file, clears every piece of board state, deserializes, and
 * then reselects the current page through the frame.
 */
#include "Slatix/engine/core/core_documents.h"

#include <QFile>
#include <QPainter>

#include "Slatix/engine/core/core_input.h"
#include "Slatix/engine/core/core_pages.h"
#include "Slatix/engine/core/core_tools.h"
#include "Slatix/engine/core/core_undo.h"
#include "Slatix/engine/core/electronic_pen_core.h"
#include "Slatix/engine/file/board_file.h"
#include "Slatix/engine/model/board_format.h"
#include "Slatix/engine/model/image_entity.h"
#include "Slatix/engine/model/text_entity.h"
#include "lib/archive/atomic_file.h"
#include "platform/core/tick_count.h"
#include "platform/core/trace.h"
#include "platform/settings/paths.h"
#include "platform/win/messages.h"
#include "platform/win/prompter.h"

namespace slatix {

namespace {
// The frame's camera strip covers the bottom of the view while the camera tab is last.
constexpr int kCameraStripHeight = 79;
// AddText's drag rectangle: the text's box before it is measured.
constexpr int kTextDragSize = 100;
}  // namespace

CText* CoreDocuments::AddText(int aux, const std::u16string& text, bool redraw, int x, int y)
{
    // Empty text or no current page returns nullptr, and nothing is created.
    if (text.empty() || !m_core.CurrentPage()) return nullptr;
    const HWND view = m_core.View() ? m_core.View()->ViewHandle() : 0;
    const int pageId = m_core.CurrentPageId();
    auto entity = std::make_unique<CText>(pageId, aux, view, &m_core);
    // The box goes through the shared drag-rectangle attribute, set just before LoadAttributes so
    // the entity loads it; x=40, y=60 gives {40,60,140,160}.
    m_core.MutableAttributes().SetRect(kAttrDragRect, {x, y, x + kTextDragSize, y + kTextDragSize});
    entity->LoadAttributes();
    entity->SetText(text);
    entity->Create();
    // Glyphs start below and right of their layout box; the visible text goes where asked.
    entity->Move(x - entity->m_rcHit.left, y - entity->m_rcHit.top);
    CText* added = entity.get();
    // When the page refuses the entity, the unique_ptr destroys it and nothing has been drawn or
    // sent.
    if (!m_core.Entities().AddEntity(pageId, std::move(entity))) return nullptr;
    m_core.setCurrentEntity(added);
    // Painting needs a board image; the Send below happens either way.
    if (!m_core.BoardImage().isNull()) {
        QPainter painter(&m_core.board());
        added->Draw(painter, kDrawNormal);
    }
    added->Send(0, false);
    // Passing redraw false lets a caller add several texts and present once.
    if (redraw) m_core.present(m_core.board());
    return added;
}

bool CoreDocuments::lastTabIsCamera() const
{
    // Tabs follow the top-level pages in the order they were made.
    const auto& pages = m_core.Entities().Pages();
    // Reverse order reaches the most recently made page first.
    for (auto it = pages.rbegin(); it != pages.rend(); ++it) {
        // Pages with a prevPageId hang off another page, so only top-level pages decide.
        if (it->second.prevPageId != 0) continue;
        return it->second.mode == kPageCamera || it->second.name == kCameraTab;
    }
    // With no top-level page there is no camera tab.
    return false;
}

CEntityImage* CoreDocuments::AddImage(int aux, const QString& path, bool atOrigin, bool send, bool showTip, bool locked,
                                      bool background)
{
    if (!m_core.CurrentPage()) return nullptr;
    IBoardView* view = m_core.View();
    const int pageId = m_core.CurrentPageId();
    auto image = std::make_unique<CEntityImage>(pageId, aux, view ? view->ViewHandle() : 0, &m_core);
    image->SetImageFile(path);
    image->m_bLocked = locked ? 1 : 0;
    // The box takes the loaded bitmap's size, so the image is placed at its natural size.
    const int w = image->Bitmap().width();
    const int h = image->Bitmap().height();
    RECT place{0, 0, w, h};
    // With atOrigin the top-left stays at 0,0; otherwise the image is centred in the view, or in
    // the canvas when there is no view.
    if (!atOrigin) {
        const QSize client = view ? view->ClientSize() : m_core.CanvasSize();
        int clientHeight = client.height();
        // Only the part above the camera strip counts: a 1000x800 client with a 200x100 image
        // gives height 721, left 400, top 360-50=310.
        if (!background && lastTabIsCamera()) clientHeight -= kCameraStripHeight;
        const int left = client.width() / 2 - w / 2;
        const int top = clientHeight / 2 - h / 2;
        place = {left, top, left + w, top + h};
    }
    m_core.MutableAttributes().SetRect(kAttrDragRect, place);
    image->LoadAttributes();
    image->Create();
    CEntityImage* added = image.get();
    if (!m_core.Entities().AddEntity(pageId, std::move(image))) return nullptr;
    m_core.setCurrentEntity(added);
    // During a document import the per-image paint and present are skipped.
    if (!m_documentImport && !m_core.BoardImage().isNull()) {
        {
            QPainter painter(&m_core.board());
            added->Draw(painter, kDrawNormal);
        }
        m_core.present(m_core.board());
    }
    const std::u16string path16 = path.toStdU16String();
    // send takes priority and reports the full image; background alone sends only the background
    // form; with neither, the image stays local.
    if (send) {
        added->Send(0, true);
        m_core.Link().SendImage(added->m_dwId, pageId, path16, showTip, place);
    } else if (background) {
        m_core.Link().SendImageBK(added->m_dwId, pageId, path16, place);
    }
    return added;
}

bool CoreDocuments::OpenWebPage(const std::u16string& address)
{
    const PageRecord* current = m_core.CurrentPage();
    // A current web page is reused; otherwise a new web page must be made, and failing that
    // nothing changes.
    if (!current || current->mode != kPageWeb) {
        if (!m_core.NewPage(0, {}, kPageWeb, false, true)) return false;
    }
    // Any half-drawn shape is dropped before the page takes the new address.
    m_core.AbortUnfinished();
    // Fetched again because NewPage may have changed the current page.
    PageRecord* page = m_core.CurrentPage();
    if (!page) return false;
    page->address = address;
    // The address is stored on the page even when there is no web-page component to navigate.
    if (IWebPages* web = m_core.WebPages()) web->NavigatePage(page->pageId, address, true, {}, {}, {});
    return true;
}

bool CoreDocuments::AnnotateWebPage()
{
    IWebPages* web = m_core.WebPages();
    const PageRecord* current = m_core.CurrentPage();
    if (!web || !current || current->mode != kPageWeb) return false;
    // The tick count gives each snapshot its own name in the document folder.
    const QString path = QStringLiteral("%1/%2.gif").arg(paths::DocFolder()).arg(GetTickCount());
    if (!web->SnapshotPage(current->pageId, path)) return false;
    if (!m_core.NewPage(0, {}, kPageWhiteboard, false, true)) {
        // The picture stays in the document folder.
        GetPrompter().MessageBox(nullptr, QStringLiteral("超出最大页码！"), QStringLiteral("Slatix"), MB_OK);
        return false;
    }
    // The snapshot fills the new page from the origin, is sent with its tip and is locked.
    return AddImage(0, path, true, true, true, true, false) != nullptr;
}

void CoreDocuments::clearBoardForLoading()
{
    // The current entity is cleared first, because the pages that own it are removed next.
    m_core.setCurrentEntity(nullptr);
    m_core.tools().ForgetPlayback();
    m_core.Entities().RemoveAllPages();
    m_core.undo().Clear();
    m_core.pages().Reset();
    m_core.input().SetPolygonInProgress(false);
    m_core.setMultiActive(false);
    m_core.tracker().m_rect = {};
    m_core.multiTracker().m_rect = {};
    if (IWebPages* web = m_core.WebPages()) web->RemoveAll();
    if (IBoardView* view = m_core.View()) view->ResetPageTabs();
}

bool CoreDocuments::OpenOrSave(const QString& path, bool load, bool upload, bool noData, bool skip)
{
    if (path.isEmpty()) return false;
    const std::string local = QFile::encodeName(path).toStdString();
    // A save never changes the board; a write failure is only traced and reported as false.
    if (!load) {
        const std::vector<std::uint8_t> bytes = SaveBoardToBytes(m_core, noData, skip);
        const std::string failure = WriteFileAtomically(local, bytes);
        if (!failure.empty()) {
            Trace("OpenOrSave: %s", failure.c_str());
            return false;
        }
        return true;
    }

    std::optional<std::vector<std::uint8_t>> bytes;
    // Only files that IsBoardFile accepts are read, capped at kMaxFileBytes; any other file, or a
    // failed read, shows the warning and leaves the current board as it was.
    if (IsBoardFile(path)) bytes = ReadWholeFile(local, board_format::kMaxFileBytes);
    if (!bytes) {
        GetPrompter().MessageBox(nullptr, QString::fromStdU16String(board_format::kForeignFileText),
                                 QStringLiteral("提示"), MB_OK | MB_ICONWARNING);
        return false;
    }
    // Clearing happens only once the bytes are in hand, so a bad path never empties the board.
    m_core.AbortUnfinished();
    clearBoardForLoading();
    Archive ar = Archive::ForLoading(std::move(*bytes));
    // The complete flag is only traced; a partial read still returns true with whatever was
    // loaded.
    const BoardReadResult read = BoardSerialize(m_core, ar, noData, false);
    Trace("OpenOrSave: %d pages, %d entities, complete=%d", read.pages, read.entities, read.complete ? 1 : 0);

    const CEntityList& list = m_core.Entities();
    // The current page id from the file is used only if that page actually exists.
    if (list.GetPage(m_core.CurrentPageId())) {
        const int current = m_core.CurrentPageId();
        const int root = list.ChainRoot(current);
        // A page whose chain root is another page is a sub-page: current 7 with root 3 selects tab
        // 3, reports sub-page 7 of 3, and goes to (3, 7).
        const bool isSubPage = root > 0 && root != current;
        m_core.postToFrame(kMsgSelectPage, WPARAM(isSubPage ? root : current), 0);
        if (isSubPage) m_core.postToFrame(kMsgSubPage, WPARAM(root), LPARAM(current));
        m_core.GotoPage(isSubPage ? root : current, isSubPage ? current : 0, false);
    }
    // upload pushes the loaded board to the link after loading.
    if (upload) m_core.Link().PutSync();
    m_core.Redraw(true);
    return true;
}

}  // namespace slatix
