/*
 * Drives the embedded web view of one board page: the view, its page and its web channel are built
 * only when needed, and each main-frame navigation is followed from its start to its completion. A
 * navigation starts either from Navigate, which records the board's own request in m_nextOwn, or
 * from the page itself, whose posted forms arrive through the channel host and are paired with
 * their start by address. When a load finishes, the pending entry for the final address is chosen
 * and the page record is updated. If sending is on, the entry goes to the room, and the frame is
 * asked to rename the tab. Release saves the history and hands the view to the manager; MakeLive
 * rebuilds the view from that history.
 */
#include "Slatix/web/web_browser.h"

#include <QAction>
#include <QDataStream>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QIODevice>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEngineHistory>
#include <QWebEngineHttpRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <algorithm>

#include "Slatix/contract/contract.h"
#include "Slatix/documents/wb_office.h"
#include "Slatix/engine/core/electronic_pen_core.h"
#include "Slatix/web/web_browser_mgr.h"
#include "Slatix/web/web_host.h"
#include "Slatix/web/web_scripts.h"
#include "platform/core/trace.h"
#include "platform/win/messages.h"

namespace slatix {

namespace {

// Chromium's limit on a drawn surface; a taller document is cut there rather
// than asking for a picture no one can hold.
constexpr int kMaxSnapshotSide = 16384;

// Built from the string's explicit length, so the conversion never looks for a terminating null.
QString fromU16(const std::u16string& s) { return QString::fromUtf16(s.data(), qsizetype(s.size())); }

// Spends `ms` in the event loop (the page works in another process).
void pump(int ms)
{
    // The nested loop keeps delivering events, including frames drawn by the renderer, until the
    // single-shot timer quits it.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The control site's part: no dialog of its own, script errors swallowed, new
// windows offered to the board, every navigation start reported.
class CWebPage : public QWebEnginePage
{
public:
    CWebPage(CWebBrowser& browser, CWebBrowserMgr& mgr, QObject* parent)
        : QWebEnginePage(mgr.Profile(), parent), m_browser(browser), m_mgr(mgr)
    {
    }

protected:
    // Every request is let through; the override only reports it, and subframe starts are dropped
    // by the browser.
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override
    {
        m_browser.OnNavigationStarting(url, isMainFrame);
        return true;
    }
    // A null answer from the manager leaves the window unopened, for example on a guest's board.
    QWebEnginePage* createWindow(WebWindowType) override { return m_mgr.OnNewWindow(); }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                  const QString&) override
    {
        // Only error-level messages are traced; warnings and logs are dropped.
        if (level == ErrorMessageLevel)
            Trace("web page %d: script error at line %d: %s", m_browser.PageId(), line, qPrintable(message));
    }
    // Alerts vanish, confirm and prompt answer as cancelled, and file pickers return nothing, so
    // no dialog ever covers the board.
    void javaScriptAlert(const QUrl&, const QString&) override {}
    bool javaScriptConfirm(const QUrl&, const QString&) override { return false; }
    bool javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) override { return false; }
    QStringList chooseFiles(FileSelectionMode, const QStringList&, const QStringList&) override { return {}; }

private:
    CWebBrowser& m_browser;
    CWebBrowserMgr& m_mgr;
};

}  // namespace

// The form body becomes UTF-8 bytes, the form in which navigation records carry post data.
void CWebHost::formPosted(const QString& action, const QString& body) { m_browser.OnFormPosted(action, body.toUtf8()); }

CWebBrowser::CWebBrowser(CWebBrowserMgr& mgr, CElectronicPenCore& core, int pageId, int childId, QWidget* frame)
    : QWidget(frame), m_mgr(mgr), m_core(core), m_nPageId(pageId), m_nChildId(childId), m_bSend(core.IsTeacher())
{
    setObjectName(QStringLiteral("web%1").arg(childId));
    setAcceptDrops(false);
    // The layout starts empty, and createView adds the view later, so a browser that never goes
    // live holds no view.
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
}

CWebBrowser::~CWebBrowser()
{
    // The page goes before the view, and both before the profile (the manager's).
    if (m_pView) delete m_pView->page();
}

// The channel is parented to the page and the page to the view, so retiring or deleting the page
// takes the channel and the host with it. The host lives in ApplicationWorld, the same world the
// form report script is injected into, so the page's own scripts do not see it.
void CWebBrowser::createView()
{
    auto* view = new QWebEngineView(this);
    view->setAcceptDrops(false);
    auto* page = new CWebPage(*this, m_mgr, view);
    m_pChannel = new QWebChannel(page);
    m_pChannel->registerObject(QString::fromLatin1(kWebHostObject), new CWebHost(*this, m_pChannel));
    page->setWebChannel(m_pChannel, QWebEngineScript::ApplicationWorld);
    view->setPage(page);
    connect(page, &QWebEnginePage::loadFinished, this, &CWebBrowser::onLoadFinished);
    // A change to Back or Forward refreshes the cached flags that Back() and Forward() check.
    for (QWebEnginePage::WebAction a : {QWebEnginePage::Back, QWebEnginePage::Forward}) {
        connect(page->action(a), &QAction::changed, this, &CWebBrowser::updateCommandState);
    }
    layout()->addWidget(view);
    m_pView = view;
}

void CWebBrowser::MakeLive()
{
    // Calling it on a live browser does nothing; Touch below may release other browsers to keep
    // the live count within its limit.
    if (m_pView) return;
    createView();
    m_mgr.Touch(this);
    if (m_savedHistory.isEmpty()) return;
    // Back where it was, without telling the room again.
    m_bSend = false;
    QDataStream in(&m_savedHistory, QIODevice::ReadOnly);
    in >> *m_pView->history();
    // The saved history is used once; Release writes a fresh one each time the browser is
    // released.
    m_savedHistory.clear();
}

void CWebBrowser::Release()
{
    if (!m_pView) return;
    // The history is saved while the view still exists, so MakeLive can bring the page back later.
    QDataStream out(&m_savedHistory, QIODevice::WriteOnly);
    out << *m_pView->history();
    // Navigations in flight are dropped because their loadFinished will not reach this browser.
    m_pending.clear();
    QWebEngineView* view = m_pView;
    // Nulled before the view is retired, so every method guarded by m_pView treats the browser as
    // not live from here on.
    m_pView = nullptr;
    m_pChannel = nullptr;
    view->page()->disconnect(this);
    view->hide();
    // A page may be calling out of its own event right now.
    m_mgr.Retire(view, view->page());
}

void CWebBrowser::Navigate(const QString& address, bool send, const std::u16string& target,
                           const std::u16string& headers, std::span<const std::uint8_t> postData)
{
    // Makes sure a view exists, restoring history first if the browser had been released.
    MakeLive();
    m_bSend = send;
    const QUrl url = QUrl::fromUserInput(address);
    // The start is matched later by the URL's string form, so the same normalized form is stored
    // here.
    m_nextOwn = {url.toString(), target, headers,
                 QByteArray(reinterpret_cast<const char*>(postData.data()), qsizetype(postData.size()))};
    QWebEngineHttpRequest request(url);
    // Headers apply only with post data; for a plain load they are neither sent nor kept, since
    // OnNavigationStarting clears them.
    if (!postData.empty()) {
        request.setMethod(QWebEngineHttpRequest::Post);
        request.setPostData(m_nextOwn.postData);
        // "Name: value" lines, as a browser hands its extra headers over.
        for (const QString& line : fromU16(headers).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
            const qsizetype colon = line.indexOf(QLatin1Char(':'));
            // Lines without a colon or with an empty name are skipped; "Referer: x" becomes header
            // "Referer" with value "x".
            if (colon > 0)
                request.setHeader(line.left(colon).trimmed().toLatin1(), line.mid(colon + 1).trimmed().toLatin1());
        }
    }
    m_pView->load(request);
}

void CWebBrowser::Back()
{
    // Relies on the flags cached by updateCommandState rather than querying the page.
    if (m_pView && m_bBackEnabled) m_pView->back();
}

void CWebBrowser::Forward()
{
    if (m_pView && m_bForwardEnabled) m_pView->forward();
}

void CWebBrowser::Stop()
{
    if (m_pView) m_pView->stop();
}

void CWebBrowser::Refresh()
{
    if (m_pView) m_pView->reload();
}

QWebEnginePage* CWebBrowser::TakePopup()
{
    MakeLive();
    // The first start after the handover loses its target, and the first completion is recorded
    // even if no start was seen.
    m_bNewWindow = true;
    m_bPopupFirstLoad = true;
    return m_pView->page();
}

void CWebBrowser::OnNavigationStarting(const QUrl& url, bool mainFrame)
{
    if (!mainFrame) return;
    // The user-id script is refreshed before the new document is created, so it carries the
    // current user's id.
    m_mgr.RefreshScripts();
    UrlInfo info;
    info.address = url.toString();
    // The board's own navigation is recognized by address and brings its target, headers and data;
    // any other start may pick up a form report that arrived earlier.
    if (m_nextOwn.address == info.address) {
        info = m_nextOwn;
        m_nextOwn = {};
    } else {
        // A form this page posted: its report may arrive before its start or after.
        const auto posted =
            std::find_if(m_posted.begin(), m_posted.end(), [&](const auto& p) { return p.first == info.address; });
        if (posted != m_posted.end()) {
            info.postData = posted->second;
            m_posted.erase(posted);
        }
    }
    // Headers are kept only with post data; data without headers gets the form content type that
    // the page's posted forms use.
    if (info.postData.isEmpty()) {
        info.headers.clear();
    } else if (info.headers.empty()) {
        info.headers = u"Content-Type: application/x-www-form-urlencoded\r\n";
    }
    if (m_bNewWindow) info.target.clear();
    m_bNewWindow = false;
    // Starts accumulate, for example across redirects, until the load finishes.
    m_pending.push_back(std::move(info));
}

void CWebBrowser::OnFormPosted(const QString& action, const QByteArray& body)
{
    const QString address = QUrl(action).toString();
    // The report arrived after its start: the first pending entry for that address that still has
    // no data takes it.
    for (UrlInfo& info : m_pending) {
        if (info.address == address && info.postData.isEmpty()) {
            info.postData = body;
            info.headers = u"Content-Type: application/x-www-form-urlencoded\r\n";
            return;
        }
    }
    m_posted.emplace_back(address, body);
    // Reports of forms whose navigation never came are not kept for ever.
    if (m_posted.size() > 8) m_posted.erase(m_posted.begin());
}

void CWebBrowser::onLoadFinished(bool ok)
{
    // A load finishing after Release is ignored.
    if (!m_pView) return;
    if (!ok) {
        // Stopped or failed: nothing completed.
        m_pending.clear();
        return;
    }
    onNavigationComplete(m_pView->url().toString());
    onDocumentComplete();
}

void CWebBrowser::onNavigationComplete(const QString& address)
{
    m_mgr.OnCompleted(m_nPageId, address);
    // A popup whose start was never seen still gets an entry with no data for its first completed
    // address.
    if (m_pending.empty() && m_bPopupFirstLoad) m_pending.push_back({address, {}, {}, {}});
    m_bPopupFirstLoad = false;
    if (m_pending.empty()) return;
    auto chosen =
        std::find_if(m_pending.begin(), m_pending.end(), [&](const UrlInfo& i) { return i.address == address; });
    // The entry matching the final address wins, otherwise the first start; if a load that started
    // at A ends at B, B is stored as the page address while the room is sent A with A's data.
    const UrlInfo entry = chosen != m_pending.end() ? *chosen : m_pending.front();
    m_pending.clear();
    m_strAddress = address;
    if (PageRecord* page = m_core.Entities().GetPage(m_nPageId)) page->address = address.toStdU16String();
    // Sent only when sending is on, on the teacher's board, and with a live room connection.
    if (m_bSend && m_core.IsTeacher() && m_core.Link().HasRoomConnection()) {
        const auto* data = reinterpret_cast<const std::uint8_t*>(entry.postData.constData());
        m_core.Link().SendNavUrl(m_nPageId, entry.address.toStdU16String(), entry.headers, entry.target,
                                 std::span(data, std::size_t(entry.postData.size())));
    }
}

void CWebBrowser::onDocumentComplete()
{
    // Sending comes back on after every completed document, so Navigate with send false, or a
    // restore, silences only the one load.
    m_bSend = true;
    QString title = m_pView->title();
    // The title falls back to the last address, then to fixed text.
    if (title.isEmpty()) title = m_strAddress;
    if (title.isEmpty()) title = QStringLiteral("无标题网页");
    const LPARAM owned = PostOwnedString(title.toStdU16String());
    // If posting fails the string is taken back here, since the frame will never receive it.
    if (!PostMessage(m_mgr.FrameHandle(), kMsgRenameTab, WPARAM(m_nPageId), owned)) TakeOwnedString(owned);
}

void CWebBrowser::updateCommandState()
{
    if (!m_pView) return;
    m_bBackEnabled = m_pView->pageAction(QWebEnginePage::Back)->isEnabled();
    m_bForwardEnabled = m_pView->pageAction(QWebEnginePage::Forward)->isEnabled();
    m_mgr.OnStateChanged();
}

QVariant CWebBrowser::evaluate(const QString& script, int timeoutMs)
{
    if (!m_pView) return {};
    QVariant result;
    bool done = false;
    // The loop ends either on the script's callback or on the timeout; after a timeout the result
    // is an invalid QVariant.
    QEventLoop loop;
    QPointer<QWebEngineView> view = m_pView;
    view->page()->runJavaScript(script, QWebEngineScript::ApplicationWorld, [&](const QVariant& value) {
        result = value;
        done = true;
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    // Checking done first skips the loop if the callback already ran.
    if (!done) loop.exec();
    return done ? result : QVariant();
}

QImage CWebBrowser::renderAt(const QSize& size)
{
    // The page draws in another process and its frames arrive when they arrive.
    // A one-pixel mark in the bottom right corner tells when a frame of the new
    // size has come; the first frame after the mark is gone has all the page.
    const QRgb mark = qRgb(1, 2, 3);
    // The mark counts only in a grab of exactly the requested size, so a frame still drawn at the
    // old size is never taken for the new one.
    const QPoint corner(size.width() - 1, size.height() - 1);
    auto grabbed = [&] { return m_pView ? m_pView->grab().toImage() : QImage(); };
    auto marked = [&](const QImage& image) { return image.size() == size && image.pixel(corner) == mark; };
    evaluate(
        QStringLiteral("(function () { var m = document.createElement('div'); m.id = '__slatixMark';"
                       " m.style.cssText = 'position:fixed;right:0;bottom:0;width:1px;height:1px;"
                       "z-index:2147483647;pointer-events:none;background:rgb(1,2,3)';"
                       " document.documentElement.appendChild(m); return true; })()"));
    QElapsedTimer clock;
    clock.start();
    // Polls every 40 ms for at most 10 s, so about 250 tries; on timeout an empty image is
    // returned.
    while (!marked(grabbed())) {
        if (clock.elapsed() > 10000) return {};
        pump(40);
    }
    // After the mark is removed, the first grab without it is the finished picture.
    evaluate(QStringLiteral("document.getElementById('__slatixMark').remove(); true"));
    clock.restart();
    QImage image = grabbed();
    while (marked(image)) {
        if (clock.elapsed() > 10000) return {};
        pump(40);
        image = grabbed();
    }
    return image;
}

bool CWebBrowser::Snapshot(const QString& path, const QRect& place)
{
    MakeLive();
    // If the size query fails, the height stays 0, nothing is drawn and false is returned, yet the
    // browser is still put back in place.
    int width = 1;
    int height = 0;
    const QVariantList extent =
        evaluate(QStringLiteral(
                     "(function () { var b = document.body, d = document.documentElement; if (!b || !d) return null;"
                     " return [b.scrollWidth, Math.max(b.scrollHeight, d.scrollHeight)]; })()"))
            .toList();
    // Both sides are capped at the surface limit: a page measured at 1280 by 40000 is drawn at
    // 1280 by 16384.
    if (extent.size() == 2 && extent[0].toInt() > 0) {
        width = std::min(extent[0].toInt(), kMaxSnapshotSide);
        height = std::clamp(extent[1].toInt(), 0, kMaxSnapshotSide);
    }
    bool written = false;
    if (width > 0 && height > 0) {
        // No scroll bars while the whole page is drawn; what the page had comes back after.
        evaluate(
            QStringLiteral("window.__slatixOverflow = [document.documentElement.style.overflow,"
                           " document.body.style.overflow]; document.documentElement.style.overflow = 'hidden';"
                           " document.body.style.overflow = 'hidden'; true"));
        // Out of sight behind the board while it draws at the document's size.
        lower();
        // The widget takes the document's full size so the view lays the whole page out at once.
        setGeometry(0, 0, width, height);
        const QImage grabbed = renderAt(QSize(width, height));
        evaluate(
            QStringLiteral("if (window.__slatixOverflow) { document.documentElement.style.overflow ="
                           " window.__slatixOverflow[0]; document.body.style.overflow = window.__slatixOverflow[1]; }"
                           " true"));
        // Only a picture of the exact size is saved. It is painted over white in RGB32 so that
        // clear areas come out white, and a nonzero result from SavePictureGif counts as written.
        if (grabbed.size() == QSize(width, height)) {
            QImage picture(width, height, QImage::Format_RGB32);
            picture.fill(Qt::white);
            QPainter(&picture).drawImage(0, 0, grabbed);
            written = CWBOffice().SavePictureGif(&picture, path) != 0;
        }
    }
    // The board's rectangle and stacking come back whatever happened; the manager hides the
    // browser again if its page is not shown.
    setGeometry(place);
    show();
    raise();
    return written;
}

}  // namespace slatix
