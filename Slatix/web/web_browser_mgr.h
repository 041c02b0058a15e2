#pragma once
// CWebBrowserMgr: the web pages of a board, one CWebBrowser per page id, shown
// in place of the drawing view while their page is current. The frame owns it
// and installs it on the engine (IWebPages); the browser windows are Qt
// children of the frame that the manager deletes when it goes.
//
// Memory: every live browser keeps a page (and possibly a renderer process) of
// its own, so only the last kMaxLiveBrowsers shown stay live; the others keep
// their history and come back from it when they are shown or navigate again.
// UI thread only.

#include <QObject>
#include <QPointer>
#include <QRect>
#include <algorithm>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <vector>

#include "Slatix/engine/core/web_pages.h"
#include "lib/core/wintypes.h"

class QWebEngineProfile;
class QWebEnginePage;

namespace slatix {

class CElectronicPenCore;
class CWebBrowser;

class CWebBrowserMgr : public QObject, public IWebPages
{
    Q_OBJECT
public:
    static constexpr int kMaxLiveBrowsers = 3;

    struct Hooks
    {
        // The drawing view's rectangle in the frame's coordinates.
        std::function<QRect()> viewRect;
        // The user name given to the room connection (GetUserID reads it).
        std::function<std::u16string()> userName;
        // A navigation of `pageId` completed at `address` (the address history).
        std::function<void(int pageId, const QString& address)> completed;
        // Back, forward or the page shown changed (the web bar's buttons).
        std::function<void()> stateChanged;
    };

    // `frame` is the parent of the browser windows, `frameHandle` gets WM_USER+106.
    CWebBrowserMgr(QWidget* frame, HWND frameHandle, CElectronicPenCore& core, Hooks hooks);
    ~CWebBrowserMgr() override;
    CWebBrowserMgr(const CWebBrowserMgr&) = delete;
    CWebBrowserMgr& operator=(const CWebBrowserMgr&) = delete;

    // Sets what QtWebEngine needs before its first use (the sandbox cannot run as root).
    static void PrepareProcess();

    void CreateBrowser(int pageId) override;
    void NavigatePage(int pageId, const std::u16string& address, bool send, const std::u16string& target,
                      const std::u16string& headers, std::span<const std::uint8_t> postData) override;
    void ShowBrowserOf(int pageId) override;
    void RemoveBrowser(int pageId) override;
    void RemoveAll() override;
    bool SnapshotPage(int pageId, const QString& path) override;

    // Every browser window goes to `rect` (frame coordinates).
    void MoveBrowsers(const QRect& rect);
    CWebBrowser* Browser(int pageId) const;
    CWebBrowser* Shown() const { return Browser(m_nShown); }
    int LiveCount() const;
    // How many browsers stay live (kMaxLiveBrowsers unless a measurement says otherwise).
    void SetMaxLive(int count) { m_nMaxLive = std::max(1, count); }

    // For the browsers.
    // Made on first use, so a board without web pages never starts the web engine.
    QWebEngineProfile* Profile();
    HWND FrameHandle() const { return m_hFrame; }
    // A page asked for a new window: on the teacher's board it becomes a new
    // web page, whose page is returned; null leaves the request unanswered.
    QWebEnginePage* OnNewWindow();
    void OnCompleted(int pageId, const QString& address);
    void OnStateChanged();
    // The scripts follow the user name before a navigation starts.
    void RefreshScripts();
    // A released view goes once the event it may be in has returned; the
    // manager deletes what is still left when it goes.
    void Retire(QWidget* view, QObject* page);
    // The browser became live: the oldest live ones not shown are released.
    void Touch(CWebBrowser* browser);

private:
    QWidget* m_pFrame;
    HWND m_hFrame;
    CElectronicPenCore& m_core;
    Hooks m_hooks;
    QWebEngineProfile* m_pProfile = nullptr;  // Qt child; outlives every browser's page
    std::map<int, CWebBrowser*> m_browsers;   // Qt children of the frame, deleted here
    std::list<int> m_recent;                  // live browsers, most recent first
    int m_nShown = 0;
    int m_nMaxLive = kMaxLiveBrowsers;
    std::int32_t m_nScriptUserId = -1;
    bool m_bScripts = false;
    QRect m_rect;
    std::vector<QPointer<QObject>> m_retired;
};

}  // namespace slatix
