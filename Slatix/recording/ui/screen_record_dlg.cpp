#include "Slatix/recording/ui/screen_record_dlg.h"

#include <QHBoxLayout>
#include <QKeyEvent>

#include "Slatix/recording/ui/countdown_dlg.h"
#include "Slatix/recording/ui/pause_overlay.h"
#include "Slatix/recording/ui/pointer_hook.h"
#include "Slatix/recording/ui/recording_clock.h"
#include "Slatix/recording/ui/region_geometry.h"
#include "platform/win/prompter.h"

namespace slatix {

CScreenRecordControlDlg::CScreenRecordControlDlg(RecordingContext& context, Owner owner)
    : m_ctx(context), m_owner(std::move(owner))
{
    setObjectName(QStringLiteral("CScreenRecordControlDlg"));
    setStyleSheet(QStringLiteral("CScreenRecordControlDlg { background: rgb(40, 40, 40); }"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 4, 8, 4);
    auto button = [this](int id) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::number(id));
        b->setAutoRaise(true);
        b->setIconSize(QSize(24, 24));
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    m_pRecord = button(kRecordId);
    m_pPause = button(kPauseId);
    row->addWidget(m_pRecord);
    row->addWidget(m_pPause);
    m_pTime = new QLabel(this);
    m_pTime->setObjectName(QString::number(kTimeId));
    QFont clock(QStringLiteral("楷体"));
    clock.setFamilies(
        {QStringLiteral("楷体"), QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Noto Sans CJK SC")});
    clock.setPointSize(20);
    m_pTime->setFont(clock);
    m_pTime->setStyleSheet(QStringLiteral("color: rgb(0, 255, 0);"));
    row->addWidget(m_pTime);
    // Present in the bar but not shown, as its template has them.
    m_pMicrophone = new QRadioButton(QStringLiteral("麦克风"), this);
    m_pMicrophone->setObjectName(QStringLiteral("227"));
    m_pSystem = new QRadioButton(QStringLiteral("系统音"), this);
    m_pSystem->setObjectName(QStringLiteral("228"));
    m_pDeNoise = new QCheckBox(QStringLiteral("降噪"), this);
    m_pDeNoise->setObjectName(QStringLiteral("239"));
    m_pFocusHolder = new QWidget(this);
    m_pFocusHolder->setObjectName(QStringLiteral("1051"));
    m_pFocusHolder->setFocusPolicy(Qt::StrongFocus);
    for (QWidget* hidden : {static_cast<QWidget*>(m_pMicrophone), static_cast<QWidget*>(m_pSystem),
                            static_cast<QWidget*>(m_pDeNoise), m_pFocusHolder}) {
        hidden->hide();
    }
    connect(m_pMicrophone, &QRadioButton::clicked, this, [this] {
        m_nSoundSource = kSoundMicrophone;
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
    connect(m_pRecord, &QToolButton::clicked, this, [this] { OnRecord(); });
    connect(m_pPause, &QToolButton::clicked, this, [this] { OnPause(); });
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, [this] { OnTimer(); });

    m_pTime->setText(FormatElapsed(0));
    m_pPause->hide();
    m_pPause->setIcon(RecordFace(Face::Pause, 24));
    idleLook();
    m_pMicrophone->setChecked(true);
    m_nSoundSource = kSoundMicrophone;
    m_pDeNoise->setChecked(false);
    m_nDeNoise = 0;
    adjustSize();
}

void CScreenRecordControlDlg::idleLook()
{
    m_pRecord->setIcon(RecordFace(Face::Idle, 24));
    m_pRecord->setToolTip(QStringLiteral("录制"));
}

void CScreenRecordControlDlg::OnRecord()
{
    if (!m_ctx.capture) return;
    ICaptureControl& capture = *m_ctx.capture;
    const HWND view = m_ctx.host->DrawingViewHandle();
    if (m_nRecording != 0) {
        m_owner.removeRegionFrame();
        idleLook();
        m_timer.stop();
        capture.evcStop(0);
        m_ctx.recordingFlag = 0;
        m_nRecording = 0;
        m_pPause->setIcon(RecordFace(Face::Pause, 24));
        m_pPause->hide();
        m_nRunning = 0;
        // A bar stopped while paused takes its overlay with it.
        m_ctx.DestroyPauseOverlay();
        m_ctx.viewRunning = 1;
        m_owner.deleteBar();
        m_ctx.host->ShowFrameWindow();
        m_ctx.RestoreHostWindows();
        m_ctx.regionActive = 0;
        return;
    }
    if (m_ctx.host->HasCameraPage()) {
        GetPrompter().MessageBox(this, QStringLiteral("请停止摄像拍照功能方能录制视频!"), QStringLiteral("提示"),
                                 MB_OK);
        return;
    }
    m_pFocusHolder->setFocus();
    if (capture.evcInitSound(0) == -1) {
        m_pTime->clear();
        m_timer.stop();
        capture.evcStop(0);
        m_ctx.recordingFlag = 0;
        m_pPause->hide();
        ShowNoSoundMessage(this);
        return;
    }
    m_pRecord->setToolTip(QStringLiteral("停止录制"));
    m_pRecord->setIcon(RecordFace(Face::Recording, 24));
    const auto path = AskRecordingPath(this, m_ctx.settings.format, RecordingFolder());
    if (!path) {
        idleLook();
        UninstallMyHook(view);
        m_ctx.regionActive = 0;
        return;
    }
    CMyTransDlg countdown(this);
    QWidget* drawingView = m_ctx.host->DrawingView();
    const RECT r = m_ctx.region;
    if (drawingView && drawingView->isVisible() && drawingView->width() > 0) {
        countdown.CentreOver(QRect(drawingView->mapToGlobal(QPoint(0, 0)), drawingView->size()));
    } else {
        countdown.CentreOver(QRect(QPoint(r.left, r.top), QPoint(r.right, r.bottom)));
    }
    countdown.exec();
    m_clock.Start();
    m_timer.start(1000);
    if (countdown.Cancelled()) {
        idleLook();
        capture.evcStop(0);
        m_ctx.recordingFlag = 0;
        m_pPause->hide();
        m_nRunning = 0;
        m_timer.stop();
        m_owner.removeRegionFrame();
        m_owner.deleteBar();
        m_ctx.RestoreHostWindows();
        m_ctx.regionActive = 0;
        return;
    }
    m_pPause->show();
    m_pPause->setToolTip(QStringLiteral("暂停录制"));
    m_nRunning = 1;
    m_nRecording = 1;
    capture.evcSetFileFormat(m_ctx.settings.format);
    if (capture.evcStart(*path, 0, r.left, r.top, r.right - r.left, r.bottom - r.top) != 0) {
        // The region stays chosen: the bar is idle again and may try once more.
        m_timer.stop();
        capture.evcStop(0);
        m_nRecording = 0;
        m_nRunning = 0;
        m_pPause->hide();
        idleLook();
        m_ctx.recordingFlag = 0;
        ShowStartFailedMessage(this);
        return;
    }
    m_ctx.RunCapture(m_nSoundSource, m_nDeNoise);
    m_pRecord->setToolTip(QStringLiteral("停止录制"));
    m_ctx.recordingFlag = 1;
    m_ctx.regionActive = 1;
}

void CScreenRecordControlDlg::OnPause()
{
    if (m_nRecording == 0 || !m_ctx.capture) return;
    if (m_nRunning != 0) {
        m_timer.stop();
        m_clock.Pause();
        m_nRunning = 0;
        m_pPause->setToolTip(QStringLiteral("继续录制"));
        m_pPause->setIcon(RecordFace(Face::Resume, 24));
        const RECT region = m_ctx.region;
        m_ctx.PauseCapture([region](CControlRecDlg& overlay) {
            overlay.adjustSize();
            overlay.move(CentredInRegion(region, overlay.size()));
        });
        return;
    }
    m_timer.start(1000);
    // This bar counts the second of the resume itself as paused too.
    m_clock.Resume(1);
    m_nRunning = 1;
    m_pPause->setToolTip(QStringLiteral("暂停录制"));
    m_pPause->setIcon(RecordFace(Face::Pause, 24));
    m_ctx.ResumeCapture();
}

void CScreenRecordControlDlg::StopCapture()
{
    m_timer.stop();
    if (m_ctx.capture) m_ctx.capture->evcStop(0);
    m_nRecording = 0;
    m_nRunning = 0;
    m_ctx.recordingFlag = 0;
}

void CScreenRecordControlDlg::OnTimer() { m_pTime->setText(m_clock.Text()); }

void CScreenRecordControlDlg::keyPressEvent(QKeyEvent* event)
{
    const int vk = VirtualKeyFromQt(event->key());
    if (m_keys && (vk == VK_SPACE || vk == VK_F9 || vk == VK_ESCAPE) && m_keys(vk)) return;
    // Esc must not close the bar as it would a dialog.
    if (event->key() == Qt::Key_Escape) return;
    CTranslucentDialog::keyPressEvent(event);
}

}  // namespace slatix
