// The web bar and the browsers of web pages: the frame makes the manager,
// installs it on the engine, and turns the bar's commands into browser actions.

#include <QComboBox>
#include <QLineEdit>

#include "Slatix/collab/board/board_session.h"
#include "Slatix/engine/view/main_view.h"
#include "Slatix/frame/main_frame.h"
#include "Slatix/frame/tab_bars.h"
#include "Slatix/frame/top_bar.h"
#include "Slatix/web/address_history.h"
#include "Slatix/web/web_browser.h"
#include "Slatix/web/web_browser_mgr.h"

namespace slatix {

// Builds the browser manager with its callbacks and installs it on the engine; ~CMainFrame
// uninstalls it before destroying it.
void CMainFrame::createWebPages()
{
    CWebBrowserMgr::Hooks hooks;
    hooks.viewRect = [this] { return m_pView->geometry(); };
    // Returns an empty name when there is no session, e.g. while Create has not yet made it.
    hooks.userName = [this] { return m_pSession ? m_pSession->UserName() : std::u16string(); };
    // Every completed address goes into the history, but the field is rewritten only when the page
    // is the current one.
    hooks.completed = [this](int pageId, const QString& address) {
        QComboBox* box = m_pTopBar->WebBar()->AddressBox();
        AddToAddressHistory(*box, address);
        // The field shows where the page shown went.
        if (pageId == Core().CurrentPageId()) box->setEditText(address);
    };
    hooks.stateChanged = [this] { updateWebBar(); };
    m_pWeb = std::make_unique<CWebBrowserMgr>(this, Handle(), Core(), std::move(hooks));
    Core().SetWebPages(m_pWeb.get());
}

// Guests, boards without pages and blank or whitespace-only text do nothing; the text is trimmed
// before it is opened.
void CMainFrame::openTypedAddress()
{
    CElectronicPenCore& core = Core();
    if (!core.HasPages() || !core.IsTeacher()) return;
    const QString address = m_pTopBar->WebBar()->AddressBox()->currentText().trimmed();
    if (address.isEmpty()) return;
    core.OpenWebPage(address.toStdU16String());
}

void CMainFrame::onWebCommand(int id)
{
    CElectronicPenCore& core = Core();
    if (!core.HasPages() || !core.IsTeacher()) return;
    if (id == ID_WEB_GO) {
        openTypedAddress();
        return;
    }
    // The rest act on the browser of the current page, when it has one.
    CWebBrowser* browser = m_pWeb ? m_pWeb->Browser(core.CurrentPageId()) : nullptr;
    if (!browser) return;
    switch (id) {
        case ID_WEB_BACK:
            browser->Back();
            break;
        case ID_WEB_FORWARD:
            browser->Forward();
            break;
        case ID_WEB_STOP:
            browser->Stop();
            break;
        case ID_WEB_REFRESH:
            browser->Refresh();
            break;
        case ID_WEB_ANNOTATE:
            core.AnnotateWebPage();
            break;
        default:
            break;
    }
}

// Runs on each browser state change and on role changes. Back and forward follow the shown
// browser's history; stop, refresh and annotate only need a teacher and a browser on the current
// page. Without the manager or top bar it returns at once.
void CMainFrame::updateWebBar()
{
    if (!m_pWeb || !m_pTopBar) return;
    const CWebBrowser* shown = m_pWeb->Browser(Core().CurrentPageId());
    const bool teacher = Core().IsTeacher();
    CWebBar* bar = m_pTopBar->WebBar();
    bar->Button(ID_WEB_BACK)->setEnabled(teacher && shown && shown->BackEnabled());
    bar->Button(ID_WEB_FORWARD)->setEnabled(teacher && shown && shown->ForwardEnabled());
    for (int id : {ID_WEB_STOP, ID_WEB_REFRESH, ID_WEB_ANNOTATE}) bar->Button(id)->setEnabled(teacher && shown);
}

}  // namespace slatix
