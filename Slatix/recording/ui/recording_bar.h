#pragma once
// CRecordingBar: what the two floating recording bars (the region bar and the
// slide-show bar) have in common: the record and pause buttons, the elapsed
// time, and the order of the capture control's calls through a recording's
// start, pause, resume and stop. A bar says only what differs: what it
// records, where the countdown stands, how the capture runs and pauses, and
// what goes away after a stop. UI thread only.

#include <QFont>
#include <QLabel>
#include <QRect>
#include <QTimer>
#include <QToolButton>

#include "Slatix/recording/ui/recording_clock.h"
#include "Slatix/recording/ui/recording_context.h"
#include "Slatix/recording/ui/translucent_dialog.h"

namespace slatix {

class CRecordingBar : public CTranslucentDialog
{
    Q_OBJECT
public:
    static constexpr int kTimeId = 224;

    // The two buttons' ids and the edge of their faces, in pixels.
    struct Buttons
    {
        int recordId;
        int pauseId;
        int iconEdge;
    };

    // The bar's window is named `name`; its focus holder `focusHolderName`.
    CRecordingBar(RecordingContext& context, const QString& name, Buttons buttons, const QString& focusHolderName);

    void OnRecord();
    void OnPause();
    // Stops a recording of this bar and nothing else.
    void StopCapture();
    // Timer 1000: the elapsed time, shown.
    void OnTimer();

    bool IsRecording() const { return m_nRecording != 0; }
    bool IsRunning() const { return m_nRunning != 0; }
    QToolButton* RecordButton() const { return m_pRecord; }
    QToolButton* PauseButton() const { return m_pPause; }
    QString TimeText() const { return m_pTime->text(); }

protected:
    // The clock's typeface; each bar gives it its own size.
    static QFont ClockFont();

    // The record button pressed while recording: each bar calls StopToIdle
    // where its own order needs it.
    virtual void stopRecording() = 0;
    // The capture stopped and both buttons back to their idle faces.
    void StopToIdle();
    // Where the countdown is centred.
    virtual QRect countdownArea() const = 0;
    // The save dialog was cancelled (the bar is idle again).
    virtual void pathRefused() {}
    // The countdown was cancelled (the capture is stopped, the bar idle).
    virtual void countdownCancelled() {}
    // evcStart for what this bar records; 0 on success.
    virtual int startCapture(ICaptureControl& capture, const QString& path) = 0;
    // After a successful start: the capture runs and the recording flag is set.
    virtual void started(ICaptureControl& capture) = 0;
    virtual void pauseCapture(ICaptureControl& capture) = 0;
    virtual void resumeCapture(ICaptureControl& capture) = 0;

    RecordingContext& m_ctx;
    QToolButton* m_pRecord;
    QToolButton* m_pPause;
    QLabel* m_pTime;
    QWidget* m_pFocusHolder;

private:
    void idleLook();

    QTimer m_timer;
    int m_nIconEdge;
    int m_nRecording = 0;
    int m_nRunning = 0;
    ElapsedClock m_clock;
};

}  // namespace slatix
