/*
 * Keeps the page count, the highest page id handed out and the current page id, and carries out
 * page creation, removal, clearing, switching and the user's page commands. Each operation first
 * changes the entity list held by the core, then resets the canvas, zoom and view, then redraws.
 * Only then does it tell the room through the link, when sending is allowed. Any half-drawn shape
 * is dropped before the current page changes, so it can never land on another page.
 */
#include "Slatix/engine/core/core_pages.h"

#include "Slatix/engine/core/core_input.h"
#include "Slatix/engine/core/core_undo.h"
#include "Slatix/engine/core/electronic_pen_core.h"
#include "platform/core/trace.h"
#include "platform/win/messages.h"
#include "platform/win/prompter.h"

namespace slatix {

// The page count and the highest id go back to zero, and page 0 becomes current.
void CorePages::Reset()
{
    m_pageCount = 0;
    m_maxPageId = 0;
    setCurrent(0);
}

// The count is taken from the entity list, which already holds the loaded pages; the highest id
// and the current page come from the file.
void CorePages::AdoptLoaded(int maxPageId, int currentPageId)
{
    m_pageCount = m_core.Entities().PageCount();
    m_maxPageId = maxPageId;
    setCurrent(currentPageId);
}

bool CorePages::createPage(int requestedId, const std::u16string& name, int parentId, int mode, bool flag,
                           bool* existed)
{
    if (existed) *existed = false;
    // Nothing is created once the highest id has passed the limit.
    if (m_maxPageId > kMaxPageId) return false;
    // Drops any half-drawn shape before the current page changes, so it is not left on the old
    // page.
    m_core.AbortUnfinished();
    ++m_pageCount;
    // Id 0 means the next id: with a highest id of 5 the page gets 6. A larger request such as 9
    // moves the highest id to 9. A smaller one such as 3 resolves to 5.
    if (requestedId == 0) {
        ++m_maxPageId;
    } else if (requestedId > m_maxPageId) {
        m_maxPageId = requestedId;
    }
    const int id = m_maxPageId;
    setCurrent(id);
    CEntityList& list = m_core.Entities();
    // A request below the highest id lands on the highest page; that page and its
    // drawings stay as they are rather than being replaced by an empty one.
    if (list.GetPage(id)) {
        // The count is read back from the list rather than kept at the early increment, because no
        // page was added.
        m_pageCount = list.PageCount();
        if (existed) *existed = true;
        return true;
    }
    PageRecord& page = list.NewPageRecord(id, parentId, mode, flag);
    page.name = name;
    // A new whiteboard page starts with an empty baseline entry under its id.
    if (mode == kPageWhiteboard) list.Baselines()[id].clear();
    return true;
}

bool CorePages::NewPage(int requestedId, const std::u16string& name, int mode, bool flag, bool send)
{
    bool existed = false;
    if (!createPage(requestedId, name, 0, mode, flag, &existed)) return false;
    const int id = m_currentPageId;
    IBoardView* view = m_core.View();
    if (IWebPages* web = m_core.WebPages()) {
        // A page kept as it was keeps its browser too.
        if (mode == kPageWeb && !existed) web->CreateBrowser(id);
        web->ShowBrowserOf(id);
    }
    // A new page always opens at 100% zoom with no scroll, whatever the previous page showed.
    m_core.InitCanvas(kCanvasWidth, kCanvasHeight, m_core.window(), 100);
    m_core.SetZoom(100);
    if (view) view->ApplyPageView(100, 0, 0, mode == kPageWeb);
    // The frame has one tab per page id: a page kept as it was has its tab already.
    if (!existed) postPageName(id, name);
    // The LPARAM tells the frame whether this page was made locally and sent (1) or came from
    // elsewhere (0).
    m_core.postToFrame(kMsgSelectPage, WPARAM(id), send ? 1 : 0);
    m_core.Redraw(true);
    if (m_core.sendAllowed(send)) {
        m_core.Link().SendNewPage(name, id, 0, mode);
        m_core.Link().RestartSnapshotTimer();
        Trace("Send CC_NEWPAGE,  pageid=%d, parentpageid=%d, mode=%d", id, 0, mode);
    }
    return true;
}

bool CorePages::NewSubPage(int requestedId, const std::u16string& name, int parentId, int mode, bool flag, bool send)
{
    if (!createPage(requestedId, name, parentId, mode, flag, nullptr)) return false;
    const int id = m_currentPageId;
    m_core.InitCanvas(kCanvasWidth, kCanvasHeight, m_core.window(), 100);
    m_core.SetZoom(100);
    if (IBoardView* view = m_core.View()) view->ApplyPageView(100, 0, 0, false);
    m_core.Redraw(true);
    if (m_core.sendAllowed(send)) {
        m_core.Link().SendNewPage(name, id, parentId, mode);
        m_core.Link().RestartSnapshotTimer();
        Trace("Send CC_NEWPAGE, pageid=%d, parentpageid=%d, mode=%d", id, parentId, mode);
    }
    return true;
}

void CorePages::postPageName(int pageId, const std::u16string& name)
{
    IBoardView* view = m_core.View();
    if (!view || view->FrameHandle() == 0) return;
    // The frame takes the name over and frees it.
    const LPARAM owned = PostOwnedString(name);
    // If the post fails the frame never receives the string, so it is taken back here.
    if (!PostMessage(view->FrameHandle(), kMsgNewPageTab, WPARAM(pageId), owned)) TakeOwnedString(owned);
}

void CorePages::RemovePage(int pageId, bool send)
{
    CEntityList& list = m_core.Entities();
    if (!list.GetPage(pageId)) return;
    // The current entity is let go before the page's entities are cleared, so the selection does
    // not point into a cleared page.
    if (CEntity* current = m_core.CurrentEntity(); current && current->m_nPageId == pageId) {
        m_core.setCurrentEntity(nullptr);
    }
    list.ClearPageEntities(pageId);
    // Walks the chain of pages from pageId through nextPageId and drops the undo history of each.
    // It stops at id 0, at a missing record, or when the chain loops back to pageId.
    for (int id = pageId; id != 0;) {
        const PageRecord* chained = list.GetPage(id);
        m_core.undo().Forget(id);
        id = chained ? chained->nextPageId : 0;
        if (id == pageId) break;
    }
    list.RemovePageChain(pageId);
    if (IWebPages* web = m_core.WebPages()) web->RemoveBrowser(pageId);
    m_pageCount = list.PageCount();
    // The current entity is dropped if the page shown no longer exists.
    if (!list.GetPage(m_currentPageId)) m_core.setCurrentEntity(nullptr);
    if (m_core.sendAllowed(send)) {
        m_core.Link().SendRemovePage(pageId);
        m_core.Link().RestartSnapshotTimer();
    }
}

void CorePages::ClearPage(int pageId, int code, bool send)
{
    if (!m_core.Entities().GetPage(pageId)) return;
    m_core.Entities().ClearPageEntities(pageId);
    // Besides the entities, the tracker, the current entity, an unfinished polygon and the
    // multiple selection are all reset, since each may refer to what was cleared.
    m_core.tracker().m_rect = {};
    m_core.setCurrentEntity(nullptr);
    m_core.input().SetPolygonInProgress(false);
    m_core.setMultiActive(false);
    m_core.Redraw(true);
    if (m_core.sendAllowed(send)) m_core.Link().SendClearPage(pageId, static_cast<std::int16_t>(code));
}

void CorePages::SetPageAvailable(bool notify, int value, int pageId)
{
    PageRecord* page = m_core.Entities().GetPage(pageId);
    if (!page) return;
    // Any nonzero value marks the page available. The room hears of it only when asked to notify
    // and a room connection exists.
    page->available = value != 0;
    if (notify && m_core.Link().HasRoomConnection()) m_core.Link().SendPageAvailable(pageId, value);
    // The frame decides whether the page belongs to the document its tab bar shows.
    m_core.postToFrame(kMsgPageAvailable, WPARAM(pageId), value != 0 ? 1 : 0);
}

bool CorePages::GotoPage(int pageId, int subPageId, bool send)
{
    if (m_currentPageId < 0) return false;
    m_core.AbortUnfinished();
    // A sub-page id of 1 or more wins over the page id. The room is still sent both ids as given.
    const int target = subPageId >= 1 ? subPageId : pageId;
    setCurrent(target);
    m_core.setMultiActive(false);
    m_core.tracker().m_rect = {};
    const PageRecord* page = m_core.Entities().GetPage(target);
    const bool web = page && page->mode == kPageWeb;
    IBoardView* view = m_core.View();
    // Browser 0 is shown for a page that is not a web page.
    if (IWebPages* pages = m_core.WebPages()) pages->ShowBrowserOf(web ? target : 0);
    // The page's saved zoom and scroll are restored; a missing record falls back to 100% at (0,0).
    const int zoom = page ? page->zoom : 100;
    const int sx = page ? page->scrollX : 0;
    const int sy = page ? page->scrollY : 0;
    m_core.SetZoom(zoom);
    // The canvas is scaled by the zoom: at 150 both the width and the height are 1.5 times the
    // base canvas.
    m_core.InitCanvas(zoom * kCanvasWidth / 100, zoom * kCanvasHeight / 100, m_core.window(), zoom);
    m_core.MutableAttributes().Set(kAttrScale, zoom);
    if (view) view->ApplyPageView(zoom, sx, sy, web);
    m_core.Redraw(true);
    if (send && m_core.Link().IsRoomConnected()) {
        m_core.Link().SendTabPage(pageId, subPageId);
        m_core.Link().RestartSnapshotTimer();
    }
    return true;
}

int CorePages::GetRootPage(int pageId) const
{
    const int root = m_core.Entities().ChainRoot(pageId);
    // -1 means the page is its own root.
    return root == pageId ? -1 : root;
}

void CorePages::CmdNewPage()
{
    // Only the teacher can add pages. The limits on the highest id and on the page count are each
    // checked, and each shows its own warning.
    if (!m_core.IsTeacher()) return;
    if (m_maxPageId >= kMaxPagesCommand) {
        GetPrompter().MessageBox(nullptr, QStringLiteral("超出支持的最大页数！"), QStringLiteral("Slatix"),
                                 MB_OK | MB_ICONWARNING);
        return;
    }
    if (m_pageCount >= kMaxDocumentPages) {
        GetPrompter().MessageBox(nullptr, QStringLiteral("超出支持的最大文档页数！"), QStringLiteral("Slatix"),
                                 MB_OK | MB_ICONWARNING);
        return;
    }
    // Id 0 gives the next id; the page is a whiteboard page and is sent to the room.
    NewPage(0, {}, kPageWhiteboard, false, true);
}

void CorePages::CmdNewWebPage()
{
    if (!m_core.HasPages() || !m_core.IsTeacher()) return;
    if (m_pageCount < kMaxDocumentPages + 1) {
        NewPage(0, u"IE", kPageWeb, false, true);
    } else {
        GetPrompter().MessageBox(nullptr, QStringLiteral("超出支持的最大文档页数！"), QStringLiteral("Slatix"),
                                 MB_OK | MB_ICONWARNING);
    }
}

void CorePages::CmdClearScreen()
{
    // The user is asked before the role and the pages are checked.
    const int answer = GetPrompter().MessageBox(nullptr, QStringLiteral("您确认要清除本页所有内容吗？"),
                                                QStringLiteral("提示"), MB_YESNO | MB_ICONQUESTION);
    if (answer != IDYES) return;
    if (!m_core.HasPages() || !m_core.IsTeacher()) return;
    m_core.AbortUnfinished();
    // The snapshot is taken before clearing, so undo brings the page's content back.
    m_core.PushUndoSnapshot();
    ClearPage(m_currentPageId, 1, true);
}

}  // namespace slatix
