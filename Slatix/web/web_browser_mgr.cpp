/*
 * Keeps one browser per page id and shows the current page's browser over the drawing view. A
 * most-recent list caps how many browsers hold a live web view, and the views and pages of
 * released browsers are deleted later through deleteLater. One profile, made on first use, carries
 * two scripts injected at document creation: the form report in the application world, and the
 * user-id script in the main world, rebuilt whenever the parsed user id changes. Hooks tie the
 * manager to the frame for the view rectangle, the user name, completed addresses and button
 * state.
 */
#include "Slatix/web/web_browser_mgr.h"

#include <unistd.h>

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWidget>

#include "Slatix/engine/core/electronic_pen_core.h"
#include "Slatix/web/address_history.h"
#include "Slatix/web/web_browser.h"
#include "Slatix/web/web_scripts.h"
#include "platform/win/prompter.h"

namespace slatix {

namespace {
// The child-window ids of browsers, counted across the process.
int g_nextChildId = 10020;

// Lets the user-id script be found and replaced without touching the form report script.
const QString kUserIdScriptName = QStringLiteral("slatix-user-id");
}  // namespace

void CWebBrowserMgr::PrepareProcess()
{
    // Chromium refuses to start its sandbox as root; the board then runs without it.
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    // Without OpenGL (headless, or a display without it) the page would come out
    // blank: it is drawn by software instead.
    static bool settled = false;
    // The checks run at most once per process, and a backend already chosen in the environment is
    // respected.
    if (settled || qEnvironmentVariableIsSet("QT_QUICK_BACKEND")) return;
    settled = true;
    const QString platform = QGuiApplication::platformName();
    QOpenGLContext probe;
    // For the offscreen and minimal platforms the probe is never created; elsewhere a failed
    // context creation selects software drawing.
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal") || !probe.create()) {
        qputenv("QT_QUICK_BACKEND", "software");
    }
}

CWebBrowserMgr::CWebBrowserMgr(QWidget* frame, HWND frameHandle, CElectronicPenCore& core, Hooks hooks)
    : m_pFrame(frame), m_hFrame(frameHandle), m_core(core), m_hooks(std::move(hooks))
{
    PrepareProcess();
}

QWebEngineProfile* CWebBrowserMgr::Profile()
{
    // Off the record: nothing of the lesson's browsing is left on the disk.
    if (!m_pProfile) m_pProfile = new QWebEngineProfile(this);
    return m_pProfile;
}

CWebBrowserMgr::~CWebBrowserMgr()
{
    // Every page goes before the profile it was made with.
    RemoveAll();
    // Objects not yet removed by deleteLater are deleted now, page before view, in the order
    // Retire stored them; entries already gone are null and skipped.
    for (const QPointer<QObject>& object : m_retired) delete object.data();
}

void CWebBrowserMgr::Retire(QWidget* view, QObject* page)
{
    // Entries whose objects were already deleted are pruned first, so the list does not grow
    // without limit.
    std::erase_if(m_retired, [](const QPointer<QObject>& p) { return p.isNull(); });
    m_retired.emplace_back(page);
    m_retired.emplace_back(view);
    page->deleteLater();
    view->deleteLater();
}

void CWebBrowserMgr::RefreshScripts()
{
    // Without a user-name hook the id is 0.
    const std::int32_t id = m_hooks.userName ? ParseUserId(m_hooks.userName()) : 0;
    QWebEngineScriptCollection* scripts = Profile()->scripts();
    // The form report script is inserted once per manager.
    if (!m_bScripts) {
        m_bScripts = true;
        QWebEngineScript report;
        report.setName(QStringLiteral("slatix-form-report"));
        report.setSourceCode(FormReportScript());
        report.setInjectionPoint(QWebEngineScript::DocumentCreation);
        report.setWorldId(QWebEngineScript::ApplicationWorld);
        report.setRunsOnSubFrames(false);
        scripts->insert(report);
    }
    // m_nScriptUserId starts at -1, so the first call always installs the user-id script; later
    // calls rebuild it only when the id changes, and the change applies from the next document
    // created.
    if (id == m_nScriptUserId) return;
    m_nScriptUserId = id;
    for (const QWebEngineScript& old : scripts->find(kUserIdScriptName)) scripts->remove(old);
    QWebEngineScript userId;
    userId.setName(kUserIdScriptName);
    userId.setSourceCode(UserIdScript(id));
    userId.setInjectionPoint(QWebEngineScript::DocumentCreation);
    userId.setWorldId(QWebEngineScript::MainWorld);
    userId.setRunsOnSubFrames(true);
    scripts->insert(userId);
}

void CWebBrowserMgr::CreateBrowser(int pageId)
{
    // A repeated page id is ignored; child ids keep counting up across every manager in the
    // process.
    if (m_browsers.count(pageId)) return;
    RefreshScripts();
    auto* browser = new CWebBrowser(*this, m_core, pageId, g_nextChildId++, m_pFrame);
    browser->setGeometry(m_hooks.viewRect ? m_hooks.viewRect() : m_rect);
    // A new browser is hidden and not live, and gets its view only from MakeLive.
    browser->hide();
    m_browsers[pageId] = browser;
}

void CWebBrowserMgr::NavigatePage(int pageId, const std::u16string& address, bool send, const std::u16string& target,
                                  const std::u16string& headers, std::span<const std::uint8_t> postData)
{
    CWebBrowser* browser = Browser(pageId);
    if (!browser) return;
    browser->Navigate(QString::fromUtf16(address.data(), qsizetype(address.size())), send, target, headers, postData);
}

void CWebBrowserMgr::ShowBrowserOf(int pageId)
{
    // An unknown page id shows no browser and hides every other one.
    m_nShown = m_browsers.count(pageId) ? pageId : 0;
    const QRect place = m_hooks.viewRect ? m_hooks.viewRect() : m_rect;
    for (auto& [id, browser] : m_browsers) {
        if (id != m_nShown) browser->hide();
    }
    if (CWebBrowser* shown = Shown()) {
        shown->MakeLive();
        // MakeLive touches only when it builds a view, so an already live browser is moved to the
        // front here.
        Touch(shown);
        shown->setGeometry(place);
        shown->show();
        shown->raise();
    }
    OnStateChanged();
}

void CWebBrowserMgr::Touch(CWebBrowser* browser)
{
    m_recent.remove(browser->PageId());
    m_recent.push_front(browser->PageId());
    // Entries for removed or released browsers are dropped before counting.
    for (auto it = m_recent.begin(); it != m_recent.end();) {
        CWebBrowser* live = Browser(*it);
        if (!live || !live->IsLive()) {
            it = m_recent.erase(it);
            continue;
        }
        ++it;
    }
    // With a limit of 3 and a recent list of 5, 4, 3, 2, where 4 is shown and 5 was just used, 2
    // is released. If only the shown and the current browsers remain, the loop stops even above
    // the limit.
    while (int(m_recent.size()) > m_nMaxLive) {
        // The oldest that is neither shown nor the one just used.
        auto victim = std::find_if(m_recent.rbegin(), m_recent.rend(),
                                   [&](int id) { return id != m_nShown && id != browser->PageId(); });
        if (victim == m_recent.rend()) break;
        const int id = *victim;
        // Turns the reverse iterator into the forward iterator of the same element.
        m_recent.erase(std::next(victim).base());
        if (CWebBrowser* old = Browser(id)) old->Release();
    }
}

int CWebBrowserMgr::LiveCount() const
{
    int n = 0;
    for (const auto& [id, browser] : m_browsers) n += browser->IsLive() ? 1 : 0;
    return n;
}

void CWebBrowserMgr::RemoveBrowser(int pageId)
{
    const auto it = m_browsers.find(pageId);
    if (it == m_browsers.end()) return;
    CWebBrowser* browser = it->second;
    // Removed from the map and the recent list first, so no lookup finds it while it is being torn
    // down.
    m_browsers.erase(it);
    m_recent.remove(pageId);
    if (m_nShown == pageId) m_nShown = 0;
    browser->hide();
    browser->Release();
    // The page may be inside one of its own events.
    browser->deleteLater();
    OnStateChanged();
}

void CWebBrowserMgr::RemoveAll()
{
    // Unlike RemoveBrowser, this deletes at once.
    for (auto& [id, browser] : m_browsers) delete browser;
    m_browsers.clear();
    m_recent.clear();
    m_nShown = 0;
}

bool CWebBrowserMgr::SnapshotPage(int pageId, const QString& path)
{
    CWebBrowser* browser = Browser(pageId);
    if (!browser) return false;
    const QRect place = m_hooks.viewRect ? m_hooks.viewRect() : m_rect;
    const bool written = browser->Snapshot(path, place);
    // Snapshot shows and raises the browser; a page that is not current is hidden again.
    if (pageId != m_nShown) browser->hide();
    return written;
}

void CWebBrowserMgr::MoveBrowsers(const QRect& rect)
{
    // The stored rectangle is used wherever there is no viewRect hook.
    m_rect = rect;
    for (auto& [id, browser] : m_browsers) browser->setGeometry(rect);
}

CWebBrowser* CWebBrowserMgr::Browser(int pageId) const
{
    const auto it = m_browsers.find(pageId);
    return it == m_browsers.end() ? nullptr : it->second;
}

QWebEnginePage* CWebBrowserMgr::OnNewWindow()
{
    // A guest's board follows the teacher's pages and makes none of its own.
    if (!m_core.IsTeacher()) return nullptr;
    // If no new page is made, a message box is shown and the window is refused.
    if (!m_core.NewPage(0, {}, kPageWeb, false, true)) {
        GetPrompter().MessageBox(nullptr, QStringLiteral("超出最大页码"), QStringLiteral("Slatix"), MB_OK);
        return nullptr;
    }
    // The new page is expected to be current once NewPage returns; if it has no browser, the
    // request is left unanswered.
    CWebBrowser* browser = Browser(m_core.CurrentPageId());
    return browser ? browser->TakePopup() : nullptr;
}

void CWebBrowserMgr::OnCompleted(int pageId, const QString& address)
{
    if (m_hooks.completed) m_hooks.completed(pageId, address);
}

void CWebBrowserMgr::OnStateChanged()
{
    if (m_hooks.stateChanged) m_hooks.stateChanged();
}

}  // namespace slatix
