/*
 * Owns the recording front end: it creates the capture control, the region selector and the board
 * and slide-show recorders. It routes keys and view messages to them. A region recording runs from
 * OnRegionCommand, through the selector or directly in full-screen mode, to kMsgRecordStart at the
 * view, which OnViewMessage hands to onRecordStart. The region frame, the hook and the region bar
 * are held through QPointers. removeRegionFrame and deleteRegionBar remove them and do nothing
 * when those pieces are absent.
 */
#include "Slatix/recording/ui/recording_front.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include "Slatix/contract/contract.h"
#include "Slatix/recording/ui/flashing_wnd.h"
#include "Slatix/recording/ui/pause_overlay.h"
#include "Slatix/recording/ui/pointer_hook.h"
#include "Slatix/recording/ui/region_selector.h"
#include "Slatix/recording/ui/screen_record_dlg.h"
#include "platform/settings/paths.h"
#include "platform/win/prompter.h"

namespace slatix {

namespace {
CaptureFactory& TestFactory()
{
    static CaptureFactory factory;
    return factory;
}
}  // namespace

void SetCaptureFactoryForTesting(CaptureFactory factory) { TestFactory() = std::move(factory); }

CRecordingFront::CRecordingFront(IRecordingHost& host, const SubBarControls& subBar)
{
    m_ctx.host = &host;
    m_ctx.settingsFile = paths::RecordingSettingsFile();
    m_ctx.settings = ReadRecordingSettings(m_ctx.settingsFile);
    m_pBar = subBar.bar;
    // A test factory, when set, replaces the real capture factory; a null result leaves
    // m_ctx.capture null.
    m_pCapture = TestFactory() ? TestFactory()(subBar.bar) : CreateLensixCapture(subBar.bar);
    m_ctx.capture = m_pCapture.get();
    m_pSelector = std::make_unique<CRegionSelector>(m_ctx);
    m_ctx.selector = m_pSelector.get();
    m_pBoard = std::make_unique<CBoardRecorder>(m_ctx, subBar);
    m_pPpt = std::make_unique<CPptRecorder>(m_ctx, subBar.bar);
    // The board recorder's show-ended notice is passed to the slide-show recorder, which ends that
    // flow.
    m_pBoard->SetShowEndedHandler([this] { m_pPpt->OnShowEnded(); });
}

CRecordingFront::~CRecordingFront()
{
    // The view goes with the frame: the region frame and the hook go first.
    removeRegionFrame();
    if (m_pRegionBar) delete m_pRegionBar.data();
    m_ctx.DestroyPauseOverlay();
    m_pPpt.reset();
    m_pBoard.reset();
    // The context's pointer is cleared before the capture is destroyed, so nothing reads a
    // dangling pointer.
    m_ctx.capture = nullptr;
    m_pCapture.reset();
}

CLensixctrl1* CRecordingFront::LensixControl(bool create)
{
    // Creation is tried again on demand, and a newly made capture is reported to the board
    // recorder.
    if (!m_pCapture && create) {
        m_pCapture = TestFactory() ? TestFactory()(m_pBar) : CreateLensixCapture(m_pBar);
        m_ctx.capture = m_pCapture.get();
        if (m_pCapture) m_pBoard->OnCaptureCreated();
    }
    return m_pCapture ? m_pCapture->Lensix() : nullptr;
}

bool CRecordingFront::CameraAllowed()
{
    // A pause overlay means a paused recording, which recordingFlag alone misses because pausing
    // sets it to 0.
    if (m_ctx.recordingFlag == 1 || m_ctx.pauseOverlay) {
        GetPrompter().MessageBox(m_ctx.host->DrawingView(), QStringLiteral("停止视频录制方可启动摄像拍照功能!"),
                                 QStringLiteral("提示"), MB_OK);
        return false;
    }
    return true;
}

void CRecordingFront::OnRegionCommand()
{
    QWidget* view = m_ctx.host->DrawingView();
    if (m_ctx.recordingFlag == 1 || m_ctx.pauseOverlay) {
        GetPrompter().MessageBox(view, QStringLiteral("正在录制中，停止后方可进行屏幕录制!"), QStringLiteral("提示"),
                                 MB_OK);
        return;
    }
    if (m_ctx.host->HasCameraPage()) {
        GetPrompter().MessageBox(view, QStringLiteral("请停止摄像拍照功能方能屏幕录制!"), QStringLiteral("提示"),
                                 MB_OK);
        return;
    }
    if (!m_ctx.capture) return;
    // Leftovers of an earlier region recording are cleared before a new one starts.
    removeRegionFrame();
    if (m_pRegionBar) {
        m_pRegionBar->StopCapture();
        deleteRegionBar();
    }
    m_ctx.HideHostWindows();
    const HWND viewHandle = m_ctx.host->DrawingViewHandle();
    const int mode = m_ctx.settings.screenRegion;
    // Mode 2 records the whole primary screen; right and bottom are inclusive, so a 1920×1080
    // screen gives 0, 0, 1919, 1079.
    if (mode == 2) {
        const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
        m_ctx.region = {0, 0, screen.width() - 1, screen.height() - 1};
        PostMessage(viewHandle, kMsgRecordStart, 0, 0);
        return;
    }
    // The picture under the selection is taken once the host's window has gone from the screen.
    QGuiApplication::sync();
    // The mode and view handle are captured by value, and the selector starts 150 ms later.
    QTimer::singleShot(150, this, [this, mode, viewHandle] { m_pSelector->Begin(mode, viewHandle); });
}

bool CRecordingFront::OnViewMessage(UINT msg, WPARAM wParam, LPARAM)
{
    if (msg == kMsgSaveCursor) {
        // The pointer handle is only stored.
        m_lastCursor = wParam;
        return true;
    }
    if (msg != kMsgRecordStart) return false;
    onRecordStart();
    return true;
}

void CRecordingFront::onRecordStart()
{
    const RECT r = m_ctx.region;
    if (r.isEmpty()) {
        // An empty region brings the host windows back and resets the region before the warning.
        m_ctx.RestoreHostWindows();
        m_ctx.region = {};
        GetPrompter().MessageBox(m_ctx.host->DrawingView(), QStringLiteral("选取录制区域为空,请重新指定！"),
                                 QStringLiteral("屏幕录制"), MB_OK | MB_ICONWARNING);
        return;
    }
    removeRegionFrame();
    auto* frame = new CFlashingWnd(r);
    // The hook is installed together with the frame, and removeRegionFrame removes both together.
    InstallMyHook(m_ctx.host->DrawingViewHandle(), kMsgSaveCursor);
    frame->show();
    m_pRegionFrame = frame;

    if (m_pRegionBar) deleteRegionBar();
    CScreenRecordControlDlg::Owner owner;
    owner.removeRegionFrame = [this] { removeRegionFrame(); };
    owner.deleteBar = [this] { deleteRegionBar(); };
    auto* bar = new CScreenRecordControlDlg(m_ctx, std::move(owner));
    // Keys the bar receives come back here: Esc goes to OnEscape and every other key to OnKey.
    bar->m_keys = [this](int vk) { return vk == VK_ESCAPE ? OnEscape() : OnKey(vk); };
    bar->adjustSize();
    bar->setFixedSize(bar->size());
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    // The position depends on the region, the bar's size, the screen size and whether the full
    // screen is recorded.
    bar->move(RegionBarPosition(r, bar->size(), screen, m_ctx.settings.screenRegion == 2));
    bar->show();
    bar->activateWindow();
    bar->SetOpacity(0);
    m_pRegionBar = bar;
}

void CRecordingFront::removeRegionFrame()
{
    if (!m_pRegionFrame) return;
    delete m_pRegionFrame.data();
    m_pRegionFrame = nullptr;
    // The hook is removed only when there is a host to give the view handle.
    if (m_ctx.host) UninstallMyHook(m_ctx.host->DrawingViewHandle());
}

void CRecordingFront::deleteRegionBar()
{
    if (CScreenRecordControlDlg* bar = m_pRegionBar.data()) {
        bar->hide();
        bar->deleteLater();
    }
    m_pRegionBar = nullptr;
}

void CRecordingFront::pressPause(bool region)
{
    // Pausing needs both values at 1 and resuming both at 0; a mixed state, such as flag 0 with
    // view 1 before any recording, ignores the key.
    const bool pausing = m_ctx.recordingFlag == 1 && m_ctx.viewRunning == 1;
    const bool resuming = m_ctx.recordingFlag == 0 && m_ctx.viewRunning == 0;
    if (!pausing && !resuming) return;
    if (region) {
        m_pRegionBar->OnPause();
    } else {
        m_pBoard->OnPause();
    }
}

bool CRecordingFront::OnKey(int virtualKey)
{
    if (virtualKey != VK_SPACE && virtualKey != VK_F9) return false;
    // During slide-show recording, Space and F9 are consumed without pausing or starting anything.
    if (m_ctx.pptRecordMode == 1) return true;
    if (virtualKey == VK_SPACE) {
        // Space goes to the region bar only while a region recording is active and its bar exists;
        // otherwise it goes to the board recorder.
        pressPause(m_ctx.regionActive == 1 && m_pRegionBar);
        return true;
    }
    // F9 starts or stops recording on the region bar when one exists, and on the board recorder
    // otherwise.
    if (m_pRegionBar) {
        m_pRegionBar->OnRecord();
    } else {
        m_pBoard->OnRecord();
    }
    return true;
}

bool CRecordingFront::OnEscape()
{
    // Esc always removes a region frame, and returns false when there is no region bar to stop.
    if (m_pRegionFrame) removeRegionFrame();
    if (!m_pRegionBar) return false;
    m_pRegionBar->StopCapture();
    m_ctx.regionActive = 0;
    m_ctx.RestoreHostWindows();
    m_ctx.DestroyPauseOverlay();
    deleteRegionBar();
    // viewRunning goes back to 1, since an Esc during a pause would otherwise leave it at 0.
    m_ctx.viewRunning = 1;
    return true;
}

}  // namespace slatix
