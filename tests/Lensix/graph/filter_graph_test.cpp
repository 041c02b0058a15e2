/*
 * Drives a FilterGraph holding one TestSource connected to one TestRenderer, mostly on a
 * ManualClock so that time moves only when a test calls Advance. Frames are delivered on the
 * source's streaming thread, so tests step the graph through Run, Pause and Stop and then poll
 * with Eventually for what the renderer recorded. The checks cover type negotiation, stream time
 * across pauses and stops, frames held until their start time, the streaming thread's lifetime,
 * end of stream, reconnecting while paused, removing filters and the graph's event queue.
 */
#include <gtest/gtest.h>

#include "Lensix/graph/reference_clock.h"
#include "tests/Lensix/graph/test_filters.h"

namespace slatix::lensix {
namespace {

using testing::Eventually;
using testing::TestRenderer;
using testing::TestSource;
using testing::TestVideoType;

// 400000 is 40 kMs, so frames are 40 ms apart; this also matches TestVideoType's default frame
// length.
constexpr REFERENCE_TIME kFrame = 400000;  // 25 fps
constexpr REFERENCE_TIME kMs = 10000;

class FilterGraphTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        clock = std::make_shared<ManualClock>();
        // The clock starts far from zero, so the tests show that stream time counts from Run and
        // not from the clock's own zero.
        clock->Set(1'000'000'000);
        graph = std::make_unique<FilterGraph>(clock);
        source = std::make_shared<TestSource>();
        renderer = std::make_shared<TestRenderer>();
        ASSERT_EQ(graph->AddFilter(source, "src"), S_OK);
        ASSERT_EQ(graph->AddFilter(renderer, "render"), S_OK);
    }
    // No type is passed, so the connection uses the type the source offers.
    void Connect() { ASSERT_EQ(graph->ConnectDirect(*source->stream, renderer->input), S_OK); }
    std::size_t Rendered() { return renderer->input.Snapshot().size(); }

    std::shared_ptr<ManualClock> clock;
    std::unique_ptr<FilterGraph> graph;
    std::shared_ptr<TestSource> source;
    std::shared_ptr<TestRenderer> renderer;
};

TEST_F(FilterGraphTest, ConnectionNegotiatesTheSourcesTypeAndChecksBothSides)
{
    auto audioRenderer = std::make_shared<TestRenderer>(MEDIATYPE_Audio);
    graph->AddFilter(audioRenderer, "audio");
    // The audio renderer accepts only its own major type, so the video source finds no type both
    // sides take and stays unconnected.
    EXPECT_EQ(graph->ConnectDirect(*source->stream, audioRenderer->input), VFW_E_NO_ACCEPTABLE_TYPES);
    EXPECT_FALSE(source->stream->IsConnected());

    const MediaType other = TestVideoType(18, 8);
    // An explicit type that the source's CheckMediaType refuses gives VFW_E_TYPE_NOT_ACCEPTED.
    // Passing the input pin first is refused for its direction.
    EXPECT_EQ(graph->ConnectDirect(*source->stream, renderer->input, &other), VFW_E_TYPE_NOT_ACCEPTED);
    EXPECT_EQ(graph->ConnectDirect(renderer->input, *source->stream), VFW_E_INVALID_DIRECTION);

    Connect();
    MediaType a, b;
    ASSERT_EQ(source->stream->ConnectionMediaType(a), S_OK);
    ASSERT_EQ(renderer->input.ConnectionMediaType(b), S_OK);
    // Both ends agree on the source's default 16x8 type.
    EXPECT_EQ(a, TestVideoType(16, 8));
    EXPECT_EQ(a, b);
    EXPECT_EQ(graph->ConnectDirect(*source->stream, audioRenderer->input), VFW_E_ALREADY_CONNECTED);
}

TEST_F(FilterGraphTest, StreamTimeStopsWhilePausedAndRestartsAfterStop)
{
    Connect();
    ASSERT_EQ(graph->Run(), S_OK);
    clock->Advance(1000 * kMs);
    REFERENCE_TIME t = 0;
    source->StreamTime(t);
    // Run, then advance 1000 ms, and stream time reads 1000 ms. A 5000 ms pause leaves it frozen,
    // and 500 ms after Run it reads 1500 ms, not 6500 ms.
    EXPECT_EQ(t, 1000 * kMs);
    ASSERT_EQ(graph->Pause(), S_OK);
    clock->Advance(5000 * kMs);
    source->StreamTime(t);
    EXPECT_EQ(t, 1000 * kMs);
    ASSERT_EQ(graph->Run(), S_OK);
    clock->Advance(500 * kMs);
    source->StreamTime(t);
    EXPECT_EQ(t, 1500 * kMs);
    graph->StreamTime(t);
    EXPECT_EQ(t, 1500 * kMs);
    ASSERT_EQ(graph->Stop(), S_OK);
    ASSERT_EQ(graph->Run(), S_OK);
    renderer->StreamTime(t);
    // After Stop, the next Run counts stream time from 0 again.
    EXPECT_EQ(t, 0);
}

TEST_F(FilterGraphTest, RendererHoldsEachSampleUntilItsStartTime)
{
    Connect();
    ASSERT_EQ(graph->Run(), S_OK);
    // With its one buffer held by the waiting renderer, the source cannot deliver a second frame.
    // The frame at 40 ms stays pending while real time passes and the manual clock does not.
    ASSERT_TRUE(Eventually([&] { return Rendered() == 1; }));  // the frame at 0 is due at once
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(Rendered(), 1u) << "the frame at 40 ms must wait for the clock";
    clock->Advance(kFrame);
    ASSERT_TRUE(Eventually([&] { return Rendered() == 2; }));
    // The clock now stands at 160 ms, so the frames at 80, 120 and 160 ms all fall due, giving 5
    // in total.
    clock->Advance(3 * kFrame);
    ASSERT_TRUE(Eventually([&] { return Rendered() == 5; }));
    // No frame may be rendered before its own start time.
    for (const auto& got : renderer->input.Snapshot()) EXPECT_GE(got.streamTimeAtRender, got.start);
    graph->Stop();
}

// A source and a renderer on the system clock, running, frames `frame` apart.
struct SystemClockGraph
{
    explicit SystemClockGraph(REFERENCE_TIME frame)
        : source(std::make_shared<TestSource>(TestVideoType(16, 8, frame))), renderer(std::make_shared<TestRenderer>())
    {
        // running records whether every setup step succeeded, so the test asserts it rather than
        // the constructor.
        running = graph.AddFilter(source, "src") == S_OK && graph.AddFilter(renderer, "render") == S_OK &&
                  graph.ConnectDirect(*source->stream, renderer->input) == S_OK && graph.Run() == S_OK;
    }
    FilterGraph graph{std::make_shared<SystemClock>()};
    std::shared_ptr<TestSource> source;
    std::shared_ptr<TestRenderer> renderer;
    bool running = false;
};

// On the system clock a sample is waited for in one sleep, which the graph's
// state changes must cut short: a frame due far ahead neither renders early
// nor holds up a pause or a stop.
TEST(RendererOnTheSystemClock, RendersOnTimeAndPauseOrStopEndsALongWait)
{
    using std::chrono::steady_clock;
    for (const bool pauseFirst : {false, true}) {
        SCOPED_TRACE(pauseFirst ? "pause, then stop" : "stop");
        // With 30 s frames, the frame at 0 renders at once and the next one waits on the system
        // clock for 30 s.
        SystemClockGraph g(30 * kUnitsPerSecond);
        ASSERT_TRUE(g.running);
        ASSERT_TRUE(Eventually([&] { return g.renderer->input.Snapshot().size() == 1; }));
        // filled reaching 2 shows that the second sample exists and the renderer is waiting on it.
        ASSERT_TRUE(Eventually([&] { return g.source->stream->filled.load() == 2; }));  // the second frame waits
        const auto before = steady_clock::now();
        if (pauseFirst) {
            ASSERT_EQ(g.graph.Pause(), S_OK);
        }
        ASSERT_EQ(g.graph.Stop(), S_OK);
        // Three seconds is far below the 30 s wait, so only a cut-short sleep passes this check.
        EXPECT_LT(steady_clock::now() - before, std::chrono::seconds(3))
            << "the wait for the frame 30 s ahead was not cut short";
        EXPECT_EQ(g.renderer->input.Snapshot().size(), 1u);
    }

    // With frames 30 ms apart on the real clock, at least 5 must render, and none before its start
    // time.
    SystemClockGraph g(30 * kMs);
    ASSERT_TRUE(g.running);
    ASSERT_TRUE(Eventually([&] { return g.renderer->input.Snapshot().size() >= 5; }));
    g.graph.Stop();
    for (const auto& got : g.renderer->input.Snapshot()) EXPECT_GE(got.streamTimeAtRender, got.start);
}

TEST_F(FilterGraphTest, PausedGraphDeliversNothingAndTimesContinueAfterResume)
{
    Connect();
    ASSERT_EQ(graph->Run(), S_OK);
    clock->Advance(2 * kFrame);
    ASSERT_TRUE(Eventually([&] { return Rendered() == 3; }));
    ASSERT_EQ(graph->Pause(), S_OK);
    // The 100 frames of clock time while paused must not deliver anything. After Run, one more
    // frame makes 4, with starts 0, 1, 2 and 3 frames.
    clock->Advance(100 * kFrame);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(Rendered(), 3u);
    ASSERT_EQ(graph->Run(), S_OK);
    clock->Advance(kFrame);
    ASSERT_TRUE(Eventually([&] { return Rendered() == 4; }));
    const auto got = renderer->input.Snapshot();
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].start, REFERENCE_TIME(i) * kFrame);
    // threadsCreated is counted in OnThreadCreate, so 1 means pause and resume kept the same
    // thread.
    EXPECT_EQ(source->stream->threadsCreated, 1) << "pause and run keep the streaming thread";
    graph->Stop();
}

TEST_F(FilterGraphTest, StopEndsTheStreamingThreadAndRunStartsAFreshOne)
{
    Connect();
    ASSERT_EQ(graph->Run(), S_OK);
    ASSERT_TRUE(Eventually([&] { return Rendered() == 1; }));
    ASSERT_EQ(graph->Stop(), S_OK);  // the source is blocked on the one buffer, the renderer on the clock
    // Stop must end the streaming thread. The next Run creates a second thread whose
    // OnThreadCreate resets the frame counter, so its first frame starts at 0.
    EXPECT_FALSE(source->stream->ThreadRunning());
    ASSERT_EQ(graph->Run(), S_OK);
    EXPECT_EQ(source->stream->threadsCreated, 2);
    ASSERT_TRUE(Eventually([&] { return Rendered() == 2; }));
    EXPECT_EQ(renderer->input.Snapshot().back().start, 0) << "times restart after a stop";
    graph->Stop();
}

TEST_F(FilterGraphTest, FailingThreadStartFailsRunAndLeavesTheGraphStopped)
{
    Connect();
    // OnThreadCreate returns createResult, which makes the thread start fail.
    source->stream->createResult = E_UNEXPECTED;
    EXPECT_EQ(graph->Run(), E_UNEXPECTED);
    // A failed Run leaves both the graph and the renderer in Stopped.
    EXPECT_EQ(graph->State(), FilterState::Stopped);
    EXPECT_EQ(renderer->State(), FilterState::Stopped);
    EXPECT_FALSE(source->stream->ThreadRunning());
}

TEST_F(FilterGraphTest, EndOfStreamReachesTheRenderer)
{
    Connect();
    // FillBuffer returns S_FALSE once two frames are filled, and the renderer sees this as one
    // EndOfStream.
    source->stream->endAfter = 2;
    ASSERT_EQ(graph->Run(), S_OK);
    // Moving to 80 ms makes the frames at 0 and 40 ms due before the end arrives.
    clock->Advance(2 * kFrame);
    ASSERT_TRUE(Eventually([&] { return renderer->input.endOfStreams == 1; }));
    EXPECT_EQ(Rendered(), 2u);
    graph->Stop();
}

TEST_F(FilterGraphTest, ReconnectWhilePausedHandsTheNewTypeToTheNextSample)
{
    Connect();
    ASSERT_EQ(graph->Run(), S_OK);
    ASSERT_TRUE(Eventually([&] { return Rendered() == 1; }));
    ASSERT_EQ(graph->Pause(), S_OK);
    const MediaType bigger = TestVideoType(32, 16);
    // SetPreferred comes first because CheckMediaType accepts only the preferred type.
    source->stream->SetPreferred(bigger);
    ASSERT_EQ(source->stream->SetMediaType(bigger), S_OK);
    ASSERT_EQ(graph->Reconnect(*source->stream), S_OK);
    ASSERT_EQ(graph->Run(), S_OK);
    // The sample already waiting in the renderer was filled before the change.
    clock->Advance(2 * kFrame);
    // Running again and moving two frames makes the frames at 40 and 80 ms due. The first was
    // filled before the change and keeps the old size; only the second carries the type change.
    ASSERT_TRUE(Eventually([&] { return Rendered() == 3; }));
    const auto got = renderer->input.Snapshot();
    EXPECT_FALSE(got[1].typeChange);
    EXPECT_EQ(got[1].size, long(TestVideoType(16, 8).lSampleSize));
    EXPECT_TRUE(got[2].typeChange);
    EXPECT_EQ(got[2].size, long(bigger.lSampleSize));
    graph->Stop();
}

TEST_F(FilterGraphTest, RemovingAFilterDisconnectsBothSides)
{
    Connect();
    // Removing the renderer disconnects the source, clears the renderer's graph and leaves one
    // filter. A second removal reports VFW_E_NOT_FOUND.
    EXPECT_EQ(graph->RemoveFilter(*renderer), S_OK);
    EXPECT_FALSE(source->stream->IsConnected());
    EXPECT_EQ(renderer->Graph(), nullptr);
    EXPECT_EQ(graph->EnumFilters().size(), 1u);
    EXPECT_EQ(graph->RemoveFilter(*renderer), VFW_E_NOT_FOUND);
}

TEST_F(FilterGraphTest, DuplicateNamesGetASuffixAndEventsQueueInOrder)
{
    auto another = std::make_shared<TestRenderer>();
    ASSERT_EQ(graph->AddFilter(another, "src"), S_OK);
    // A name clash gets a " 1" suffix, even when the two filters are of different kinds.
    EXPECT_EQ(another->Name(), "src 1");
    int notified = 0;
    // The callback runs once for each NotifyEvent. Events come out first in, first out, and
    // GetEvent returns false once the queue is empty.
    graph->SetNotifyCallback([&] { ++notified; });
    source->NotifyEvent(EC_COMPLETE, 1, 2);
    source->NotifyEvent(EC_ERRORABORT, 3, 0);
    GraphEvent e;
    ASSERT_TRUE(graph->GetEvent(e));
    EXPECT_EQ(e.code, EC_COMPLETE);
    ASSERT_TRUE(graph->GetEvent(e));
    EXPECT_EQ(e.code, EC_ERRORABORT);
    EXPECT_FALSE(graph->GetEvent(e));
    EXPECT_EQ(notified, 2);
}

}  // namespace
}  // namespace slatix::lensix
