#include "Slatix/recording/ui/ppt_control_dlg.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include "platform/core/trace.h"

namespace slatix {

CPptControlDlg::CPptControlDlg(RecordingContext& context, Owner owner)
    : CRecordingBar(context, QStringLiteral("CPptControlDlg"), Buttons{kRecordId, kPauseId, 32},
                    QString::number(kFocusId)),
      m_owner(std::move(owner))
{
    setWindowTitle(QStringLiteral("PPT录制"));
    QFont clock = ClockFont();
    // 45 in the template's logical units: a clock about as tall as the buttons.
    clock.setPixelSize(30);
    m_pTime->setFont(clock);
    m_pFocusHolder->setFixedSize(0, 0);
    SetOpacity(10);
    m_pPause->setToolTip(QStringLiteral("暂停录制"));
    adjustSize();
}

void CPptControlDlg::stopRecording()
{
    StopToIdle();
    if (QWidget* show = WidgetFromHandle(m_owner.showWindow())) {
        show->raise();
        show->activateWindow();
    }
    Trace("Start g_pFrame->m_wndView.m_Office.StopPlayPpt();");
    m_owner.finish();
    Trace("End g_pFrame->m_wndView.m_Office.StopPlayPpt();");
}

QRect CPptControlDlg::countdownArea() const
{
    QWidget* show = WidgetFromHandle(m_owner.showWindow());
    return show && show->isVisible() ? show->frameGeometry() : frameGeometry();
}

int CPptControlDlg::startCapture(ICaptureControl& capture, const QString& path)
{
    return capture.evcStart(path, m_owner.showWindow(), 0, 0, 0, 0);
}

void CPptControlDlg::started(ICaptureControl& capture)
{
    capture.evcRun(0);
    m_ctx.recordingFlag = 1;
    // The show keeps the keyboard, so its keys go on working while the bar records.
    if (QWidget* show = WidgetFromHandle(m_owner.showWindow())) show->activateWindow();
}

void CPptControlDlg::pauseCapture(ICaptureControl& capture)
{
    capture.evcPause(0);
    // The recording flag stays 1: the host must not close during the pause.
}

void CPptControlDlg::resumeCapture(ICaptureControl& capture) { capture.evcResume(0); }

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
    CRecordingBar::keyPressEvent(event);
}

}  // namespace slatix
