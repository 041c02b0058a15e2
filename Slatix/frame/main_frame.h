#pragma once
// The whiteboard's frame window, made by the control inside its own window.
// It owns the drawing view (and through it the engine), the top bar, the tab
// strip with the whiteboard and document tab bars, the drawing-tool bar and the
// status bar with its progress bars; it routes every tool-bar command to the
// engine or the view, turns the engine's page messages into tabs, filters the
// keys the container offers, and switches full screen. One frame per process,
// reachable through g_pFrame. UI thread only.
//
// Work is split by responsibility: main_frame.cpp (creation, layout, messages,
// keys, status text), frame_commands.cpp (command routing), frame_tabs.cpp
// (tab naming and switching), frame_fullscreen.cpp (full screen).

#include <QString>
#include <QWidget>
#include <memory>

#include "Slatix/frame/frame_owner.h"
#include "platform/com/control.h"
#include "platform/win/messages.h"

namespace slatix {

class CMainView;
class CComplexToolBar;
class CDialogToolBar;
class CDBarPage;
class CWBTabCtrl;
class CDocTabCtrl;
class CFrameStatusBar;
class CMacProgressCtrl;
class CElectronicPenCore;
class CBoardSession;
class CCommunicationWnd;
class CRecordingFront;
class IRecordingHost;

class CMainFrame : public QWidget
{
    Q_OBJECT
public:
    explicit CMainFrame(IFrameOwner& owner);
    ~CMainFrame() override;
    CMainFrame(const CMainFrame&) = delete;
    CMainFrame& operator=(const CMainFrame&) = delete;

    // Creates the children in their order (top bar, view, status bar, progress
    // bars, tab strip, drawing-tool bar), marks the control initialised and
    // fires OnInitOk, sets the ink up and focuses the view. False when a step failed.
    bool Create(QWidget* parent, const QRect& rect);

    HWND Handle() const;
    CMainView* View() const { return m_pView; }
    CElectronicPenCore& Core() const;
    // The room connection of the board (exists from Create on).
    CBoardSession* Session() const { return m_pSession.get(); }
    CCommunicationWnd* CommunicationWindow() const { return m_pCommunication; }

    // Full screen (only while the control permits it): 1 when switched, else 0.
    int SetFullScreen(bool full, bool broadcast);
    bool IsFullScreen() const { return m_bFullScreen; }
    // The container's key messages before its own translation; true = handled.
    bool FilterKeys(const MSG& msg);
    // After 1.5 s the text shows in pane 0, and goes again after milliseconds.
    void ShowStatusText(const QString& text, int milliseconds);
    // The participant's role: engine, status bar hidden, both tab bars.
    void SetRole(int role);
    // A tool-bar or menu command (what WM_COMMAND carries).
    bool OnCommand(int id, int notify);
    // The recording flag: 1 while a recording runs and is not paused.
    int RecordingFlag() const;
    // Whole-board and region recording (frame_recording.cpp).
    CRecordingFront* Recording() const { return m_pRecording.get(); }

    // The parts, for the control and for tests.
    CComplexToolBar* TopBar() const { return m_pTopBar; }
    CDialogToolBar* DrawingToolBar() const { return m_pToolBar; }
    CDBarPage* TabStrip() const { return m_pTabStrip; }
    CWBTabCtrl* WhiteboardTabs() const;
    CDocTabCtrl* DocumentTabs() const;
    CFrameStatusBar* StatusBar() const { return m_pStatusBar; }
    CMacProgressCtrl* Progress(int which) const { return which == 0 ? m_pProgress1 : m_pProgress2; }
    int WhiteboardCounter() const { return m_nWhiteboardCount; }
    // Lays the bars and the view out again (RecalcLayout).
    void RecalcLayout();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    LRESULT handleMessage(UINT msg, WPARAM wParam, LPARAM lParam);
    void onNewPageTab(int pageId, const std::u16string& name);
    void onRenameTab(int pageId, const std::u16string& name);
    void onTabSelected(int number, bool send);
    void onSelectPage(int pageId, bool send);
    void onSubPage(int documentId, int subPageId);
    void onCloseTab(int number);
    // Another board removed a page: its tab goes too, and nothing is sent back.
    void removePageOfRoom(int pageId);
    void removeTab(int number, bool send);
    void onChooseColor(bool pen);
    void onTimer(UINT id);
    void showDocumentOf(int pageId);
    void choosePencil();
    void pickFont();
    void pickRecordingColor();
    void applyComboValue(int id);
    void onFullBoard(bool on);
    void onPictureChosen(const QString& path);
    void syncColorButtons();
    void showAbout();
    bool hasCameraTab() const;
    void createRecording();

    IFrameOwner& m_owner;
    QString m_strStatus;
    int m_nStatusTime = 6500;
    std::unique_ptr<MessageWindow> m_pWindow;
    CMainView* m_pView = nullptr;  // Qt children from here on
    CComplexToolBar* m_pTopBar = nullptr;
    CDialogToolBar* m_pToolBar = nullptr;
    CDBarPage* m_pTabStrip = nullptr;
    CFrameStatusBar* m_pStatusBar = nullptr;
    CMacProgressCtrl* m_pProgress1 = nullptr;
    CMacProgressCtrl* m_pProgress2 = nullptr;
    int m_nWhiteboardCount = 0;
    int m_nPhotoCount = 0;
    bool m_bFullBoard = false;
    bool m_bFullScreen = false;
    CCommunicationWnd* m_pCommunication = nullptr;  // Qt child
    std::unique_ptr<IRecordingHost> m_pRecordingHost;
    std::unique_ptr<CRecordingFront> m_pRecording;
    // Declared last: it goes first, while the view it talks to still exists.
    std::unique_ptr<CBoardSession> m_pSession;
};

// The one frame, or null.
extern CMainFrame* g_pFrame;

}  // namespace slatix
