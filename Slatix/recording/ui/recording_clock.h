#pragma once
// Wall-clock seconds for the recording bars' elapsed time, the text they show,
// and the frame duration of each frame-rate choice.

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

namespace slatix {

// Seconds since the epoch; a test clock wins while one is set.
std::int64_t RecordingNow();
void SetRecordingClockForTesting(std::function<std::int64_t()> clock);

// "H:MM:SS" of an elapsed time in seconds; the hours wrap at 24.
QString FormatElapsed(std::int64_t elapsed);

// A bar's elapsed time: wall-clock seconds since its start less the seconds paused.
class ElapsedClock
{
public:
    void Start();
    void Pause();
    // `extra` more seconds count as paused (the region bar adds one).
    void Resume(std::int64_t extra = 0);
    QString Text() const;

private:
    std::int64_t m_start = 0;
    std::int64_t m_pauseStart = 0;
    std::int64_t m_pausedTotal = 0;
};

// The frame duration in 100-ns units for choices 0…3 (5, 15, 25, 30 fps);
// nothing for any other choice.
std::optional<std::int32_t> FrameDurationFor(int fpsChoice);

}  // namespace slatix
