#pragma once
// CScreenRecordControlDlg: the small floating bar of a region recording, with
// its record and pause buttons and elapsed time. It is made when a region has
// been chosen and deletes itself (through its owner) when its recording stops.
// UI thread only.

#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <cstdint>
#include <functional>

#include "Slatix/recording/ui/recording_clock.h"
#include "Slatix/recording/ui/recording_context.h"
#include "Slatix/recording/ui/translucent_dialog.h"

namespace slatix {

class CScreenRecordControlDlg : public CTranslucentDialog
{
    Q_OBJECT
public:
    static constexpr int kRecordId = 237;
    static constexpr int kPauseId = 238;
    static constexpr int kTimeId = 224;

    struct Owner
    {
        // Removes the region frame (and the pointer hook with it).
        std::function<void()> removeRegionFrame;
        // Deletes this bar (later, from the event loop).
        std::function<void()> deleteBar;
    };

    CScreenRecordControlDlg(RecordingContext& context, Owner owner);

    void OnRecord();
    void OnPause();
    // Stops a recording of this bar without anything else (a new region command, Esc).
    void StopCapture();
    // Timer 1000: the elapsed time, shown.
    void OnTimer();

    bool IsRecording() const { return m_nRecording != 0; }
    bool IsRunning() const { return m_nRunning != 0; }
    QToolButton* RecordButton() const { return m_pRecord; }
    QToolButton* PauseButton() const { return m_pPause; }
    QString TimeText() const { return m_pTime->text(); }

    // Space, F9 and Esc pressed while the bar has the keyboard go where the
    // drawing view would send them; the front end sets this.
    std::function<bool(int virtualKey)> m_keys;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void idleLook();

    RecordingContext& m_ctx;
    Owner m_owner;
    QToolButton* m_pRecord;
    QToolButton* m_pPause;
    QLabel* m_pTime;
    QRadioButton* m_pMicrophone;
    QRadioButton* m_pSystem;
    QCheckBox* m_pDeNoise;
    QWidget* m_pFocusHolder;
    QTimer m_timer;

    int m_nRecording = 0;
    int m_nRunning = 0;
    ElapsedClock m_clock;
    int m_nSoundSource = kSoundMicrophone;
    int m_nDeNoise = 0;
};

}  // namespace slatix
