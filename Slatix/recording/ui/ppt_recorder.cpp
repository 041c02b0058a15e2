/*
 * Holds the slide-show recording's bar and show window from the bar's creation to the show's end.
 * CreateBar builds a hidden bar whose callbacks read m_hShowWindow and call finishFromBar.
 * FindShowWindow fills in that handle and reveals the bar. Either finishFromBar or OnShowEnded
 * then tears everything down and sets pptRecordMode back to 0.
 */
#include "Slatix/recording/ui/ppt_recorder.h"

#include <QApplication>
#include <QWidget>

namespace slatix {

CPptRecorder::CPptRecorder(RecordingContext& context, QWidget* subBar) : m_ctx(context), m_pSubBar(subBar) {}

CPptRecorder::~CPptRecorder()
{
    // The QPointer is null once Qt has already deleted the bar, so only a live bar is deleted
    // here.
    if (m_pBar) delete m_pBar.data();
}

void CPptRecorder::CreateBar()
{
    DeleteBar();
    CPptControlDlg::Owner owner;
    // Both lambdas capture this, so the bar must not outlive the recorder; the destructor deletes
    // any bar still alive.
    owner.showWindow = [this] { return m_hShowWindow; };
    owner.finish = [this] { finishFromBar(); };
    auto* bar = new CPptControlDlg(m_ctx, std::move(owner));
    bar->adjustSize();
    bar->setFixedSize(bar->size());
    m_pBar = bar;
}

void CPptRecorder::DeleteBar()
{
    if (CPptControlDlg* bar = m_pBar.data()) {
        bar->hide();
        bar->deleteLater();
    }
    m_pBar = nullptr;
}

bool CPptRecorder::FindShowWindow()
{
    const QString title = QStringLiteral("幻灯片放映");
    QWidget* found = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || !w->windowTitle().toUpper().contains(title)) continue;
        found = w;
        // Every match comes to the front in turn; the last one stays the show window.
        w->raise();
        m_hShowWindow = HandleOfWidget(w);
        m_showClient = w->rect();
        if (CPptControlDlg* bar = m_pBar.data()) {
            // Example: a show client 1920 pixels wide puts the bar at x 1922, y 50.
            bar->move(m_showClient.width() + 2, 50);
            bar->show();
            bar->raise();
            bar->activateWindow();
        }
    }
    if (!found) return false;
    m_ctx.pptRecordMode = 1;
    return true;
}

void CPptRecorder::finishFromBar()
{
    m_ctx.host->StopSlideShow();
    DeleteBar();
    m_ctx.host->ShowFrameWindow();
    m_ctx.RestoreHostWindows();
    m_hShowWindow = 0;
    m_ctx.pptRecordMode = 0;
}

void CPptRecorder::OnShowEnded()
{
    // A live bar stops its own capture and clears its own flags; with no bar, the capture is
    // stopped here directly.
    if (m_pBar) {
        m_pBar->StopCapture();
    } else if (m_ctx.capture) {
        m_ctx.capture->evcStop(0);
        m_ctx.recordingFlag = 0;
    }
    m_ctx.host->StopSlideShow();
    if (m_pSubBar) m_pSubBar->show();
    m_ctx.RestoreHostWindows();
    DeleteBar();
    m_hShowWindow = 0;
    m_showClient = {};
    m_ctx.pptRecordMode = 0;
}

}  // namespace slatix
