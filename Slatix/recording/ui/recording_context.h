#pragma once
// What the recording bars share: the whiteboard-wide recording state, what
// they ask of the frame (IRecordingHost), the button faces, the save dialog
// and hiding and bringing back the host program's window. UI thread only.

#include <QIcon>
#include <QPointer>
#include <QRect>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "Slatix/recording/ui/capture_control.h"
#include "lib/core/wintypes.h"
#include "platform/settings/settings.h"

class QWidget;

namespace slatix {

class CControlRecDlg;
class CRegionSelector;

// What the recording front end needs from the frame it sits in.
class IRecordingHost
{
public:
    virtual ~IRecordingHost() = default;
    virtual bool IsTeacher() const = 0;
    // A page titled "拍 照" is open / is the current page.
    virtual bool HasCameraPage() const = 0;
    virtual bool CurrentPageIsCamera() const = 0;
    virtual QWidget* DrawingView() const = 0;
    virtual HWND DrawingViewHandle() const = 0;
    // The control's m_bEnableFullScreen and the main tool bar's full-screen buttons.
    virtual void SetFullScreenEnabled(bool enable) = 0;
    virtual void RepaintBoard() = 0;
    virtual void ShowFrameWindow() = 0;
    // Ends a running slide show (StopPlayPpt); nothing when none runs.
    virtual void StopSlideShow() {}
};

enum class Face { Idle, Recording, Pause, Resume };
QIcon RecordFace(Face face, int edge = 20);

// Sound sources of the bars.
constexpr int kSoundSystem = 1;
constexpr int kSoundMicrophone = 2;
constexpr int kSoundMix = 3;

struct RecordingContext
{
    IRecordingHost* host = nullptr;
    ICaptureControl* capture = nullptr;   // null when the control could not be created
    CRegionSelector* selector = nullptr;  // the selection window, for the fixed-region dialog
    // 1 while a recording runs and is not paused (GetIsRecordStatus).
    int recordingFlag = 0;
    RecordingSettings settings;
    QString settingsFile;
    // The chosen region, right and bottom inclusive.
    RECT region{};
    int regionActive = 0;
    QPointer<CControlRecDlg> pauseOverlay;
    // The view's running flag: 1 unless a recording is paused.
    int viewRunning = 1;
    int pptRecordMode = 0;
    // Top-level windows of the host program put away during a region recording,
    // with where they were.
    std::vector<std::pair<QPointer<QWidget>, QRect>> hiddenHosts;

    void DestroyPauseOverlay();
    // After a successful evcStart: the sound source, the noise reduction and the run, in that order.
    void RunCapture(int soundSource, int deNoise);
    // Pauses the capture, clears both running flags and shows a new pause
    // overlay where `place` puts it.
    void PauseCapture(const std::function<void(CControlRecDlg&)>& place);
    // Resumes the capture, sets the flags again and takes the overlay away.
    void ResumeCapture();
    // Every top-level window titled with "Corvela" goes out of sight (and out of the recording).
    void HideHostWindows();
    // Brings them back where they were, in front.
    void RestoreHostWindows();
};

// The "video" folder beside the program, or the user's own video folder when
// the program folder cannot be written. Created on the way.
QString RecordingFolder();
// The save dialog of a recording in the format chosen (0 .wmv, 1 .mp4).
std::optional<QString> AskRecordingPath(QWidget* parent, int format, const QString& initialFolder);
// The message for a missing or silent sound input.
void ShowNoSoundMessage(QWidget* parent);
// The message for a recording the capture control could not start (a folder
// that cannot be written, a display it cannot read): the bar goes back to idle
// rather than show a recording that records nothing.
void ShowStartFailedMessage(QWidget* parent);

}  // namespace slatix
