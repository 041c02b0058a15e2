#include "Slatix/recording/ui/ppt_control_dlg.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>

#include "Slatix/recording/ui/countdown_dlg.h"
#include "platform/core/trace.h"
#include "platform/win/prompter.h"

namespace slatix {

CPptControlDlg::CPptControlDlg(RecordingContext& context, Owner owner) : m_ctx(context), m_owner(std::move(owner))
{
    setObjectName(QStringLiteral("CPptControlDlg"));
    setWindowTitle(QStringLiteral("PPT录制"));
    setStyleSheet(QStringLiteral("CPptControlDlg { background: rgb(40, 40, 40); }"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 4, 8, 4);
    auto button = [this](int id) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::number(id));
        b->setAutoRaise(true);
        b->setIconSize(QSize(32, 32));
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
    // 45 in the template's logical units: a clock about as tall as the buttons.
    clock.setPixelSize(30);
    m_pTime->setFont(clock);
    m_pTime->setStyleSheet(QStringLiteral("color: rgb(0, 255, 0);"));
    row->addWidget(m_pTime);
    m_pFocusHolder = new QWidget(this);
    m_pFocusHolder->setObjectName(QString::number(kFocusId));
    m_pFocusHolder->setFocusPolicy(Qt::StrongFocus);
    m_pFocusHolder->setFixedSize(0, 0);
    connect(m_pRecord, &QToolButton::clicked, this, [this] { OnRecord(); });
    connect(m_pPause, &QToolButton::clicked, this, [this] { OnPause(); });
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, [this] { OnTimer(); });

    SetOpacity(10);
    m_pTime->setText(FormatElapsed(0));
    idleLook();
    m_pPause->setToolTip(QStringLiteral("暂停录制"));
    m_pPause->setIcon(RecordFace(Face::Pause, 32));
    m_pPause->hide();
    adjustSize();
}

void CPptControlDlg::idleLook()
{
    m_pRecord->setIcon(RecordFace(Face::Idle, 32));
    m_pRecord->setToolTip(QStringLiteral("录制"));
}

void CPptControlDlg::OnRecord()
{
    if (!m_ctx.capture) return;
    ICaptureControl& capture = *m_ctx.capture;
    if (m_nRecording != 0) {
        idleLook();
        m_timer.stop();
        capture.evcStop(0);
        m_ctx.recordingFlag = 0;
        m_nRecording = 0;
        m_pPause->setIcon(RecordFace(Face::Pause, 32));
        m_pPause->setToolTip(QStringLiteral("暂停录制"));
        m_pPause->hide();
        m_nRunning = 0;
        if (QWidget* show = WidgetFromHandle(m_owner.showWindow())) {
            show->raise();
            show->activateWindow();
        }
        Trace("Start g_pFrame->m_wndView.m_Office.StopPlayPpt();");
        m_owner.finish();
        Trace("End g_pFrame->m_wndView.m_Office.StopPlayPpt();");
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
    m_pRecord->setIcon(RecordFace(Face::Recording, 32));
    const auto path = AskRecordingPath(this, m_ctx.settings.format, RecordingFolder());
    if (!path) {
        idleLook();
        return;
    }
    CMyTransDlg countdown(this);
    QWidget* show = WidgetFromHandle(m_owner.showWindow());
    if (show && show->isVisible()) {
        countdown.CentreOver(show->frameGeometry());
    } else {
        countdown.CentreOver(frameGeometry());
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
        return;
    }
    m_pPause->show();
    m_pPause->setToolTip(QStringLiteral("暂停录制"));
    m_nRunning = 1;
    m_nRecording = 1;
    capture.evcSetFileFormat(m_ctx.settings.format);
    if (capture.evcStart(*path, m_owner.showWindow(), 0, 0, 0, 0) != 0) {
        // The show goes on and the bar is idle again: the teacher may try once more.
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
    capture.evcRun(0);
    m_ctx.recordingFlag = 1;
    m_pRecord->setToolTip(QStringLiteral("停止录制"));
    // The show keeps the keyboard, so its keys go on working while the bar records.
    if (show) show->activateWindow();
}

void CPptControlDlg::OnPause()
{
    if (m_nRecording == 0 || !m_ctx.capture) return;
    if (m_nRunning != 0) {
        m_ctx.capture->evcPause(0);
        m_pPause->setToolTip(QStringLiteral("继续录制"));
        m_timer.stop();
        m_clock.Pause();
        m_nRunning = 0;
        m_pPause->setIcon(RecordFace(Face::Resume, 32));
        // The recording flag stays 1: the host must not close during the pause.
        return;
    }
    m_ctx.capture->evcResume(0);
    m_pPause->setToolTip(QStringLiteral("暂停录制"));
    m_timer.start(1000);
    m_clock.Resume(1);
    m_nRunning = 1;
    m_pPause->setIcon(RecordFace(Face::Pause, 32));
}

void CPptControlDlg::StopCapture()
{
    m_timer.stop();
    if (m_ctx.capture) m_ctx.capture->evcStop(0);
    m_nRecording = 0;
    m_nRunning = 0;
    m_ctx.recordingFlag = 0;
}

void CPptControlDlg::OnTimer() { m_pTime->setText(m_clock.Text()); }

void CPptControlDlg::keyPressEvent(QKeyEvent* event)
{
    // The bar is the active window once the show is found: the show's keys still
    // belong to the show. Esc must never close the bar as it would a dialog.
    if (QWidget* show = WidgetFromHandle(m_owner.showWindow()); show && show->isVisible()) {
        QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->text());
        QCoreApplication::sendEvent(show, &copy);
        return;
    }
    if (event->key() == Qt::Key_Escape) return;
    CTranslucentDialog::keyPressEvent(event);
}

}  // namespace slatix
