#pragma once
// CScreenRecordControlDlg: the small floating bar of a region recording, with
// its record and pause buttons and elapsed time. It is made when a region has
// been chosen and deletes itself (through its owner) when its recording stops.
// UI thread only.

#include <QCheckBox>
#include <QRadioButton>
#include <functional>

#include "Slatix/recording/ui/recording_bar.h"

namespace slatix {

class CScreenRecordControlDlg : public CRecordingBar
{
    Q_OBJECT
public:
    static constexpr int kRecordId = 237;
    static constexpr int kPauseId = 238;

    struct Owner
    {
        // Removes the region frame (and the pointer hook with it).
        std::function<void()> removeRegionFrame;
        // Deletes this bar (later, from the event loop).
        std::function<void()> deleteBar;
    };

    CScreenRecordControlDlg(RecordingContext& context, Owner owner);

    // Space, F9 and Esc pressed while the bar has the keyboard go where the
    // drawing view would send them; the front end sets this.
    std::function<bool(int virtualKey)> m_keys;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void stopRecording() override;
    QRect countdownArea() const override;
    void pathRefused() override;
    void countdownCancelled() override;
    int startCapture(ICaptureControl& capture, const QString& path) override;
    void started(ICaptureControl& capture) override;
    void pauseCapture(ICaptureControl& capture) override;
    void resumeCapture(ICaptureControl& capture) override;

private:
    Owner m_owner;
    QRadioButton* m_pMicrophone;
    QRadioButton* m_pSystem;
    QCheckBox* m_pDeNoise;

    int m_nSoundSource = kSoundMicrophone;
    int m_nDeNoise = 0;
};

}  // namespace slatix
