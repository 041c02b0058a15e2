/*
 * Places audio chunks by counting the frames placed so far (m_placed) and comparing each chunk's
 * rounded start frame against that count. A start beyond the tolerance ahead asks for silence, and
 * a start behind it, or before 0, cuts the chunk's head. End converts the count back to stream
 * time.
 */
#include "Lensix/writer/audio_timeline.h"

#include <algorithm>

namespace slatix::lensix {

AudioTimeline::AudioTimeline(int sampleRate, REFERENCE_TIME tolerance)
    : m_rate(sampleRate), m_toleranceFrames(tolerance * sampleRate / kUnitsPerSecond)
{
}

std::int64_t AudioTimeline::FrameAt(REFERENCE_TIME t) const
{
    // Rounded to the nearest frame; times before the start map below 0.
    const __int128 scaled = __int128(t) * m_rate;
    const __int128 half = kUnitsPerSecond / 2;
    return std::int64_t(scaled >= 0 ? (scaled + half) / kUnitsPerSecond : -((-scaled + half) / kUnitsPerSecond));
}

REFERENCE_TIME AudioTimeline::End() const { return REFERENCE_TIME(__int128(m_placed) * kUnitsPerSecond / m_rate); }

AudioTimeline::Placement AudioTimeline::Place(REFERENCE_TIME start, std::int64_t frames)
{
    Placement p;
    const std::int64_t at = FrameAt(start);
    // Placed 1000, tolerance 48: a start at 1100 gives 100 frames of silence, while a start at
    // 1040 is taken as jitter.
    if (at > m_placed + m_toleranceFrames) {
        p.silenceBefore = at - m_placed;
    } else if (at < m_placed - m_toleranceFrames || at < 0) {
        // A start before 0 is cut even within the tolerance. The cut never exceeds the chunk:
        // placed 1000, start 900, 300 frames gives skip 100 and placed 1200.
        p.skip = std::min(frames, m_placed - at);
    }
    m_placed += p.silenceBefore + (frames - p.skip);
    return p;
}

std::int64_t AudioTimeline::SilenceUntil(REFERENCE_TIME t)
{
    // A time already behind the time line adds nothing.
    const std::int64_t gap = std::max<std::int64_t>(0, FrameAt(t) - m_placed);
    m_placed += gap;
    return gap;
}

}  // namespace slatix::lensix
