// Pages as the frame shows them beyond the tabs: the page preview window, page
// availability in the document tab bar, and each page's transfer progress.

#include <set>

#include "Slatix/engine/view/main_view.h"
#include "Slatix/frame/frame_ids.h"
#include "Slatix/frame/main_frame.h"
#include "Slatix/frame/page_preview.h"
#include "Slatix/frame/tab_bars.h"
#include "Slatix/widgets/progress.h"

namespace slatix {

namespace {
// A chain longer than this is broken (a loop in a damaged board); the walk stops.
constexpr std::size_t kMaxChain = 1000;

QString Text(const std::u16string& s) { return QString::fromUtf16(s.data(), qsizetype(s.size())); }

// The page and the pages chained after it, in chain order.
std::vector<int> ChainOf(const CEntityList& list, int root)
{
    std::vector<int> ids;
    for (int id = root; id > 0 && ids.size() < kMaxChain;) {
        const PageRecord* page = list.GetPage(id);
        if (!page || std::find(ids.begin(), ids.end(), id) != ids.end()) break;
        ids.push_back(id);
        id = page->nextPageId;
    }
    return ids;
}
}  // namespace

CPagePreviewDlg* CMainFrame::Preview() const { return m_pPreview.data(); }

void CMainFrame::showPreview()
{
    if (!m_pPreview) {
        auto entries = [this] {
            const CEntityList& list = Core().Entities();
            std::vector<CPagePreviewDlg::Entry> out;
            std::set<int> listed;
            auto addChain = [&](int root, const QString& label) {
                const std::vector<int> chain = ChainOf(list, root);
                for (std::size_t i = 0; i < chain.size(); ++i) {
                    if (!listed.insert(chain[i]).second) continue;
                    // A document's pages carry the tab's name and their place, as its combo names them.
                    const QString text =
                        chain.size() == 1 ? label : QStringLiteral("%1 第 %2 页").arg(label).arg(i + 1);
                    out.push_back({chain[i], root, text});
                }
            };
            CWBTabCtrl* tabs = WhiteboardTabs();
            for (int i = 1; i <= tabs->Count(); ++i) addChain(tabs->TabAt(i).pageId, tabs->TabAt(i).text);
            // Pages without a tab of their own (a camera page) come last, by id.
            for (const auto& [id, page] : list.Pages()) {
                if (list.ChainRoot(id) != id || listed.count(id)) continue;
                addChain(id, page.name.empty() ? QString::number(id) : Text(page.name));
            }
            return out;
        };
        auto go = [this](const CPagePreviewDlg::Entry& entry) { goToPreviewEntry(entry.pageId, entry.rootId); };
        m_pPreview = new CPagePreviewDlg(Core(), std::move(entries), std::move(go), this);
        m_pPreview->setWindowFlag(Qt::Tool);
        // Its pictures are only worth their memory while it is open.
        m_pPreview->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_pPreview->show();
    m_pPreview->raise();
    m_pPreview->activateWindow();
}

void CMainFrame::goToPreviewEntry(int pageId, int rootId)
{
    CElectronicPenCore& core = Core();
    // As with the tabs: a guest only watches.
    if (!core.HasPages() || !core.IsTeacher() || !core.Entities().GetPage(pageId)) return;
    if (WhiteboardTabs()->FindPage(rootId) != 0) {
        onSelectPage(rootId, true);
    } else {
        core.GotoPage(rootId, 0, true);
        showDocumentOf(rootId);
    }
    if (pageId != rootId && DocumentTabs()->SelectSubPage(pageId)) core.GotoPage(rootId, pageId, true);
}

void CMainFrame::resetPageTabs()
{
    CWBTabCtrl* tabs = WhiteboardTabs();
    while (tabs->Count() > 0) tabs->RemoveTab(tabs->Count());
    // Board files keep no Sketchpad page: its control goes with the tabs.
    destroySketchpad();
    // The file's unnamed pages are numbered afresh, as on a new board.
    m_nWhiteboardCount = 0;
    m_nPhotoCount = 0;
    DocumentTabs()->SetDocument(0, {});
    m_transfers.clear();
    m_pProgress1->hide();
}

void CMainFrame::onPageAvailable(int pageId)
{
    CDocTabCtrl* doc = DocumentTabs();
    const int root = Core().Entities().ChainRoot(pageId);
    if (root <= 0 || doc->Document() != root) return;
    const int shown = doc->CurrentSubPage();
    showDocumentOf(root);
    doc->SelectSubPage(shown);
}

void CMainFrame::SetTransferProgress(int pageId, int percent, const QString& text)
{
    m_transfers[pageId] = {std::clamp(percent, 0, 100), text};
    if (pageId == shownTabPage()) showProgressOf(pageId);
}

void CMainFrame::ClearTransferProgress(int pageId)
{
    m_transfers.erase(pageId);
    if (pageId == shownTabPage()) showProgressOf(pageId);
}

int CMainFrame::shownTabPage() const
{
    const CWBTabCtrl* tabs = WhiteboardTabs();
    return tabs->Current() > 0 ? tabs->TabAt(tabs->Current()).pageId : 0;
}

void CMainFrame::showProgressOf(int pageId)
{
    const auto it = m_transfers.find(pageId);
    // A finished transfer (100) has nothing left to show.
    if (it == m_transfers.end() || it->second.percent > 99) {
        m_pProgress1->hide();
        return;
    }
    m_pProgress1->setValue(it->second.percent);
    m_pProgress1->setFormat(it->second.text.isEmpty() ? QStringLiteral("%p%") : it->second.text);
    m_pProgress1->show();
    m_pProgress1->raise();
}

}  // namespace slatix
