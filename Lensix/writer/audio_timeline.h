#pragma once
// Places audio chunks on the recording's time line by their time stamps.
//
// The microphone's time stamps mostly continue one another, but the first
// chunk, chunks after a discontinuity and chunks after a stall start where the
// stream time says. A gap is filled with silence and an overlap is cut from
// the chunk, so audio stays in step with video and the encoder sees one
// continuous signal; what lies before time 0 is cut. Positions are counted in
// frames at the input rate.

#include <cstdint>

#include "Lensix/graph/media_type.h"

namespace slatix::lensix {

class AudioTimeline
{
public:
    // Gaps and overlaps up to `tolerance` are taken as jitter and ignored.
    AudioTimeline(int sampleRate, REFERENCE_TIME tolerance);

    struct Placement
    {
        std::int64_t silenceBefore = 0;  // frames of silence to insert before the chunk
        std::int64_t skip = 0;           // frames cut from the chunk's beginning
    };
    // A chunk of `frames` frames whose first frame belongs at `start`.
    Placement Place(REFERENCE_TIME start, std::int64_t frames);
    // Frames of silence that bring the time line to `t` (0 when it is there).
    std::int64_t SilenceUntil(REFERENCE_TIME t);

    std::int64_t FramesPlaced() const { return m_placed; }
    REFERENCE_TIME End() const;
    // The frame position of a time (rounded; times before 0 map below 0).
    std::int64_t FrameAt(REFERENCE_TIME t) const;

private:
    int m_rate;
    std::int64_t m_toleranceFrames;
    std::int64_t m_placed = 0;
};

}  // namespace slatix::lensix
