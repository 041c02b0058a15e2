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
// (tab naming and switching), frame_fullscreen.cpp (full screen), frame_web.cpp
// (the web bar and the browsers of web pages).

#include <QPointer>
#include <QString>
#include <QWidget>
#include <map>
#include <memory>

#include "Slatix/documents/sketchpad.h"
#include "Slatix/documents/wb_office.h"
#include "Slatix/frame/frame_owner.h"
#include "Slatix/recording/ui/capture_image_dlg.h"
#include "Slatix/recording/ui/lensix_ctrl1.h"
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
class CCatchScreenDlg;
class CPagePreviewDlg;
class DocumentImport;
class ImportHost;
class CWebBrowserMgr;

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
    // The page preview while the "预览" command's window is open (a Qt child; null otherwise).
    CPagePreviewDlg* Preview() const;
    // A transfer of a page's files stands at `percent` (0 … 100) with a text; the
    // status bar's progress bar shows it while that page is current and the
    // transfer is under way. ClearTransferProgress forgets the page's transfer.
    void SetTransferProgress(int pageId, int percent, const QString& text);
    void ClearTransferProgress(int pageId);
    // Lays the bars and the view out again (RecalcLayout).
    void RecalcLayout();

    // Screen capture and camera (frame_capture.cpp). The capture control the
    // camera page uses, created on first use when asked (null when it cannot be).
    CLensixctrl1* CameraControl(bool create);
    CCaptureImageDlg* SnapshotDialog() const { return m_pCaptureImage; }
    // The screen-capture tool while it is open.
    CCatchScreenDlg* CatchScreenDialog() const { return m_pCatchScreen; }
    CWBOffice* Office() const { return m_pOffice.get(); }
    // The open routine: documents, or pictures only (frame_documents.cpp). Null
    // until first used.
    void OpenDocuments(bool picturesOnly);
    DocumentImport* Import() const { return m_pImport.get(); }
    // The browsers of the web pages (frame_web.cpp).
    CWebBrowserMgr* WebPages() const { return m_pWeb.get(); }
    // A Sketchpad file on a page of its own (frame_sketchpad.cpp): the open
    // routine's hook for ".gsp". Refused while the camera page is open; a second
    // file asks first and replaces the first. False when nothing was opened.
    bool OpenSketchpad(const QString& path);
    // The Sketchpad control while one is open, else null.
    CGsp1* Sketchpad() const;
    // "PPT录制" looks for the show window this long after the show starts (3 s).
    static void SetShowSearchDelayForTesting(int ms);
    // Where snapshots go: "capturepicture" beside the program, or under the
    // user's data folder when the program's folder cannot be written.
    static QString CapturePictureFolder();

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
    void onPageAvailable(int pageId);
    // A board file replaces every page: the tabs go; the file's pages bring their own.
    void resetPageTabs();
    void showPreview();
    void goToPreviewEntry(int pageId, int rootId);
    void showProgressOf(int pageId);
    int shownTabPage() const;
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
    // Every page of the board as a PDF the user names (frame_notes.cpp).
    void exportLessonNotes();
    // Sketchpad (frame_sketchpad.cpp): the control over the view's client area,
    // less a strip at the right while its tab is current.
    void placeSketchpad(bool leaveRightStrip);
    void onSketchpadTab(bool current);
    // After a layout change: a shown Sketchpad control keeps covering the view.
    void followSketchpad();
    void destroySketchpad();
    bool hasCameraTab() const;
    void createRecording();
    void setupCapture();
    void onScreenCapture();
    void onCamera();
    QString onSnapshot();
    void showSnapshotDialog();
    void closeSnapshotDialog();
    // The camera page became current (true) or was left (false).
    void onCameraPageShown(bool shown);
    // The camera page's tab went: the preview ends with it.
    void onCameraTabClosed();
    void onPptRecord();
    void onPptOpened(int result);
    void startPptShow();
    void showPptUnreadable();
    void createWebPages();
    void onWebCommand(int id);
    // The address box's text without surrounding white space as a web page (teacher only).
    void openTypedAddress();
    void updateWebBar();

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
    std::unique_ptr<CWBOffice> m_pOffice;
    std::unique_ptr<ImportHost> m_pImportHost;  // both go before the converter
    std::unique_ptr<DocumentImport> m_pImport;
    QString m_strPptPath;  // the presentation of the last "PPT录制"
    QRect m_pptShowRect;
    QPointer<CCaptureImageDlg> m_pCaptureImage;  // Qt child, a top-level window
    CCatchScreenDlg* m_pCatchScreen = nullptr;   // observes the modal tool
    bool m_bCameraPageShown = false;
    QPointer<CPagePreviewDlg> m_pPreview;  // Qt child, deleted when closed
    struct Transfer
    {
        int percent = 0;
        QString text;
    };
    std::map<int, Transfer> m_transfers;  // by page id
    std::unique_ptr<CWebBrowserMgr> m_pWeb;
    // The Sketchpad control. Its window is a Qt child of the view, and Qt deletes
    // the view only after the frame's members: the control always goes first.
    std::unique_ptr<CGsp1> m_pGsp;
    // Declared last: it goes first, while the view it talks to still exists.
    std::unique_ptr<CBoardSession> m_pSession;
};

// The one frame, or null.
extern CMainFrame* g_pFrame;

}  // namespace slatix
