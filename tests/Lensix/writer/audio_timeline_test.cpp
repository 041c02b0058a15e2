/*
 * Checks how AudioTimeline places chunks of frames by their start stamps, answering with the
 * silence to insert before each chunk and the frames of it to skip.
 */
#include "Lensix/writer/audio_timeline.h"

#include <gtest/gtest.h>

namespace slatix::lensix {
namespace {

constexpr REFERENCE_TIME kMs = 10000;

TEST(AudioTimelineTest, PlacesChunksByTheirTimeStamps)
{
    struct Step
    {
        REFERENCE_TIME start;
        std::int64_t frames;
        std::int64_t silence;
        std::int64_t skip;
    };
    struct Case
    {
        const char* what;
        std::vector<Step> steps;
    } cases[] = {
        {"continuous chunks", {{0, 480, 0, 0}, {10 * kMs, 480, 0, 0}, {20 * kMs, 480, 0, 0}}},
        {"jitter within the tolerance is ignored", {{0, 480, 0, 0}, {12 * kMs, 480, 0, 0}, {17 * kMs, 480, 0, 0}}},
        {"a gap is filled with silence", {{0, 480, 0, 0}, {110 * kMs, 480, 4800, 0}}},
        {"an overlap is cut", {{0, 4800, 0, 0}, {50 * kMs, 4800, 0, 2400}}},
        {"the part before time 0 is cut", {{-5 * kMs, 480, 0, 240}}},
        {"a chunk from well before time 0 is cut to what follows", {{0, 480, 0, 0}, {-50 * kMs, 4800, 0, 2880}}},
        {"a late first chunk starts after silence", {{200 * kMs, 480, 9600, 0}}},
        {"a chunk wholly in the past is dropped", {{0, 4800, 0, 0}, {0, 480, 0, 480}}},
    };
    for (const auto& c : cases) {
        // At 48000 Hz, 1 ms is 48 frames, so a start at 110 ms after a line ending at 10 ms needs
        // 4800 frames of silence. A 4800-frame chunk at -50 ms against that end skips 2880. The 30
        // ms tolerance lets the 2 ms gap and the 3 ms overlap pass unchanged.
        AudioTimeline line(48000, 30 * kMs);
        for (const auto& s : c.steps) {
            const auto p = line.Place(s.start, s.frames);
            EXPECT_EQ(p.silenceBefore, s.silence) << c.what;
            EXPECT_EQ(p.skip, s.skip) << c.what;
        }
    }
}

TEST(AudioTimelineTest, SilenceUntilCatchesUpOnceAndEndTracksThePlacedFrames)
{
    AudioTimeline line(32000, 30 * kMs);
    line.Place(0, 3200);
    EXPECT_EQ(line.End(), 100 * kMs);
    // 3200 frames at 32000 Hz end the line at 100 ms, so 900 ms of silence is 28800 frames. The
    // repeat and earlier calls add nothing, and the silence counts in FramesPlaced.
    EXPECT_EQ(line.SilenceUntil(1000 * kMs), 28800);
    EXPECT_EQ(line.SilenceUntil(1000 * kMs), 0);
    EXPECT_EQ(line.SilenceUntil(500 * kMs), 0);
    EXPECT_EQ(line.End(), 1000 * kMs);
    EXPECT_EQ(line.FramesPlaced(), 32000);
}

}  // namespace
}  // namespace slatix::lensix
