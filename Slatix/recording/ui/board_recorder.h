#pragma once
// The whole-board recording of the sub tool bar (CSubBar): its record, pause
// and settings buttons and its elapsed time, the sound-source choice, and the
// calls to the capture control in their fixed order. The bar's widgets belong
// to the bar; this object drives them and answers the bar's own messages
// (kMsgRecordingState: stop with lParam 1, start with an owned path in lParam).
// UI thread only.

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QObject>
#include <QRadioButton>
#include <cstdint>
#include <functional>
#include <memory>

#include "Slatix/recording/ui/recording_clock.h"
#include "Slatix/recording/ui/recording_context.h"
#include "platform/win/messages.h"

namespace slatix {

struct SubBarControls
{
    QWidget* bar = nullptr;
    QAbstractButton* record = nullptr;
    QAbstractButton* pause = nullptr;
    QAbstractButton* settings = nullptr;
    QLabel* time = nullptr;
    std::function<void(QAbstractButton*, const QIcon&)> setFace;
};

class CBoardRecorder : public QObject
{
    Q_OBJECT
public:
    static constexpr UINT kTimerElapsed = 1000;

    CBoardRecorder(RecordingContext& context, SubBarControls controls);
    ~CBoardRecorder() override;
    HWND Handle() const { return m_pWindow->Handle(); }

    // What the bar's buttons do; Space and F9 press them too.
    void OnRecord();
    void OnPause();
    void OnSettings();

    bool IsRecording() const { return m_nRecording != 0; }
    bool IsRunning() const { return m_nRunning != 0; }
    const QString& LastFolder() const { return m_strLastFolder; }
    int SoundSource() const { return m_nSoundSource; }
    int NoiseReduction() const { return m_nDeNoise; }
    // Sends the frame duration of the current choice (at creation and after the parameter dialog).
    void ApplyFrameRate();
    // The capture control exists now (it could not be made with the bar): recording becomes possible.
    void OnCaptureCreated();
    // What kMsgPptShowEnded at the bar does (the slide show's end, from the PPT recording).
    void SetShowEndedHandler(std::function<void()> handler) { m_onShowEnded = std::move(handler); }

private:
    LRESULT handleMessage(UINT msg, WPARAM wParam, LPARAM lParam);
    void startRecording(const QString& path);
    void stopRecording();
    void showElapsed();
    void setIdleLook();
    void onSoundSource(int source);
    void onDeNoise(bool on);

    RecordingContext& m_ctx;
    SubBarControls m_c;
    std::unique_ptr<MessageWindow> m_pWindow;
    QRadioButton* m_pSystem = nullptr;  // Qt children of the bar, not shown
    QRadioButton* m_pMicrophone = nullptr;
    QRadioButton* m_pMix = nullptr;
    QCheckBox* m_pDeNoise = nullptr;

    int m_nRecording = 0;
    int m_nRunning = 0;
    ElapsedClock m_clock;
    int m_nSoundSource = kSoundMicrophone;
    int m_nDeNoise = 0;
    QString m_strLastFolder;
    std::function<void()> m_onShowEnded;
};

}  // namespace slatix
