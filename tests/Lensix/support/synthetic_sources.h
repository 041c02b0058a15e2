#pragma once
// Sources that make their own pictures and sound, for driving the writer
// without a screen or a sound server: frames with a moving bar (RGB32,
// bottom-up), and a 440 Hz tone as 16-bit PCM delivered in real time.

#include <atomic>
#include <cstdint>

#include "Lensix/graph/source.h"

namespace slatix::lensix::testing {

class SyntheticVideoSource : public SourceFilter
{
public:
    SyntheticVideoSource(int width, int height, REFERENCE_TIME frameDuration);
    std::atomic<int> framesFilled{0};
};

class SyntheticAudioSource : public SourceFilter
{
public:
    SyntheticAudioSource(int rate = 48000, int channels = 2, double frequency = 440.0);
    // While set the source delivers nothing, as a microphone that went quiet.
    std::atomic<bool> stalled{false};
};

}  // namespace slatix::lensix::testing
