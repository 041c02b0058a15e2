#include "Slatix/engine/core/electronic_pen_core.h"
#include "platform/core/trace.h"
#include "platform/win/messages.h"
#include "platform/win/prompter.h"

namespace slatix {

namespace {
QString fromU16(const std::u16string& s) { return QString::fromUtf16(s.data(), qsizetype(s.size())); }
}  // namespace

bool CElectronicPenCore::createPage(int requestedId, const std::u16string& name, int parentId, int mode, bool flag)
{
    if (m_nMaxPageId > kMaxPageId) return false;
    AbortUnfinished();
    ++m_nPageCount;
    if (requestedId == 0) {
        ++m_nMaxPageId;
    } else if (requestedId > m_nMaxPageId) {
        m_nMaxPageId = requestedId;
    }
    const int id = m_nMaxPageId;
    m_nCurPageId = id;
    // A request below the highest id lands on the highest page; that page and its
    // drawings stay as they are rather than being replaced by an empty one.
    if (m_EntityList.GetPage(id)) {
        m_nPageCount = m_EntityList.PageCount();
        return true;
    }
    PageRecord& page = m_EntityList.NewPageRecord(id, parentId, mode, flag);
    page.name = name;
    if (mode == kPageWhiteboard) m_EntityList.Baselines()[id].clear();
    return true;
}

bool CElectronicPenCore::NewPage(int requestedId, const std::u16string& name, int mode, bool flag, bool send)
{
    if (!createPage(requestedId, name, 0, mode, flag)) return false;
    const int id = m_nCurPageId;
    if (mode == kPageWeb) {
        if (m_pView) m_pView->ShowWebPage(id, {});
    } else if (m_pView) {
        m_pView->HideWebPages();
    }
    InitCanvas(kCanvasWidth, kCanvasHeight, m_hWindow, 100);
    m_nZoom = 100;
    if (m_pView) m_pView->ApplyPageView(100, 0, 0, mode == kPageWeb);
    postPageName(id, name);
    postToFrame(kMsgSelectPage, WPARAM(id), send ? 1 : 0);
    Redraw(true);
    if (sendAllowed(send)) {
        m_pLink->SendNewPage(name, id, 0, mode);
        m_pLink->RestartSnapshotTimer();
        Trace("Send CC_NEWPAGE,  pageid=%d, parentpageid=%d, mode=%d", id, 0, mode);
    }
    return true;
}

bool CElectronicPenCore::NewSubPage(int requestedId, const std::u16string& name, int parentId, int mode, bool flag,
                                    bool send)
{
    if (!createPage(requestedId, name, parentId, mode, flag)) return false;
    const int id = m_nCurPageId;
    InitCanvas(kCanvasWidth, kCanvasHeight, m_hWindow, 100);
    m_nZoom = 100;
    if (m_pView) m_pView->ApplyPageView(100, 0, 0, false);
    Redraw(true);
    if (sendAllowed(send)) {
        m_pLink->SendNewPage(name, id, parentId, mode);
        m_pLink->RestartSnapshotTimer();
        Trace("Send CC_NEWPAGE, pageid=%d, parentpageid=%d, mode=%d", id, parentId, mode);
    }
    return true;
}

void CElectronicPenCore::postPageName(int pageId, const std::u16string& name)
{
    if (!m_pView || m_pView->FrameHandle() == 0) return;
    // The frame takes the name over and frees it.
    const LPARAM owned = PostOwnedString(name);
    if (!PostMessage(m_pView->FrameHandle(), kMsgNewPageTab, WPARAM(pageId), owned)) {
        TakeOwnedString(owned);
    }
}

bool CElectronicPenCore::OpenWebPage(const std::u16string& address)
{
    const PageRecord* current = CurrentPage();
    if (!current || current->mode != kPageWeb) {
        if (!NewPage(0, {}, kPageWeb, false, true)) return false;
    }
    AbortUnfinished();
    PageRecord* page = CurrentPage();
    if (!page) return false;
    page->address = address;
    if (m_pView) m_pView->ShowWebPage(page->pageId, fromU16(address));
    return true;
}

void CElectronicPenCore::RemovePage(int pageId, bool send)
{
    if (!m_EntityList.GetPage(pageId)) return;
    if (m_pCurEntity && m_pCurEntity->m_nPageId == pageId) m_pCurEntity = nullptr;
    m_EntityList.ClearPageEntities(pageId);
    for (int id = pageId; id != 0;) {
        const PageRecord* chained = m_EntityList.GetPage(id);
        m_History.erase(id);
        id = chained ? chained->nextPageId : 0;
        if (id == pageId) break;
    }
    m_EntityList.RemovePageChain(pageId);
    m_nPageCount = m_EntityList.PageCount();
    if (!m_EntityList.GetPage(m_nCurPageId)) m_pCurEntity = nullptr;
    if (sendAllowed(send)) {
        m_pLink->SendRemovePage(pageId);
        m_pLink->RestartSnapshotTimer();
    }
}

void CElectronicPenCore::ClearPage(int pageId, int code, bool send)
{
    if (!m_EntityList.GetPage(pageId)) return;
    m_EntityList.ClearPageEntities(pageId);
    m_Tracker.m_rect = {};
    m_pCurEntity = nullptr;
    m_bPolygonInProgress = false;
    m_bMultiActive = false;
    Redraw(true);
    if (sendAllowed(send)) m_pLink->SendClearPage(pageId, static_cast<std::int16_t>(code));
}

void CElectronicPenCore::SetPageAvailable(bool notify, int value, int pageId)
{
    PageRecord* page = m_EntityList.GetPage(pageId);
    if (!page) return;
    page->available = value != 0;
    if (notify && m_pLink->HasRoomConnection()) m_pLink->SendPageAvailable(pageId, value);
}

bool CElectronicPenCore::GotoPage(int pageId, int subPageId, bool send)
{
    if (m_nCurPageId < 0) return false;
    AbortUnfinished();
    const int target = subPageId >= 1 ? subPageId : pageId;
    m_nCurPageId = target;
    m_bMultiActive = false;
    m_Tracker.m_rect = {};
    const PageRecord* page = m_EntityList.GetPage(target);
    const bool web = page && page->mode == kPageWeb;
    if (m_pView) {
        if (web) {
            m_pView->ShowWebPage(target, fromU16(page->address));
        } else {
            m_pView->HideWebPages();
        }
    }
    const int zoom = page ? page->zoom : 100;
    const int sx = page ? page->scrollX : 0;
    const int sy = page ? page->scrollY : 0;
    m_nZoom = zoom;
    InitCanvas(zoom * kCanvasWidth / 100, zoom * kCanvasHeight / 100, m_hWindow, zoom);
    m_Attributes.Set(kAttrScale, zoom);
    if (m_pView) m_pView->ApplyPageView(zoom, sx, sy, web);
    Redraw(true);
    if (send && m_pLink->IsRoomConnected()) {
        m_pLink->SendTabPage(pageId, subPageId);
        m_pLink->RestartSnapshotTimer();
    }
    return true;
}

int CElectronicPenCore::GetRootPage(int pageId) const
{
    const int root = m_EntityList.ChainRoot(pageId);
    return root == pageId ? -1 : root;
}

void CElectronicPenCore::CmdNewPage()
{
    if (!IsTeacher()) return;
    if (m_nMaxPageId >= kMaxPagesCommand) {
        GetPrompter().MessageBox(nullptr, QStringLiteral("超出支持的最大页数！"), QStringLiteral("Slatix"),
                                 MB_OK | MB_ICONWARNING);
        return;
    }
    if (m_nPageCount >= kMaxDocumentPages) {
        GetPrompter().MessageBox(nullptr, QStringLiteral("超出支持的最大文档页数！"), QStringLiteral("Slatix"),
                                 MB_OK | MB_ICONWARNING);
        return;
    }
    NewPage(0, {}, kPageWhiteboard, false, true);
}

void CElectronicPenCore::CmdNewWebPage()
{
    if (!HasPages() || !IsTeacher()) return;
    if (m_nPageCount < kMaxDocumentPages + 1) {
        NewPage(0, u"IE", kPageWeb, false, true);
    } else {
        GetPrompter().MessageBox(nullptr, QStringLiteral("超出支持的最大文档页数！"), QStringLiteral("Slatix"),
                                 MB_OK | MB_ICONWARNING);
    }
}

void CElectronicPenCore::CmdClearScreen()
{
    const int answer = GetPrompter().MessageBox(nullptr, QStringLiteral("您确认要清除本页所有内容吗？"),
                                                QStringLiteral("提示"), MB_YESNO | MB_ICONQUESTION);
    if (answer != IDYES) return;
    if (!HasPages() || !IsTeacher()) return;
    AbortUnfinished();
    PushUndoSnapshot();
    ClearPage(m_nCurPageId, 1, true);
}

}  // namespace slatix
