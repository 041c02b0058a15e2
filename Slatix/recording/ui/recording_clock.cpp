/*
 * Supplies the wall-clock seconds behind the bars' elapsed time, with an override for tests. It
 * also provides the H:MM:SS text and the table of frame durations.
 */
#include "Slatix/recording/ui/recording_clock.h"

#include <ctime>

namespace slatix {

namespace {
std::function<std::int64_t()>& TestClock()
{
    // A function-local static, so the override exists before its first use; while it is empty, the
    // real clock is used.
    static std::function<std::int64_t()> clock;
    return clock;
}
}  // namespace

std::int64_t RecordingNow()
{
    if (const auto& clock = TestClock()) return clock();
    return std::int64_t(std::time(nullptr));
}

void SetRecordingClockForTesting(std::function<std::int64_t()> clock) { TestClock() = std::move(clock); }

QString FormatElapsed(std::int64_t elapsed)
{
    // Integer division throughout, so whole days drop out of the hours.
    const std::int64_t hours = elapsed / 3600 - (elapsed / 86400) * 24;
    // Example: 90061 seconds gives hours 25 − 24 = 1, minutes 1501 − 1500 = 1 and seconds 1, so
    // the text is 1:01:01.
    const std::int64_t minutes = elapsed / 60 - (elapsed / 3600) * 60;
    const std::int64_t seconds = elapsed - (elapsed / 60) * 60;
    return QString::asprintf("%01d:%02d:%02d", int(hours), int(minutes), int(seconds));
}

void ElapsedClock::Start()
{
    m_start = RecordingNow();
    m_pausedTotal = 0;
}

void ElapsedClock::Pause() { m_pauseStart = RecordingNow(); }

// Each pause adds its length, so several pauses accumulate until Start resets the total.
void ElapsedClock::Resume(std::int64_t extra) { m_pausedTotal += RecordingNow() - m_pauseStart + extra; }

QString ElapsedClock::Text() const { return FormatElapsed(RecordingNow() - m_start - m_pausedTotal); }

std::optional<std::int32_t> FrameDurationFor(int fpsChoice)
{
    // Each value is 10,000,000 divided by the rate and truncated, for example 10,000,000 / 15 =
    // 666666.
    switch (fpsChoice) {
        case 0:
            return 2000000;
        case 1:
            return 666666;
        case 2:
            return 400000;
        case 3:
            return 333333;
        default:
            return std::nullopt;
    }
}

}  // namespace slatix
