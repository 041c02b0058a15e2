// Pictures from outside the board: the screen-capture tool (command 32801) and
// the camera page with its snapshot window (command 32880), both inserting their
// pictures on the board.

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThread>

#include "Slatix/documents/wb_office.h"
#include "Slatix/engine/core/electronic_pen_core.h"
#include "Slatix/engine/view/main_view.h"
#include "Slatix/frame/frame_ids.h"
#include "Slatix/frame/main_frame.h"
#include "Slatix/frame/tab_bars.h"
#include "Slatix/frame/top_bar.h"
#include "Slatix/recording/ui/capture_image_dlg.h"
#include "Slatix/recording/ui/catch_screen_dlg.h"
#include "Slatix/recording/ui/lensix_ctrl1.h"
#include "Slatix/recording/ui/recording_front.h"
#include "Slatix/recording/ui/snapshot_name.h"
#include "platform/core/trace.h"
#include "platform/settings/paths.h"
#include "platform/win/prompter.h"

namespace slatix {

namespace {

constexpr int kSnapshotWaitMs = 500;
// The engine's mode while a picture goes in: it takes no tool input meanwhile.
constexpr int kModePictureInsert = kModeSketchpad;
constexpr int kBitmapHeaderSize = 54;

QString Text(const char16_t* s) { return QString::fromUtf16(s); }

// True when files can be made in the folder (creating it when missing).
bool WritableFolder(const QString& folder)
{
    if (!QDir().mkpath(folder)) return false;
    const QFileInfo info(folder);
    return info.isDir() && info.isWritable();
}

// Whether the snapshot file is all there: the size its header declares.
bool BitmapComplete(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() < kBitmapHeaderSize) return false;
    const QByteArray head = file.read(6);
    if (head.size() < 6 || head[0] != 'B' || head[1] != 'M') return false;
    const auto byte = [&](int i) { return std::uint32_t(std::uint8_t(head[i])); };
    const std::uint32_t declared = byte(2) | byte(3) << 8 | byte(4) << 16 | byte(5) << 24;
    return std::uint64_t(file.size()) >= declared;
}

// base + ext in the folder, or base_2 + ext, base_3 + ext … when taken: a picture
// on the board keeps the file it was made from (uploads read it later), so a
// second capture within the same second must not write over it.
QString FreeFileName(const QString& folder, const QString& base, const QString& ext)
{
    QString path = QDir(folder).filePath(base + ext);
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = QDir(folder).filePath(QStringLiteral("%1_%2%3").arg(base).arg(n).arg(ext));
    return path;
}

}  // namespace

QString CMainFrame::CapturePictureFolder()
{
    const QString beside = paths::CapturePictureFolder();
    if (WritableFolder(beside)) return beside;
    // An installed program's folder is not the user's to write: the same name
    // under the user's data folder.
    const QString own = QDir(paths::DataRoot()).filePath(QStringLiteral("capturepicture"));
    QDir().mkpath(own);
    return own;
}

void CMainFrame::setupCapture() { m_pOffice = std::make_unique<CWBOffice>(); }

CLensixctrl1* CMainFrame::CameraControl(bool create)
{
    // One capture control per board: the one the sub tool bar records with.
    CLensixctrl1* control = m_pRecording->LensixControl(create);
    if (!control && create) Trace("CMainFrame: the capture control cannot be created");
    return control;
}

void CMainFrame::onScreenCapture()
{
    CElectronicPenCore& core = Core();
    if (!core.HasPages() || !core.IsTeacher()) return;
    // Frozen before the tool shows, so the tool is never in its own picture.
    QImage screen = CCatchScreenDlg::GrabScreen();
    if (screen.isNull()) {
        GetPrompter().MessageBox(this, QStringLiteral("无法获取屏幕图像，屏幕捕捉不能使用（Wayland 桌面暂不支持）。"),
                                 QStringLiteral("Slatix"), MB_OK | MB_ICONWARNING);
        return;
    }
    CCatchScreenDlg dialog(std::move(screen), this);
    m_pCatchScreen = &dialog;
    const int result = dialog.exec();
    m_pCatchScreen = nullptr;
    if (result != QDialog::Accepted) return;

    const QString path =
        FreeFileName(m_pOffice->GetWorkFolder(),
                     QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss")), QStringLiteral(".gif"));
    if (!m_pOffice->SavePictureGif(nullptr, path)) return;

    const int mode = core.Mode();
    const bool ink = core.InkEnabled();
    core.SetMode(kModePictureInsert);
    core.SetInkEnabled(false);
    core.AddImage(0, path, false, true, true, false);
    core.SetMode(mode);
    core.SetInkEnabled(ink);
}

void CMainFrame::onCamera()
{
    if (RecordingFlag() == 1) {
        GetPrompter().MessageBox(this, QStringLiteral("停止视频录制方可启动摄像拍照功能!"), QStringLiteral("提示"),
                                 MB_OK);
        return;
    }
    // An open camera page is selected again: a second page would be one without
    // a tab, and a second start would stop the running preview.
    if (hasCameraTab()) {
        onTabSelected(WhiteboardTabs()->FindText(Text(kCameraTab)), true);
        return;
    }
    CElectronicPenCore& core = Core();
    if (core.IsTeacher()) {
        if (core.MaxPageId() >= kMaxPagesCommand) {
            GetPrompter().MessageBox(nullptr, QStringLiteral("超出支持的最大页数！"), QStringLiteral("Slatix"),
                                     MB_OK | MB_ICONWARNING);
            return;
        }
        if (core.PageCount() >= kMaxDocumentPages) {
            GetPrompter().MessageBox(nullptr, QStringLiteral("超出支持的最大文档页数！"), QStringLiteral("Slatix"),
                                     MB_OK | MB_ICONWARNING);
            return;
        }
    }
    CLensixctrl1* camera = CameraControl(true);
    if (!camera) {
        GetPrompter().MessageBox(this, QStringLiteral("没有检测到摄像头,请正确安装设置后使用此拍照功能!"),
                                 QStringLiteral("摄像头检测"), MB_OK | MB_ICONINFORMATION);
        return;
    }
    // The page's tab is the frame's own: the new-tab message finds it there and
    // adds nothing, and the posted page selection lands on it.
    if (core.IsTeacher() && core.NewPage(0, kCameraTab, kPageCamera, false, true)) {
        WhiteboardTabs()->AddTab(Text(kCameraTab), core.MaxPageId());
    }
    if (camera->evcStartCaptureVideo(QString(), m_pView->Handle()) == 0) {
        showSnapshotDialog();
    } else {
        closeSnapshotDialog();
    }
}

void CMainFrame::showSnapshotDialog()
{
    closeSnapshotDialog();
    auto* dialog = new CCaptureImageDlg(this);
    connect(dialog, &CCaptureImageDlg::snapshotRequested, this, [this] { onSnapshot(); });
    m_pCaptureImage = dialog;
    // The camera page has no scroll range: its client area is the view's whole
    // inside, even while a scroll bar of the page before is still on its way out.
    const QRect client = m_pView->contentsRect();
    const QPoint at = m_pView->mapToGlobal(client.topLeft() + QPoint(client.width() - dialog->width() - 2, 50));
    dialog->move(at);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

void CMainFrame::closeSnapshotDialog()
{
    // Later: the request may come from the dialog's own button.
    if (m_pCaptureImage) m_pCaptureImage->deleteLater();
    m_pCaptureImage = nullptr;
}

void CMainFrame::onCameraPageShown(bool shown)
{
    if (shown == m_bCameraPageShown) {
        if (shown && !m_pCaptureImage) showSnapshotDialog();
        return;
    }
    m_bCameraPageShown = shown;
    CLensixctrl1* camera = CameraControl(false);
    if (shown) {
        if (camera) camera->evcCaptureVideoResume();
        showSnapshotDialog();
    } else {
        if (camera) camera->evcCaptureVideoPause();
        closeSnapshotDialog();
    }
}

void CMainFrame::onCameraTabClosed()
{
    // A paused preview left behind would make the next camera command stop it
    // instead of starting it.
    if (CLensixctrl1* camera = CameraControl(false)) camera->evcCloseVideoCapture();
    closeSnapshotDialog();
    m_bCameraPageShown = false;
}

QString CMainFrame::onSnapshot()
{
    CLensixctrl1* camera = CameraControl(false);
    if (!camera) return {};
    // The random digit keeps snapshots of one second apart; when it does not, the
    // other digits are tried before a counter is added.
    const QString folder = CapturePictureFolder();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const int first = int(QRandomGenerator::global()->bounded(10));
    QString path;
    for (int i = 0; i < 10 && (path.isEmpty() || QFileInfo::exists(path)); ++i) {
        path = QDir(folder).filePath(SnapshotFileName(now, (first + i) % 10));
    }
    if (QFileInfo::exists(path)) {
        path = FreeFileName(folder, QFileInfo(path).completeBaseName(), QStringLiteral(".bmp"));
    }
    camera->evcCaptureImageSaveBitMap(path);
    // The control writes the file from its next frame; it is used once complete,
    // or after the wait as it is (the picture shows what it can).
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < kSnapshotWaitMs && !BitmapComplete(path)) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
        QThread::msleep(5);
    }

    CElectronicPenCore& core = Core();
    if (core.IsTeacher()) {
        if (core.MaxPageId() >= kMaxPagesCommand) {
            GetPrompter().MessageBox(nullptr, QStringLiteral("超出支持的最大页数！"), QStringLiteral("Slatix"),
                                     MB_OK | MB_ICONWARNING);
        } else if (core.PageCount() < kMaxDocumentPages) {
            core.NewPage(0, kPhotoName, kPageWhiteboard, false, true);
        } else {
            GetPrompter().MessageBox(nullptr, QStringLiteral("超出支持的最大文档页数！"), QStringLiteral("Slatix"),
                                     MB_OK | MB_ICONWARNING);
        }
    }
    core.AddImage(0, path, false, true, true, false);
    return path;
}

}  // namespace slatix
