/*
 * Drives the sub bar's whole-board recording as a small state machine over m_nRecording (a
 * recording was started) and m_nRunning (it is not paused). OnRecord either posts a stop, or walks
 * the start sequence: camera check, sound init, output path, countdown, then a posted
 * kMsgRecordingState carrying the path. handleMessage receives that message on the message window
 * and calls startRecording or stopRecording, which make the capture-control calls. OnPause toggles
 * the clock, the elapsed-time timer and the capture through the context. Sound source and noise
 * reduction are stored here and reach the control at once only while m_ctx.recordingFlag is 1.
 */
#include "Slatix/recording/ui/board_recorder.h"

#include <QWidget>

#include "Slatix/contract/contract.h"
#include "Slatix/recording/ui/countdown_dlg.h"
#include "Slatix/recording/ui/param_set_dlg.h"
#include "Slatix/recording/ui/pause_overlay.h"
#include "Slatix/recording/ui/recording_clock.h"
#include "platform/win/prompter.h"

namespace slatix {

CBoardRecorder::CBoardRecorder(RecordingContext& context, SubBarControls controls)
    : m_ctx(context), m_c(std::move(controls))
{
    // Messages posted to Handle() (the elapsed timer, kMsgRecordingState, kMsgPptShowEnded) come
    // back through this window's callback into handleMessage.
    m_pWindow = std::make_unique<MessageWindow>(
        m_c.bar, [this](UINT msg, WPARAM w, LPARAM l) { return handleMessage(msg, w, l); });
    // Each sound-source button is hidden and named by its numeric id. A click stores its source
    // through onSoundSource, so all three buttons set the same field.
    auto radio = [this](int id, const char16_t* text, int source) {
        auto* button = new QRadioButton(QString::fromUtf16(text), m_c.bar);
        button->setObjectName(QString::number(id));
        button->hide();
        connect(button, &QRadioButton::clicked, this, [this, source] { onSoundSource(source); });
        return button;
    };
    m_pSystem = radio(227, u"系统音", kSoundSystem);
    m_pMicrophone = radio(228, u"麦克风", kSoundMicrophone);
    m_pMix = radio(229, u"混音", kSoundMix);
    m_pDeNoise = new QCheckBox(QStringLiteral("降噪"), m_c.bar);
    m_pDeNoise->setObjectName(QStringLiteral("238"));
    m_pDeNoise->hide();
    connect(m_pDeNoise, &QCheckBox::toggled, this, [this](bool on) { onDeNoise(on); });

    connect(m_c.record, &QAbstractButton::clicked, this, [this] { OnRecord(); });
    connect(m_c.pause, &QAbstractButton::clicked, this, [this] { OnPause(); });
    connect(m_c.settings, &QAbstractButton::clicked, this, [this] { OnSettings(); });

    // Settings at start: the frame rate goes to the control once now.
    ApplyFrameRate();
    // setChecked emits no clicked signal, so the stored source is set here by hand. Noise
    // reduction is set the same way, and its box starts unchecked.
    m_pMicrophone->setChecked(true);
    m_nSoundSource = kSoundMicrophone;
    m_pDeNoise->setChecked(false);
    m_nDeNoise = 0;
    m_c.pause->hide();
    m_c.record->setToolTip(QStringLiteral("录制"));
    // Recording stays disabled until a capture control exists; OnCaptureCreated enables it later.
    m_c.record->setEnabled(m_ctx.capture != nullptr);
    m_c.settings->setEnabled(true);
    m_c.time->setEnabled(true);
    m_c.setFace(m_c.record, RecordFace(Face::Idle));
    m_c.setFace(m_c.pause, RecordFace(Face::Pause));
}

CBoardRecorder::~CBoardRecorder() = default;

void CBoardRecorder::ApplyFrameRate()
{
    if (!m_ctx.capture) return;
    // A choice outside 0…3 sends nothing: the control keeps its own default.
    if (const auto duration = FrameDurationFor(m_ctx.settings.fps)) m_ctx.capture->evcSetVideoFps(*duration);
}

void CBoardRecorder::OnCaptureCreated()
{
    // The control did not exist when the constructor applied the frame rate, so the rate is sent
    // now.
    ApplyFrameRate();
    m_c.record->setEnabled(true);
}

void CBoardRecorder::setIdleLook()
{
    m_c.setFace(m_c.record, RecordFace(Face::Idle));
    m_c.record->setToolTip(QStringLiteral("录制"));
    m_c.settings->show();
}

void CBoardRecorder::OnRecord()
{
    // Only a teacher with a capture control can record; otherwise the click does nothing.
    if (!m_ctx.capture || !m_ctx.host->IsTeacher()) return;
    QWidget* parent = m_c.bar->window();
    // A press while recording stops the recording. The stop itself is posted as kMsgRecordingState
    // with lParam 1, and handleMessage runs stopRecording when the message arrives. The bar
    // returns to idle and the view gets the focus at once.
    if (m_nRecording != 0) {
        m_c.setFace(m_c.record, RecordFace(Face::Idle));
        PostMessage(Handle(), kMsgRecordingState, 0, 1);
        m_nRecording = 0;
        m_c.setFace(m_c.pause, RecordFace(Face::Pause));
        m_c.pause->hide();
        m_c.settings->show();
        m_nRunning = 0;
        m_ctx.DestroyPauseOverlay();
        if (QWidget* view = m_ctx.host->DrawingView()) view->setFocus();
        m_ctx.viewRunning = 1;
        return;
    }
    if (m_ctx.host->HasCameraPage()) {
        GetPrompter().MessageBox(parent, QStringLiteral("请停止摄像拍照功能方能录制视频!"), QStringLiteral("提示"),
                                 MB_OK);
        return;
    }
    // Settings stay hidden for the whole start sequence; each early exit below shows them again.
    m_c.settings->hide();
    // If sound initialisation fails (-1), the start is abandoned before any path is asked. The
    // timer and the control are stopped, the time text is cleared and the no-sound message is
    // shown.
    if (m_ctx.capture->evcInitSound(0) == -1) {
        m_c.time->clear();
        m_pWindow->KillTimer(kTimerElapsed);
        m_ctx.capture->evcStop(0);
        m_ctx.recordingFlag = 0;
        m_c.pause->hide();
        ShowNoSoundMessage(parent);
        // Back to idle: the settings button would otherwise stay hidden for good.
        m_c.settings->show();
        return;
    }
    m_ctx.host->SetFullScreenEnabled(false);
    m_c.record->setToolTip(QStringLiteral("停止录制"));
    m_c.setFace(m_c.record, RecordFace(Face::Recording));
    // The file dialog opens in the folder of the previous recording, or in RecordingFolder() the
    // first time.
    const QString folder = m_strLastFolder.isEmpty() ? RecordingFolder() : m_strLastFolder;
    const auto path = AskRecordingPath(parent, m_ctx.settings.format, folder);
    if (!path) {
        setIdleLook();
        // Nothing is recording, so full screen is allowed again.
        m_ctx.host->SetFullScreenEnabled(true);
        return;
    }
    // Either separator may end the folder. For "C:/a/b.mp4" the last one is at index 4, so "C:/a"
    // is kept. A bare file name gives -1 and keeps the old folder.
    const int slash = std::max(path->lastIndexOf(QLatin1Char('/')), path->lastIndexOf(QLatin1Char('\\')));
    if (slash >= 0) m_strLastFolder = path->left(slash);

    // The countdown is modal and is centred on the drawing view when one exists.
    CMyTransDlg countdown(m_c.bar);
    if (QWidget* view = m_ctx.host->DrawingView()) {
        countdown.CentreOver(QRect(view->mapToGlobal(QPoint(0, 0)), view->size()));
    }
    countdown.exec();
    // A cancelled countdown resets the control, full screen, tooltip and recording flag through
    // stopRecording, then returns the bar to idle.
    if (countdown.Cancelled()) {
        stopRecording();
        m_c.pause->hide();
        setIdleLook();
        return;
    }
    m_c.pause->show();
    m_c.pause->setToolTip(QStringLiteral("暂停录制"));
    // Both states are set before the start message is posted, so OnPause responds as soon as the
    // pause button shows.
    m_nRunning = 1;
    m_ctx.host->RepaintBoard();
    m_nRecording = 1;
    // The path travels as an owned string in lParam; handleMessage takes it back with
    // TakeOwnedString.
    PostStringMessage(Handle(), kMsgRecordingState, 0, path->toStdU16String());
}

LRESULT CBoardRecorder::handleMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_TIMER && wParam == kTimerElapsed) {
        showElapsed();
    } else if (msg == kMsgPptShowEnded) {
        if (m_onShowEnded) m_onShowEnded();
    } else if (msg == kMsgRecordingState) {
        // lParam 1 means stop. Any other value is read as the owned path of a start, so a start is
        // never posted with lParam 1.
        if (lParam == 1) {
            stopRecording();
        } else {
            startRecording(QString::fromStdU16String(TakeOwnedString(lParam)));
        }
    }
    return 0;
}

void CBoardRecorder::startRecording(const QString& path)
{
    // The clock and the one-second timer start before evcStart; if the start fails, stopRecording
    // kills the timer again.
    m_clock.Start();
    m_pWindow->SetTimer(kTimerElapsed, 1000);
    ICaptureControl& capture = *m_ctx.capture;
    capture.evcSetFileFormat(m_ctx.settings.format);
    // evcStart captures the drawing view's window. Any non-zero result undoes the start, clears
    // both states and shows the failure message.
    if (capture.evcStart(path, m_ctx.host->DrawingViewHandle(), 0, 0, 0, 0) != 0) {
        stopRecording();
        m_nRecording = 0;
        m_nRunning = 0;
        m_c.pause->hide();
        setIdleLook();
        ShowStartFailedMessage(m_c.bar->window());
        return;
    }
    // The capture runs with the stored sound source and noise reduction only after a successful
    // start. The shared flag then becomes 1, which lets onSoundSource and onDeNoise reach the
    // control directly.
    m_ctx.RunCapture(m_nSoundSource, m_nDeNoise);
    m_ctx.recordingFlag = 1;
    m_ctx.host->SetFullScreenEnabled(false);
    m_c.record->setToolTip(QStringLiteral("停止录制"));
}

void CBoardRecorder::stopRecording()
{
    // stopRecording touches only the control and the shared state; callers reset the buttons and
    // m_nRecording/m_nRunning themselves.
    m_pWindow->KillTimer(kTimerElapsed);
    m_ctx.capture->evcStop(0);
    m_ctx.host->SetFullScreenEnabled(true);
    m_c.record->setToolTip(QStringLiteral("录制"));
    m_ctx.recordingFlag = 0;
}

void CBoardRecorder::OnPause()
{
    if (m_nRecording == 0 || !m_ctx.capture) return;
    // Running to paused: the timer stops so the shown time freezes, and the context pauses the
    // capture with an overlay centred over the drawing view when there is one.
    if (m_nRunning != 0) {
        m_pWindow->KillTimer(kTimerElapsed);
        m_clock.Pause();
        m_nRunning = 0;
        m_c.pause->setToolTip(QStringLiteral("继续录制"));
        m_c.setFace(m_c.pause, RecordFace(Face::Resume));
        QWidget* view = m_ctx.host->DrawingView();
        m_ctx.PauseCapture([view](CControlRecDlg& overlay) {
            if (view) overlay.CentreOver(QRect(view->mapToGlobal(QPoint(0, 0)), view->size()));
        });
        return;
    }
    // Paused to running: the timer restarts with a 500 ms period, the clock resumes and the
    // context resumes the capture.
    m_pWindow->SetTimer(kTimerElapsed, 500);
    m_clock.Resume();
    m_nRunning = 1;
    m_c.pause->setToolTip(QStringLiteral("暂停录制"));
    m_c.setFace(m_c.pause, RecordFace(Face::Pause));
    m_ctx.ResumeCapture();
    if (QWidget* view = m_ctx.host->DrawingView()) view->setFocus();
}

void CBoardRecorder::showElapsed() { m_c.time->setText(m_clock.Text()); }

void CBoardRecorder::OnSettings()
{
    if (!m_ctx.capture) return;
    // On the camera page, the control's own configuration (which 2) is shown instead of the
    // parameter dialog.
    if (m_ctx.host->CurrentPageIsCamera()) {
        m_ctx.capture->evcCaptureAVConfig(2);
        return;
    }
    CParamSetDlg dialog(m_ctx, m_c.bar->window());
    // The frame rate is re-sent only when the dialog, which is given the context, is accepted.
    if (dialog.exec() == QDialog::Accepted) ApplyFrameRate();
}

void CBoardRecorder::onSoundSource(int source)
{
    m_nSoundSource = source;
    // Outside a recording the source is only stored; RunCapture passes it at the next start.
    if (m_ctx.recordingFlag == 1 && m_ctx.capture) m_ctx.capture->evcSetAudioMixMode(source);
}

void CBoardRecorder::onDeNoise(bool on)
{
    m_nDeNoise = on ? 1 : 0;
    if (m_ctx.recordingFlag == 1 && m_ctx.capture) m_ctx.capture->evcSetAudioDeNoiseMode(m_nDeNoise);
}

}  // namespace slatix
