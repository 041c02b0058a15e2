#pragma once
// CWebBrowser: the browser of one web page, a child window of the frame laid
// over the drawing view. It keeps the page's navigation state (the pending
// navigations, the send flag, back and forward, the last address) and holds a
// QWebEngineView only while it is live: the manager releases the views of
// pages not shown lately and the browser comes back from its saved history.
// UI thread only.

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWebEngineView>
#include <QWidget>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

class QWebEnginePage;
class QWebChannel;

namespace slatix {

class CElectronicPenCore;
class CWebBrowserMgr;

// A navigation that started and has not completed yet.
struct UrlInfo
{
    QString address;
    std::u16string target;
    std::u16string headers;  // only with posted data
    QByteArray postData;
};

class CWebBrowser : public QWidget
{
    Q_OBJECT
public:
    CWebBrowser(CWebBrowserMgr& mgr, CElectronicPenCore& core, int pageId, int childId, QWidget* frame);
    ~CWebBrowser() override;
    CWebBrowser(const CWebBrowser&) = delete;
    CWebBrowser& operator=(const CWebBrowser&) = delete;

    int PageId() const { return m_nPageId; }
    int ChildId() const { return m_nChildId; }
    bool BackEnabled() const { return m_bBackEnabled; }
    bool ForwardEnabled() const { return m_bForwardEnabled; }
    bool SendFlag() const { return m_bSend; }
    // The address of the last completed navigation.
    QString Address() const { return m_strAddress; }
    const std::vector<UrlInfo>& Pending() const { return m_pending; }

    void Navigate(const QString& address, bool send, const std::u16string& target, const std::u16string& headers,
                  std::span<const std::uint8_t> postData);
    void Back();
    void Forward();
    void Stop();
    void Refresh();

    // A live browser has its view; making it live again restores its history.
    bool IsLive() const { return m_pView != nullptr; }
    void MakeLive();
    void Release();
    QWebEngineView* View() const { return m_pView; }

    // The browser was handed out for a window a page asked to open: its first
    // navigation travels with an empty target frame name.
    QWebEnginePage* TakePopup();
    // The whole document (as wide and tall as it scrolls) as a GIF at path,
    // the browser back in place afterwards. True when written.
    bool Snapshot(const QString& path, const QRect& place);

    // From the page (CWebPage) and its scripts.
    void OnNavigationStarting(const QUrl& url, bool mainFrame);
    void OnFormPosted(const QString& action, const QByteArray& body);

private:
    void createView();
    void onLoadFinished(bool ok);
    void onNavigationComplete(const QString& address);
    void onDocumentComplete();
    void updateCommandState();
    // Runs a script and waits for its value (invalid after the time-out).
    QVariant evaluate(const QString& script, int timeoutMs = 3000);
    // Waits until the page has laid itself out at `size` and a frame of it was drawn.
    QImage renderAt(const QSize& size);

    CWebBrowserMgr& m_mgr;
    CElectronicPenCore& m_core;
    const int m_nPageId;
    const int m_nChildId;
    bool m_bBackEnabled = false;
    bool m_bForwardEnabled = false;
    bool m_bNewWindow = false;
    bool m_bPopupFirstLoad = false;
    bool m_bSend = true;
    std::vector<UrlInfo> m_pending;
    QString m_strAddress;
    // A navigation this board started itself, for its start to be recorded with
    // the data it carries.
    UrlInfo m_nextOwn;
    // Forms reported posted whose navigation has not started yet.
    std::vector<std::pair<QString, QByteArray>> m_posted;
    QByteArray m_savedHistory;
    QPointer<QWebEngineView> m_pView;   // a Qt child while live
    QWebChannel* m_pChannel = nullptr;  // a Qt child of the view's page
};

}  // namespace slatix
