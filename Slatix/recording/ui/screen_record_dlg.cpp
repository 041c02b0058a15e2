/*
 * The region recording's bar: CRecordingBar drives record, pause and the countdown, and calls back
 * here to start, pause, resume and stop the capture over the context's region. The Owner callbacks
 * remove the region frame and delete the bar. The shared RecordingContext carries the capture
 * control, the flags and the host. Audio choices live in hidden controls; they reach the capture
 * when it starts, or at once while it runs.
 */
#include "Slatix/recording/ui/screen_record_dlg.h"

#include <QKeyEvent>

#include "Slatix/recording/ui/pause_overlay.h"
#include "Slatix/recording/ui/pointer_hook.h"
#include "Slatix/recording/ui/region_geometry.h"

namespace slatix {

CScreenRecordControlDlg::CScreenRecordControlDlg(RecordingContext& context, Owner owner)
    : CRecordingBar(context, QStringLiteral("CScreenRecordControlDlg"), Buttons{kRecordId, kPauseId, 24},
                    QStringLiteral("1051")),
      m_owner(std::move(owner))
{
    QFont clock = ClockFont();
    clock.setPointSize(20);
    m_pTime->setFont(clock);
    // Present in the bar but not shown, as its template has them.
    m_pMicrophone = new QRadioButton(QStringLiteral("麦克风"), this);
    m_pMicrophone->setObjectName(QStringLiteral("227"));
    m_pSystem = new QRadioButton(QStringLiteral("系统音"), this);
    m_pSystem->setObjectName(QStringLiteral("228"));
    m_pDeNoise = new QCheckBox(QStringLiteral("降噪"), this);
    m_pDeNoise->setObjectName(QStringLiteral("239"));
    for (QWidget* hidden : {static_cast<QWidget*>(m_pMicrophone), static_cast<QWidget*>(m_pSystem),
                            static_cast<QWidget*>(m_pDeNoise), m_pFocusHolder}) {
        hidden->hide();
    }
    connect(m_pMicrophone, &QRadioButton::clicked, this, [this] {
        m_nSoundSource = kSoundMicrophone;
        // The change is sent at once only while recording runs unpaused; otherwise it is kept for
        // started().
        if (m_ctx.recordingFlag == 1) m_ctx.capture->evcSetAudioMixMode(m_nSoundSource);
    });
    connect(m_pSystem, &QRadioButton::clicked, this, [this] {
        m_nSoundSource = kSoundSystem;
        if (m_ctx.recordingFlag == 1) m_ctx.capture->evcSetAudioMixMode(m_nSoundSource);
    });
    connect(m_pDeNoise, &QCheckBox::toggled, this, [this](bool on) {
        m_nDeNoise = on ? 1 : 0;
        if (m_ctx.recordingFlag == 1) m_ctx.capture->evcSetAudioDeNoiseMode(m_nDeNoise);
    });
    // Set from code, these emit no clicked signal, and the already unchecked box emits no toggled
    // one, so the fields are set directly too.
    m_pMicrophone->setChecked(true);
    m_nSoundSource = kSoundMicrophone;
    m_pDeNoise->setChecked(false);
    m_nDeNoise = 0;
    adjustSize();
}

void CScreenRecordControlDlg::stopRecording()
{
    m_owner.removeRegionFrame();
    StopToIdle();
    // A bar stopped while paused takes its overlay with it.
    m_ctx.DestroyPauseOverlay();
    m_ctx.viewRunning = 1;
    // Deletion waits for the event loop, so the remaining lines can still use this bar's context.
    m_owner.deleteBar();
    m_ctx.host->ShowFrameWindow();
    m_ctx.RestoreHostWindows();
    m_ctx.regionActive = 0;
}

QRect CScreenRecordControlDlg::countdownArea() const
{
    QWidget* drawingView = m_ctx.host->DrawingView();
    if (drawingView && drawingView->isVisible() && drawingView->width() > 0) {
        return {drawingView->mapToGlobal(QPoint(0, 0)), drawingView->size()};
    }
    const RECT r = m_ctx.region;
    // QRect built from two points takes the second as inclusive, matching the region's inclusive
    // right and bottom.
    return {QPoint(r.left, r.top), QPoint(r.right, r.bottom)};
}

void CScreenRecordControlDlg::pathRefused()
{
    // Only the hook and the active flag are undone; the bar and the frame stay.
    UninstallMyHook(m_ctx.host->DrawingViewHandle());
    m_ctx.regionActive = 0;
}

void CScreenRecordControlDlg::countdownCancelled()
{
    m_owner.removeRegionFrame();
    m_owner.deleteBar();
    m_ctx.RestoreHostWindows();
    m_ctx.regionActive = 0;
}

int CScreenRecordControlDlg::startCapture(ICaptureControl& capture, const QString& path)
{
    const RECT r = m_ctx.region;
    // The size passed is right − left by bottom − top: region {100,100,739,579} starts at
    // (100,100) with 639 × 479.
    return capture.evcStart(path, 0, r.left, r.top, r.right - r.left, r.bottom - r.top);
}

void CScreenRecordControlDlg::started(ICaptureControl& /*capture*/)
{
    m_ctx.RunCapture(m_nSoundSource, m_nDeNoise);
    m_ctx.recordingFlag = 1;
    m_ctx.regionActive = 1;
}

void CScreenRecordControlDlg::pauseCapture(ICaptureControl& /*capture*/)
{
    // The region is copied into the callback, so the overlay's placement does not depend on this
    // bar.
    const RECT region = m_ctx.region;
    m_ctx.PauseCapture([region](CControlRecDlg& overlay) {
        overlay.adjustSize();
        overlay.move(CentredInRegion(region, overlay.size()));
    });
}

void CScreenRecordControlDlg::resumeCapture(ICaptureControl& /*capture*/) { m_ctx.ResumeCapture(); }

void CScreenRecordControlDlg::keyPressEvent(QKeyEvent* event)
{
    const int vk = VirtualKeyFromQt(event->key());
    // A key the front end does not handle falls through; Esc is then still swallowed, and only
    // other keys reach the base bar.
    if (m_keys && (vk == VK_SPACE || vk == VK_F9 || vk == VK_ESCAPE) && m_keys(vk)) return;
    // Esc must not close the bar as it would a dialog.
    if (event->key() == Qt::Key_Escape) return;
    CRecordingBar::keyPressEvent(event);
}

}  // namespace slatix
