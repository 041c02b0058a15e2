#include "Slatix/frame/main_frame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "Slatix/collab/board/board_session.h"
#include "Slatix/documents/document_import.h"
#include "Slatix/engine/view/main_view.h"
#include "Slatix/frame/about_dialog.h"
#include "Slatix/frame/communication_wnd.h"
#include "Slatix/frame/drawing_tool_bar.h"
#include "Slatix/frame/frame_ids.h"
#include "Slatix/frame/frame_status_bar.h"
#include "Slatix/frame/tab_bars.h"
#include "Slatix/frame/top_bar.h"
#include "Slatix/recording/ui/recording_front.h"
#include "Slatix/web/web_browser_mgr.h"
#include "Slatix/widgets/progress.h"
#include "platform/settings/paths.h"
#include "platform/settings/settings.h"

namespace slatix {

CMainFrame* g_pFrame = nullptr;

CMainFrame::CMainFrame(IFrameOwner& owner) : m_owner(owner)
{
    m_pWindow = std::make_unique<MessageWindow>(
        this, [this](UINT msg, WPARAM w, LPARAM l) { return handleMessage(msg, w, l); });
    g_pFrame = this;
}

CMainFrame::~CMainFrame()
{
    if (g_pFrame == this) g_pFrame = nullptr;
    if (m_pView) {
        // The browsers go with the manager, before the engine that refers to them.
        m_pView->Core().SetWebPages(nullptr);
        m_pWeb.reset();
        m_pView->SetMessageFilter({});
        m_pView->SetRecordingKeys({});
        m_pView->SetSketchpadOpener({});
        m_pView->Core().SetLink(nullptr);
    }
}

HWND CMainFrame::Handle() const { return m_pWindow->Handle(); }

CElectronicPenCore& CMainFrame::Core() const { return m_pView->Core(); }

CWBTabCtrl* CMainFrame::WhiteboardTabs() const { return m_pTabStrip->WhiteboardTabs(); }

CDocTabCtrl* CMainFrame::DocumentTabs() const { return m_pTabStrip->DocumentTabs(); }

bool CMainFrame::Create(QWidget* parent, const QRect& rect)
{
    // 1. The frame window itself.
    setParent(parent);
    setAttribute(Qt::WA_StyledBackground);
    setAutoFillBackground(true);
    setGeometry(rect);
    // The bars speak Chinese whatever font the container uses.
    QFont ui = font();
    ui.setFamilies({QStringLiteral("Noto Sans CJK SC"), ui.family()});
    setFont(ui);
    m_nStatusTime = 6500;
    const Look look = m_owner.IsUiOn() ? Look::TrueColour : Look::Standard;

    // 2. Top bar.
    m_pTopBar = new CComplexToolBar(look, Handle(), this);

    // 3. The view, its engine and the first page.
    m_pView = new CMainView(this);
    m_pView->SetFrameHandle(Handle());
    m_pView->Core().SetUiOn(m_owner.IsUiOn());
    connect(m_pView, &CMainView::zoomChanged, this, [this](int zoom, bool canIn, bool canOut) {
        m_pTopBar->SubBar()->SetZoomButtons(canIn, canOut);
        m_pStatusBar->SetPaneText(2, QStringLiteral("%1%").arg(zoom));
    });
    connect(m_pView, &CMainView::fullBoardChanged, this, [this](bool on) { onFullBoard(on); });
    createRecording();
    connect(m_pView, &CMainView::pageTabsReset, this, [this] { resetPageTabs(); });

    // 4. Status bar.
    m_pStatusBar = new CFrameStatusBar(this);
    m_pStatusBar->SetPaneText(2, QStringLiteral("100%"));

    // 5. Progress bars, hidden.
    m_pProgress1 = new CMacProgressCtrl(m_pStatusBar);
    m_pProgress2 = new CMacProgressCtrl(m_pStatusBar);
    m_pProgress1->setObjectName(QString::number(ID_PROGRESS));
    m_pProgress1->setGeometry(280, 2, 121, 20);
    m_pProgress2->setGeometry(180, 2, 121, 20);
    m_pProgress1->hide();
    m_pProgress2->hide();

    // 6. Tab strip with both tab bars.
    m_pTabStrip = new CDBarPage(look, Handle(), this);
    connect(m_pTabStrip->DocumentTabs(), &CDocTabCtrl::goToSubPage, this,
            [this](int document, int subPage) { Core().GotoPage(document, subPage, true); });

    // 7. Drawing-tool bar.
    m_pToolBar = new CDialogToolBar(look, Handle(), paths::BarFolder(), paths::BarSettingsFile(), this);
    connect(m_pToolBar, &CDialogToolBar::pictureChosen, this, [this](const QString& path) { onPictureChosen(path); });

    // 8. Lay out; the view's initial update posts the first page's tab messages.
    // The working folders beside the program exist from the start.
    for (const QString& folder : {paths::VideoFolder(), paths::PictureFolder(), paths::CapturePictureFolder()}) {
        QDir().mkpath(folder);
    }
    setupCapture();
    createWebPages();
    m_pView->OnInitialUpdate();
    m_pSession = std::make_unique<CBoardSession>(m_pView->Core(), m_pView->Handle());
    m_pView->Core().SetLink(m_pSession.get());
    m_pView->SetMessageFilter(
        [session = m_pSession.get(), recording = m_pRecording.get()](UINT msg, WPARAM w, LPARAM l) {
            return recording->OnViewMessage(msg, w, l) || session->OnViewMessage(msg, w, l);
        });
    m_pView->SetSketchpadOpener([this](const QString& path) { OpenSketchpad(path); });
    m_pSession->SetFrameHooks([this](int pageId) { removePageOfRoom(pageId); },
                              [this](bool on) { SetFullScreen(on, false); });
    m_pSession->SetStatusHook(
        [this](const std::u16string& text, int ms) { ShowStatusText(QString::fromStdU16String(text), ms); });
    RecalcLayout();
    syncColorButtons();
    show();

    // 9. The hidden window by which other programs find this frame.
    m_pCommunication = new CCommunicationWnd(this, Handle());

    // 10. Initialised.
    m_owner.OnFrameInitOk();

    // 11. Ink: the pencil is the first tool, with the pen colour and width.
    choosePencil();

    // 12. Keyboard focus to the board.
    m_pView->setFocus();
    return true;
}

void CMainFrame::RecalcLayout()
{
    if (!m_pView) return;
    int top = 0;
    int bottom = height();
    if (m_pTopBar->isVisibleTo(this)) {
        const int h = m_pTopBar->sizeHint().height();
        m_pTopBar->setGeometry(0, 0, width(), h);
        top += h;
    }
    if (m_pStatusBar->isVisibleTo(this)) {
        const int h = std::max(CFrameStatusBar::kMinHeight, m_pStatusBar->sizeHint().height());
        m_pStatusBar->setGeometry(0, bottom - h, width(), h);
        bottom -= h;
        m_pProgress1->move(std::max(0, m_pStatusBar->width() - 121 - 121), 3);
        m_pProgress2->move(std::max(0, m_pStatusBar->width() - 220 - 121), 3);
    }
    if (m_pTabStrip->isVisibleTo(this)) {
        m_pTabStrip->setGeometry(0, top, width(), CDBarPage::kHeight);
        top += CDBarPage::kHeight;
    }
    int left = 0;
    if (m_pToolBar->isVisibleTo(this)) {
        const int w = m_pToolBar->sizeHint().width();
        m_pToolBar->setGeometry(0, top, w, bottom - top);
        left = w;
    }
    m_pView->setGeometry(left, top, std::max(0, width() - left), std::max(0, bottom - top));
    // The browsers of web pages cover the view wherever it goes.
    if (m_pWeb) m_pWeb->MoveBrowsers(m_pView->geometry());
    followSketchpad();
}

void CMainFrame::resizeEvent(QResizeEvent*) { RecalcLayout(); }

void CMainFrame::closeEvent(QCloseEvent* event)
{
    // The frame closes only with the control.
    event->ignore();
}

LRESULT CMainFrame::handleMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
        case WM_COMMAND:
            OnCommand(int(wParam & 0xFFFF), int((wParam >> 16) & 0xFFFF));
            return 0;
        case WM_CLOSE:
            return 0;  // closed only with the control
        case WM_TIMER:
            onTimer(UINT(wParam));
            return 0;
        case kMsgNewPageTab:
            onNewPageTab(int(wParam), TakeOwnedString(lParam));
            return 0;
        case kMsgRenameTab:
            onRenameTab(int(wParam), TakeOwnedString(lParam));
            return 0;
        case kMsgTabSelected:
            onTabSelected(int(wParam), lParam != 0);
            return 0;
        case kMsgSelectPage:
            onSelectPage(int(wParam), lParam != 0);
            return 0;
        case kMsgSubPage:
            onSubPage(int(wParam), int(lParam));
            return 0;
        case kMsgCloseTab:
            onCloseTab(int(wParam));
            return 0;
        case kMsgPageAvailable:
            onPageAvailable(int(wParam));
            return 0;
        case kMsgChooseColor:
            // The colour button asks with lParam 1; the engine posts 0 after the
            // eyedropper changed the pen colour, which only needs the buttons repainted.
            if (lParam != 0) {
                onChooseColor(wParam != 0);
            } else {
                syncColorButtons();
            }
            return 0;
        case kMsgDownloadStep:
        case kMsgUploadStep:
        case kMsgFileInfo:
            // The engine's transfer steps arrive with the file transfer; nothing waits for them yet.
        default:
            return 0;
    }
}

bool CMainFrame::FilterKeys(const MSG& msg)
{
    if (msg.message == kMsgSysKeyDown && msg.wParam == WPARAM(VK_F4)) return true;
    if ((msg.message == WM_KEYDOWN || msg.message == kMsgChar) && msg.wParam == WPARAM(VK_RETURN)) {
        QComboBox* address = m_pTopBar ? m_pTopBar->WebBar()->AddressBox() : nullptr;
        // An editable combo keeps the focus itself and hands its keys to its field.
        if (address && msg.target && (msg.target == address || msg.target == address->lineEdit())) {
            openTypedAddress();
            return true;
        }
        // An edit field keeps its Enter; anything else is left to the container.
        return false;
    }
    if (msg.wParam == WPARAM(VK_ESCAPE)) return true;
    return false;
}

void CMainFrame::ShowStatusText(const QString& text, int milliseconds)
{
    m_strStatus = text;
    m_nStatusTime = milliseconds;
    m_pWindow->KillTimer(kTimerClearStatus);
    m_pWindow->KillTimer(kTimerShowStatus);
    m_pWindow->SetTimer(kTimerShowStatus, kStatusDelayMs);
}

void CMainFrame::onTimer(UINT id)
{
    switch (id) {
        case kTimerShowStatus:
            m_pWindow->KillTimer(kTimerShowStatus);
            m_pStatusBar->SetPaneText(0, m_strStatus);
            m_pWindow->SetTimer(kTimerClearStatus, UINT(std::max(0, m_nStatusTime)));
            break;
        case kTimerClearStatus:
            m_pWindow->KillTimer(kTimerClearStatus);
            m_pStatusBar->SetPaneText(0, QString());
            break;
        case kTimerHideProgress:
            m_pWindow->KillTimer(kTimerHideProgress);
            m_pProgress1->hide();
            break;
        default:
            break;
    }
}

void CMainFrame::SetRole(int role)
{
    Core().SetRole(role);
    m_pStatusBar->hide();
    RecalcLayout();
    // The ping that carries the new role goes out with the room connection.
    WhiteboardTabs()->SetRole(role);
    DocumentTabs()->SetRole(role);
    // Only the teacher asks the room for its board.
    if (CImageButton* sync = m_pTopBar->Button(ID_SYNCHRONISE)) sync->setEnabled(role == 0);
    // A guest's web pages follow the teacher's.
    m_pTopBar->WebBar()->setEnabled(role == 0);
    updateWebBar();
    WhiteboardTabs()->update();
}

void CMainFrame::onFullBoard(bool on)
{
    m_bFullBoard = on;
    m_pTopBar->setVisible(!on);
    m_pToolBar->setVisible(!on);
    RecalcLayout();
}

void CMainFrame::showAbout()
{
    const RecordingSettings settings = ReadRecordingSettings(paths::RecordingSettingsFile());
    CAboutBox box(settings.version, this);
    box.exec();
}

}  // namespace slatix
