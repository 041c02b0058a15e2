/*
 * Provides the helpers the recording bars share: painted button faces, and the pause and resume
 * sequence that swaps the pause overlay in and out. It also hides and restores the host's
 * top-level windows and offers the save-folder and save-dialog helpers. PauseCapture and
 * ResumeCapture change recordingFlag and viewRunning together, and the front end reads that pair
 * to decide whether a key pauses or resumes.
 */
#include "Slatix/recording/ui/recording_context.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QWidget>

#include "Slatix/recording/ui/pause_overlay.h"
#include "platform/settings/paths.h"
#include "platform/win/prompter.h"

namespace slatix {

QIcon RecordFace(Face face, int edge)
{
    // Each face is painted at run time onto a transparent square whose side is `edge` pixels.
    QPixmap pm(edge, edge);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Example: an edge of 20 gives a margin of 3.6 pixels and a box 12.8 pixels wide.
    const qreal m = edge * 0.18;
    const QRectF box(m, m, edge - 2 * m, edge - 2 * m);
    switch (face) {
        case Face::Idle:
            p.setBrush(QColor(220, 40, 40));
            p.drawEllipse(box);
            break;
        case Face::Recording:
            p.setBrush(QColor(200, 30, 30));
            p.drawRoundedRect(box.adjusted(edge * 0.05, edge * 0.05, -edge * 0.05, -edge * 0.05), 2, 2);
            break;
        case Face::Pause: {
            p.setBrush(QColor(60, 60, 60));
            // Each pause bar takes 32% of the box width, which leaves 36% as the gap between the
            // two bars.
            const qreal bar = box.width() * 0.32;
            p.drawRect(QRectF(box.left(), box.top(), bar, box.height()));
            p.drawRect(QRectF(box.right() - bar, box.top(), bar, box.height()));
            break;
        }
        case Face::Resume: {
            p.setBrush(QColor(30, 150, 60));
            const QPointF tri[3] = {box.topLeft(), QPointF(box.right(), box.center().y()), box.bottomLeft()};
            p.drawPolygon(tri, 3);
            break;
        }
    }
    return QIcon(pm);
}

void RecordingContext::DestroyPauseOverlay()
{
    // The overlay is deleted through deleteLater and the pointer reset, so calling this with no
    // overlay does nothing.
    if (CControlRecDlg* overlay = pauseOverlay.data()) {
        overlay->hide();
        overlay->deleteLater();
    }
    pauseOverlay = nullptr;
}

void RecordingContext::RunCapture(int soundSource, int deNoise)
{
    // Sources outside 1 to 3 leave the mix mode unchanged, and any deNoise value other than 1
    // turns noise reduction off.
    if (soundSource >= kSoundSystem && soundSource <= kSoundMix) capture->evcSetAudioMixMode(soundSource);
    capture->evcSetAudioDeNoiseMode(deNoise == 1 ? 1 : 0);
    capture->evcRun(0);
}

void RecordingContext::PauseCapture(const std::function<void(CControlRecDlg&)>& place)
{
    capture->evcPause(0);
    recordingFlag = 0;
    viewRunning = 0;
    // Any earlier overlay is removed first, so at most one exists; `place` runs before show, so
    // the overlay appears already in position.
    DestroyPauseOverlay();
    auto* overlay = new CControlRecDlg;
    place(*overlay);
    overlay->show();
    overlay->activateWindow();
    overlay->SetOpacity(0);
    pauseOverlay = overlay;
}

void RecordingContext::ResumeCapture()
{
    capture->evcResume(0);
    recordingFlag = 1;
    DestroyPauseOverlay();
    viewRunning = 1;
}

void RecordingContext::HideHostWindows()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || !w->windowTitle().contains(QStringLiteral("Corvela"))) continue;
        // The geometry is stored before the window hides, so RestoreHostWindows can put each
        // window back where it was.
        hiddenHosts.emplace_back(w, w->geometry());
        w->hide();
    }
}

void RecordingContext::RestoreHostWindows()
{
    for (auto& [window, geometry] : hiddenHosts) {
        // A window destroyed in the meantime has a null QPointer and is skipped.
        if (!window) continue;
        window->setGeometry(geometry);
        window->showNormal();
        window->raise();
        window->activateWindow();
    }
    // Clearing the list means a second restore does nothing.
    hiddenHosts.clear();
}

QString RecordingFolder()
{
    const QString program = paths::ProgramFolder();
    const QFileInfo info(program);
    // When the program folder exists and can be written, the video folder is used; otherwise the
    // user's own video folder is.
    const QString folder = info.isDir() && info.isWritable() ? paths::VideoFolder() : paths::UserVideoFolder();
    QDir().mkpath(folder);
    return folder;
}

std::optional<QString> AskRecordingPath(QWidget* parent, int format, const QString& initialFolder)
{
    FileDialogRequest request;
    // Any format value other than 1 gives .wmv.
    const bool mp4 = format == 1;
    request.filter = mp4 ? QStringLiteral("*.mp4|*.mp4||") : QStringLiteral("*.wmv|*.wmv||");
    request.defaultExtension = mp4 ? QStringLiteral(".mp4") : QStringLiteral(".wmv");
    request.title = QStringLiteral("保存录像文件");
    // A folder with its trailing separator: the dialog opens there with no name typed.
    request.initialName = initialFolder + QLatin1Char('/');
    return GetPrompter().SaveFile(parent, request);
}

void ShowNoSoundMessage(QWidget* parent)
{
    GetPrompter().MessageBox(parent, QStringLiteral("请检查你的麦克风或声卡设置!"), QStringLiteral("提示"), MB_OK);
}

void ShowStartFailedMessage(QWidget* parent)
{
    GetPrompter().MessageBox(parent, QStringLiteral("录制无法开始，请检查保存位置是否可写!"), QStringLiteral("提示"),
                             MB_OK);
}

}  // namespace slatix
