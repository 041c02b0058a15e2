#pragma once
// CPptControlDlg: the small translucent bar beside a running slide show with
// its record and pause buttons and the elapsed time. It records the show window
// through the capture control; stopping it also ends the show and brings the
// host back. It is made hidden when the show starts and shown once the show
// window has been found; keys pressed while it is active go to the show.
// UI thread only.

#include <QLabel>
#include <QTimer>
#include <QToolButton>
#include <functional>

#include "Slatix/recording/ui/recording_clock.h"
#include "Slatix/recording/ui/recording_context.h"
#include "Slatix/recording/ui/translucent_dialog.h"

namespace slatix {

class CPptControlDlg : public CTranslucentDialog
{
    Q_OBJECT
public:
    static constexpr int kPauseId = 222;
    static constexpr int kRecordId = 223;
    static constexpr int kTimeId = 224;
    static constexpr int kFocusId = 225;

    struct Owner
    {
        // The show window being recorded (0 when none was found).
        std::function<HWND()> showWindow;
        // After a stop: the show ends, this bar goes, the host comes back.
        std::function<void()> finish;
    };

    CPptControlDlg(RecordingContext& context, Owner owner);

    void OnRecord();
    void OnPause();
    // Stops a recording of this bar and nothing else (the show ended by itself).
    void StopCapture();
    void OnTimer();

    bool IsRecording() const { return m_nRecording != 0; }
    bool IsRunning() const { return m_nRunning != 0; }
    QToolButton* RecordButton() const { return m_pRecord; }
    QToolButton* PauseButton() const { return m_pPause; }
    QString TimeText() const { return m_pTime->text(); }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void idleLook();
    void stopped();

    RecordingContext& m_ctx;
    Owner m_owner;
    QToolButton* m_pRecord;
    QToolButton* m_pPause;
    QLabel* m_pTime;
    QWidget* m_pFocusHolder;
    QTimer m_timer;

    int m_nRecording = 0;
    int m_nRunning = 0;
    ElapsedClock m_clock;
};

}  // namespace slatix
