// Tabs: naming new page tabs, switching, closing, and the document tab bar.

#include "Slatix/engine/view/main_view.h"
#include "Slatix/frame/drawing_tool_bar.h"
#include "Slatix/frame/frame_ids.h"
#include "Slatix/frame/main_frame.h"
#include "Slatix/frame/tab_bars.h"
#include "Slatix/frame/top_bar.h"
#include "Slatix/widgets/progress.h"

namespace slatix {

namespace {
// A name whose first dot comes after this many characters is cut to this length instead of at the
// dot.
constexpr qsizetype kNameCut = 20;

QString Text(const std::u16string& s) { return QString::fromUtf16(s.data(), qsizetype(s.size())); }
}  // namespace

bool CMainFrame::hasCameraTab() const { return WhiteboardTabs()->FindText(QString::fromUtf16(kCameraTab)) != 0; }

// Chooses the tab text from the page name. An empty name gives "白板 N", with the counter raised
// first, so the first one is 1. A photo gives "照片 N" the same way. A file name is cut at its first
// dot: "lesson.pptx" gives "lesson", a name with its dot at 25 gives its first 20 characters, and
// a name with no dot is kept whole. A camera name adds no tab here: an existing camera tab is
// selected, and otherwise only the bars are shown. A pageId of 0 or less skips the duplicate
// check.
void CMainFrame::onNewPageTab(int pageId, const std::u16string& name)
{
    const QString n = Text(name);
    CWBTabCtrl* tabs = WhiteboardTabs();
    // One tab per page: a page announced again (a new-page message for an id that
    // is already here) keeps the tab it has.
    if (pageId > 0 && tabs->FindPage(pageId) != 0) return;
    QString text;
    if (n == QString::fromUtf16(kSketchpadTab)) {
        text = n;
    } else if (n == QString::fromUtf16(kCameraTab)) {
        if (const int existing = tabs->FindText(n)) {
            tabs->SetCurrent(existing);
            return;
        }
        if (!m_bFullBoard) m_pTopBar->show();
        m_pTabStrip->show();
        RecalcLayout();
        return;
    } else if (n.isEmpty()) {
        text = QStringLiteral("白板 %1").arg(++m_nWhiteboardCount);
    } else if (n == QString::fromUtf16(kPhotoName)) {
        text = QStringLiteral("照片 %1").arg(++m_nPhotoCount);
    } else {
        const qsizetype dot = n.indexOf(QLatin1Char('.'));
        if (dot < 0) {
            text = n;
        } else if (dot <= kNameCut) {
            text = n.left(dot);
        } else {
            text = n.left(kNameCut);
        }
    }
    tabs->AddTab(text, pageId);
}

void CMainFrame::onRenameTab(int pageId, const std::u16string& name)
{
    CWBTabCtrl* tabs = WhiteboardTabs();
    if (const int number = tabs->FindPage(pageId)) tabs->RenameTab(number, Text(name));
}

// A page without a tab is ignored.
void CMainFrame::onSelectPage(int pageId, bool send)
{
    CWBTabCtrl* tabs = WhiteboardTabs();
    const int number = tabs->FindPage(pageId);
    if (number == 0) return;
    tabs->SetCurrent(number);
    onTabSelected(number, send);
}

// Shows the tab's transfer progress, moves the engine to the page and rebuilds the document bar
// for it. It then takes one of three paths. On the Sketchpad tab, tools and ink are disabled. On
// the camera tab, the tool bar is hidden and the canvas is rebuilt to the view's client size. On
// any other tab, the canvas is rebuilt only in full-board mode, the pencil is chosen, and tools
// and focus return to the board.
void CMainFrame::onTabSelected(int number, bool send)
{
    CWBTabCtrl* tabs = WhiteboardTabs();
    if (number < 1 || number > tabs->Count()) return;
    tabs->SetCurrent(number);
    const CWBTabCtrl::Tab tab = tabs->TabAt(number);
    CElectronicPenCore& core = Core();

    showProgressOf(tab.pageId);

    // A document page not yet available is passed to SetPageAvailable before GotoPage.
    if (PageRecord* page = core.Entities().GetPage(tab.pageId);
        page && page->mode == kPageDocument && !page->available) {
        core.SetPageAvailable(false, 1, tab.pageId);
    }
    core.GotoPage(tab.pageId, 0, send);
    showDocumentOf(tab.pageId);
    // Every non-camera tab reports the camera page as hidden.
    if (tab.text != QString::fromUtf16(kCameraTab)) onCameraPageShown(false);

    if (tab.text == QString::fromUtf16(kSketchpadTab)) {
        onSketchpadTab(true);
        m_pToolBar->setEnabled(false);
        core.SetInkEnabled(false);
        core.SetMode(kModeSketchpad);
        return;
    }
    // Any non-Sketchpad tab hides the Sketchpad window, if one exists.
    onSketchpadTab(false);
    if (tab.text == QString::fromUtf16(kCameraTab)) {
        if (!m_bFullBoard) m_pTopBar->show();
        m_pToolBar->hide();
        RecalcLayout();
        const QSize client = m_pView->ClientSize();
        core.InitCanvas(client.width(), client.height(), m_pView->Handle(), 100);
        core.SetInkEnabled(false);
        core.SetMode(kModeCamera);
        core.SetBackground(0, false);
        onCameraPageShown(true);
        return;
    }
    if (m_bFullBoard) {
        const QSize client = m_pView->ClientSize();
        core.InitCanvas(client.width(), client.height(), m_pView->Handle(), 100);
        core.Redraw(true);
    }
    choosePencil();
    if (!m_bFullBoard) m_pToolBar->show();
    m_pToolBar->setEnabled(true);
    RecalcLayout();
    m_pView->setFocus();
}

// Lists the chain starting at the page's root, each entry with its availability. The walk stops at
// a missing page or after 1000 entries.
void CMainFrame::showDocumentOf(int pageId)
{
    const CEntityList& list = Core().Entities();
    const int root = list.ChainRoot(pageId);
    std::vector<CDocTabCtrl::Item> items;
    for (int id = root; id > 0 && items.size() < 1000;) {
        const PageRecord* page = list.GetPage(id);
        if (!page) break;
        items.push_back({id, page->available});
        id = page->nextPageId;
    }
    DocumentTabs()->SetDocument(root, items);
}

void CMainFrame::onSubPage(int documentId, int subPageId)
{
    CDocTabCtrl* doc = DocumentTabs();
    if (doc->Document() != documentId) showDocumentOf(documentId);
    // The engine moves only when the sub page is in the bar. Because send is false, nothing is
    // sent on from here.
    if (doc->SelectSubPage(subPageId)) Core().GotoPage(documentId, subPageId, false);
}

void CMainFrame::onCloseTab(int number)
{
    CWBTabCtrl* tabs = WhiteboardTabs();
    if (number < 1 || number > tabs->Count()) return;
    removeTab(number, true);
}

// Called for removals that come from the room, so both paths pass send false. A page with no tab
// is removed from the engine directly.
void CMainFrame::removePageOfRoom(int pageId)
{
    const int number = WhiteboardTabs()->FindPage(pageId);
    if (number == 0) {
        Core().RemovePage(pageId, false);
        return;
    }
    removeTab(number, false);
}

// Cleans up a camera or Sketchpad tab before RemoveTab, because the tab number is no longer valid
// once the tab is gone. The page's transfer entry and engine page go with it.
void CMainFrame::removeTab(int number, bool send)
{
    CWBTabCtrl* tabs = WhiteboardTabs();
    const int pageId = tabs->TabAt(number).pageId;
    if (tabs->TabAt(number).text == QString::fromUtf16(kCameraTab)) onCameraTabClosed();
    if (tabs->TabAt(number).text == QString::fromUtf16(kSketchpadTab)) destroySketchpad();
    tabs->RemoveTab(number);
    m_transfers.erase(pageId);
    Core().RemovePage(pageId, send);
    if (tabs->Count() > 0) {
        // Selects the tab that took the removed one's place, or the new last tab; e.g. removing
        // tab 3 of 3 selects 2. The selection is posted with lParam 0, so onTabSelected runs later
        // and does not send.
        const int neighbour = std::min(number, tabs->Count());
        tabs->SetCurrent(neighbour);
        PostMessage(Handle(), kMsgTabSelected, WPARAM(neighbour), 0);
    }
}

}  // namespace slatix
