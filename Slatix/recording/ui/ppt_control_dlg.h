#pragma once
// CPptControlDlg: the small translucent bar beside a running slide show with
// its record and pause buttons and the elapsed time. It records the show window
// through the capture control; stopping it also ends the show and brings the
// host back. It is made hidden when the show starts and shown once the show
// window has been found; keys pressed while it is active go to the show.
// UI thread only.

#include <functional>

#include "Slatix/recording/ui/recording_bar.h"

namespace slatix {

class CPptControlDlg : public CRecordingBar
{
    Q_OBJECT
public:
    static constexpr int kPauseId = 222;
    static constexpr int kRecordId = 223;
    static constexpr int kFocusId = 225;

    struct Owner
    {
        // The show window being recorded (0 when none was found).
        std::function<HWND()> showWindow;
        // After a stop: the show ends, this bar goes, the host comes back.
        std::function<void()> finish;
    };

    CPptControlDlg(RecordingContext& context, Owner owner);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void stopRecording() override;
    QRect countdownArea() const override;
    int startCapture(ICaptureControl& capture, const QString& path) override;
    void started(ICaptureControl& capture) override;
    void pauseCapture(ICaptureControl& capture) override;
    void resumeCapture(ICaptureControl& capture) override;

private:
    Owner m_owner;
};

}  // namespace slatix
