// The frame's "PPT录制": a presentation played as a slide show in a window of
// its own, with the PPT recording bar beside it, while the host program is out of sight.

#include <QTimer>

#include "Slatix/engine/core/electronic_pen_core.h"
#include "Slatix/engine/view/main_view.h"
#include "Slatix/frame/drawing_tool_bar.h"
#include "Slatix/frame/main_frame.h"
#include "Slatix/recording/ui/pause_overlay.h"
#include "Slatix/recording/ui/recording_front.h"
#include "platform/win/prompter.h"

namespace slatix {

namespace {
int& ShowSearchDelay()
{
    // The show window needs a moment to come up before it is looked for.
    static int ms = 3000;
    return ms;
}
}  // namespace

void CMainFrame::SetShowSearchDelayForTesting(int ms) { ShowSearchDelay() = ms; }

void CMainFrame::onPptRecord()
{
    RecordingContext& ctx = m_pRecording->Context();
    if (hasCameraTab()) {
        GetPrompter().MessageBox(this, QStringLiteral("请停止摄像拍照功能方能录制PPT视频!"), QStringLiteral("提示"),
                                 MB_OK);
        return;
    }
    if (ctx.recordingFlag == 1 || ctx.pauseOverlay || ctx.pptRecordMode == 1 || m_pOffice->SlideShow()) {
        GetPrompter().MessageBox(m_pView, QStringLiteral("正在录制中，停止后方可打开PPT进行录制!"),
                                 QStringLiteral("提示"), MB_OK);
        return;
    }
    QRect showRect = m_pView->geometry();
    if (m_pToolBar->isVisibleTo(this)) showRect.setLeft(m_pToolBar->geometry().right() + 1);

    FileDialogRequest request;
    // PDF too: a lesson's slides often come as a PDF, and the show plays it directly.
    request.filter =
        QStringLiteral("PowerPoint file(*.ppt,*.pptx,*.pot;*.pps)|*.ppt;*.pptx;*.pot;*.pps|PDF(*.pdf)|*.pdf||");
    request.title = QStringLiteral("打开PPT文档播放");
    const std::optional<QString> path = GetPrompter().OpenFile(this, request);
    if (!path) return;
    m_strPptPath = *path;
    m_pptShowRect = showRect;
    // A PDF plays as it is; an Office file is converted first, while the window goes on.
    if (CWBOffice::GetFileType(m_strPptPath, QString(), true) == kDocPdf) {
        startPptShow();
        return;
    }
    if (!m_pOffice->StartOpenDocument(m_strPptPath, [this](int result) { onPptOpened(result); })) {
        GetPrompter().MessageBox(this, QStringLiteral("正在打开文档，请稍候再试！"), QStringLiteral("提示"), MB_OK);
    }
}

void CMainFrame::onPptOpened(int result)
{
    if (result == kOfficeNoProgram) {
        GetPrompter().MessageBox(this,
                                 QStringLiteral("请先安装 %1 软件！").arg(CWBOffice::ApplicationName(kDocPowerPoint)),
                                 QStringLiteral("Slatix"), MB_OK);
        return;
    }
    if (result != kOfficeOk) {
        showPptUnreadable();
        return;
    }
    if (Core().MaxPageId() > kMaxPageId) {
        GetPrompter().MessageBox(this, QStringLiteral("已经超出了最大页码"), QStringLiteral("Slatix"), MB_OK);
        return;
    }
    m_pOffice->CloseDocuments(kDocPowerPoint);
    startPptShow();
}

void CMainFrame::showPptUnreadable()
{
    GetPrompter().MessageBox(this, QStringLiteral("无法打开这个演示文稿！"), QStringLiteral("提示"), MB_OK);
}

void CMainFrame::startPptShow()
{
    RecordingContext& ctx = m_pRecording->Context();
    ctx.HideHostWindows();
    CPptRecorder& ppt = m_pRecording->Ppt();
    ppt.CreateBar();
    const int result = m_pOffice->StartPlayPpt(m_strPptPath, m_pptShowRect, m_pRecording->BoardRecorder()->Handle());
    if (result == -1) {
        // The end-of-show notice is on its way and brings the host back.
        ppt.DeleteBar();
        return;
    }
    if (result != 0) {
        ppt.DeleteBar();
        ctx.RestoreHostWindows();
        if (result == kOfficeNoProgram) {
            GetPrompter().MessageBox(
                this, QStringLiteral("请先安装 %1 软件！").arg(CWBOffice::ApplicationName(kDocPowerPoint)),
                QStringLiteral("Slatix"), MB_OK);
        } else {
            showPptUnreadable();
        }
        return;
    }
    QTimer::singleShot(ShowSearchDelay(), this, [this] {
        if (m_pOffice->SlideShow()) m_pRecording->Ppt().FindShowWindow();
    });
}

}  // namespace slatix
