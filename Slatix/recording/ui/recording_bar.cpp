/*
 * Implements the record and pause logic the recording bars share. OnRecord runs a fixed sequence:
 * the camera check, sound setup, the save path, the countdown, then the subclass's startCapture
 * and started. At each point where that sequence can fail, it puts the buttons, timer and flags
 * back to idle. OnPause toggles between pausing and resuming through the subclass hooks, while a
 * one-second timer refreshes the clock text from ElapsedClock. m_nRecording and m_nRunning hold
 * the bar's own state, and recordingFlag carries the state to the rest of the whiteboard.
 */
#include "Slatix/recording/ui/recording_bar.h"

#include <QHBoxLayout>

#include "Slatix/recording/ui/countdown_dlg.h"
#include "platform/win/prompter.h"

namespace slatix {

CRecordingBar::CRecordingBar(RecordingContext& context, const QString& name, Buttons buttons,
                             const QString& focusHolderName)
    : m_ctx(context), m_nIconEdge(buttons.iconEdge)
{
    setObjectName(name);
    // A type selector names the class as the style sheet sees it: with its
    // namespace, "::" written "--". Without it the rule matches nothing and the
    // bar shows the light window colour behind its green clock.
    setStyleSheet(QStringLiteral("slatix--CRecordingBar { background: rgb(40, 40, 40); }"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 4, 8, 4);
    // Every button gets the same icon size and takes no focus, so clicking one leaves keyboard
    // focus where it was.
    auto button = [this](int id) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::number(id));
        b->setAutoRaise(true);
        b->setIconSize(QSize(m_nIconEdge, m_nIconEdge));
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    m_pRecord = button(buttons.recordId);
    m_pPause = button(buttons.pauseId);
    row->addWidget(m_pRecord);
    row->addWidget(m_pPause);
    m_pTime = new QLabel(this);
    m_pTime->setObjectName(QString::number(kTimeId));
    m_pTime->setStyleSheet(QStringLiteral("color: rgb(0, 255, 0);"));
    row->addWidget(m_pTime);
    m_pFocusHolder = new QWidget(this);
    m_pFocusHolder->setObjectName(focusHolderName);
    // The focus holder is the only child here that accepts focus; OnRecord gives it focus before
    // opening its dialogs.
    m_pFocusHolder->setFocusPolicy(Qt::StrongFocus);
    connect(m_pRecord, &QToolButton::clicked, this, [this] { OnRecord(); });
    connect(m_pPause, &QToolButton::clicked, this, [this] { OnPause(); });
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, [this] { OnTimer(); });

    m_pTime->setText(FormatElapsed(0));
    // The pause button appears only once a recording has started; it gets its pause face now so
    // that it is ready then.
    m_pPause->hide();
    m_pPause->setIcon(RecordFace(Face::Pause, m_nIconEdge));
    idleLook();
}

QFont CRecordingBar::ClockFont()
{
    QFont clock(QStringLiteral("楷体"));
    clock.setFamilies(
        {QStringLiteral("楷体"), QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Noto Sans CJK SC")});
    return clock;
}

void CRecordingBar::idleLook()
{
    m_pRecord->setIcon(RecordFace(Face::Idle, m_nIconEdge));
    m_pRecord->setToolTip(QStringLiteral("录制"));
}

void CRecordingBar::StopToIdle()
{
    idleLook();
    m_timer.stop();
    m_ctx.capture->evcStop(0);
    m_ctx.recordingFlag = 0;
    m_nRecording = 0;
    m_pPause->setIcon(RecordFace(Face::Pause, m_nIconEdge));
    m_pPause->setToolTip(QStringLiteral("暂停录制"));
    m_pPause->hide();
    m_nRunning = 0;
}

void CRecordingBar::OnRecord()
{
    if (!m_ctx.capture) return;
    ICaptureControl& capture = *m_ctx.capture;
    if (m_nRecording != 0) {
        stopRecording();
        return;
    }
    if (m_ctx.host->HasCameraPage()) {
        GetPrompter().MessageBox(this, QStringLiteral("请停止摄像拍照功能方能录制视频!"), QStringLiteral("提示"),
                                 MB_OK);
        return;
    }
    m_pFocusHolder->setFocus();
    // A return of -1 means there is no usable sound input: the clock text is cleared and the
    // capture and flags are reset before the message.
    if (capture.evcInitSound(0) == -1) {
        m_pTime->clear();
        m_timer.stop();
        capture.evcStop(0);
        m_ctx.recordingFlag = 0;
        m_pPause->hide();
        ShowNoSoundMessage(this);
        return;
    }
    // The record face changes before the save dialog opens, and idleLook undoes it if the dialog
    // is cancelled.
    m_pRecord->setToolTip(QStringLiteral("停止录制"));
    m_pRecord->setIcon(RecordFace(Face::Recording, m_nIconEdge));
    const auto path = AskRecordingPath(this, m_ctx.settings.format, RecordingFolder());
    if (!path) {
        idleLook();
        pathRefused();
        return;
    }
    // The countdown runs modally, and exec returns once it finishes or is cancelled.
    CMyTransDlg countdown(this);
    countdown.CentreOver(countdownArea());
    countdown.exec();
    // The clock and timer start before cancellation is checked, so the cancel branch has to stop
    // the timer again.
    m_clock.Start();
    m_timer.start(1000);
    if (countdown.Cancelled()) {
        idleLook();
        capture.evcStop(0);
        m_ctx.recordingFlag = 0;
        m_pPause->hide();
        m_nRunning = 0;
        m_timer.stop();
        countdownCancelled();
        return;
    }
    // The running and recording flags are set before startCapture, and the failure branch below
    // clears them again.
    m_pPause->show();
    m_pPause->setToolTip(QStringLiteral("暂停录制"));
    m_nRunning = 1;
    m_nRecording = 1;
    // The format set here is the same settings value the save dialog used to pick the file
    // extension.
    capture.evcSetFileFormat(m_ctx.settings.format);
    if (startCapture(capture, *path) != 0) {
        // The bar is idle again and may try once more; what it records stays as it was.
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
    m_pRecord->setToolTip(QStringLiteral("停止录制"));
    started(capture);
}

void CRecordingBar::OnPause()
{
    if (m_nRecording == 0 || !m_ctx.capture) return;
    if (m_nRunning != 0) {
        m_timer.stop();
        m_clock.Pause();
        m_nRunning = 0;
        m_pPause->setToolTip(QStringLiteral("继续录制"));
        m_pPause->setIcon(RecordFace(Face::Resume, m_nIconEdge));
        pauseCapture(*m_ctx.capture);
        return;
    }
    // Example: paused at second 100 and resumed at second 110, the paused total grows by 10 + 1 =
    // 11.
    m_timer.start(1000);
    // The second of the resume itself counts as paused too.
    m_clock.Resume(1);
    m_nRunning = 1;
    m_pPause->setToolTip(QStringLiteral("暂停录制"));
    m_pPause->setIcon(RecordFace(Face::Pause, m_nIconEdge));
    resumeCapture(*m_ctx.capture);
}

void CRecordingBar::StopCapture()
{
    // Leaves the button faces and the clock text as they were; only the timer, the capture and the
    // flags are reset.
    m_timer.stop();
    if (m_ctx.capture) m_ctx.capture->evcStop(0);
    m_nRecording = 0;
    m_nRunning = 0;
    m_ctx.recordingFlag = 0;
}

// Text reads the wall clock, so a late tick still shows the correct elapsed time.
void CRecordingBar::OnTimer() { m_pTime->setText(m_clock.Text()); }

}  // namespace slatix
