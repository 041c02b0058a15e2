// The board's frame socket against a plain loopback peer: frames cut from reads
// however they arrive, the receive bound, close and connect notifications, and
// frames written whole and in order even when the socket cannot take them now,
// and long messages paced without holding up the event loop.

#include "Slatix/collab/board/sock_board.h"

#include <gtest/gtest.h>

#include <QTest>
#include <atomic>
#include <functional>
#include <thread>

#include "lib/wire/command_body.h"
#include "lib/wire/frame.h"
#include "loopback_peer.h"
#include "platform/net/socket_errors.h"

namespace slatix {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Note
{
    UINT msg;
    WPARAM wParam;
};

class RecordingCore : public ISockBoardCore
{
public:
    void OnSendResult(int result, int) override { results.push_back(result); }
    void ClearFailureClock() override { ++cleared; }
    void OnRoomSocketClosed() override { ++closed; }
    std::vector<int> results;
    int cleared = 0;
    int closed = 0;
};

class SockBoardTest : public ::testing::Test
{
protected:
    SockBoardTest()
        : window(nullptr, [this](UINT msg, WPARAM w, LPARAM l) {
              if (msg == kMsgPacket) {
                  const auto* p = reinterpret_cast<const std::uint8_t*>(std::uintptr_t(l));
                  bodies.emplace_back(p, p + w);
                  ++depth;
                  if (onBody) onBody(bodies.back());
                  --depth;
              } else {
                  notes.push_back({msg, w});
              }
              return LRESULT(0);
          })
    {
    }

    void Connect(bool file = false, std::size_t maxRemainder = wire::kDefaultMaxRemainder)
    {
        sock = std::make_unique<CSockBoard>(file, window.Handle(), &core, maxRemainder);
        EXPECT_FALSE(sock->ConnectTo("127.0.0.1", peer.Port()));
        EXPECT_EQ(sock->LastError(), net::WSAEWOULDBLOCK);
        ASSERT_TRUE(peer.Accept());
        ASSERT_TRUE(QTest::qWaitFor([&] { return sock->m_bConnected; }));
    }
    int Count(UINT msg) const
    {
        return int(std::count_if(notes.begin(), notes.end(), [msg](const Note& n) { return n.msg == msg; }));
    }
    static Bytes BodyOf(const Bytes& frame) { return {frame.begin() + 4, frame.end()}; }

    std::vector<Bytes> bodies;
    std::vector<Note> notes;
    std::function<void(const Bytes&)> onBody;  // runs inside the hand-over
    int depth = 0;
    MessageWindow window;
    RecordingCore core;
    test::LoopbackPeer peer;
    std::unique_ptr<CSockBoard> sock;
};

TEST_F(SockBoardTest, FramesAreCutFromReadsHoweverTheyArrive)
{
    Connect();
    const Bytes clear = wire::EncodeCommandFrame(0x11, Bytes{1, 0});
    const Bytes hide = wire::EncodeCommandFrame(0x66, {});
    ASSERT_EQ(hide, (Bytes{6, 0, 0, 0, 0x66, 0, 0, 0, 0, 0x0D}));

    // Two frames in one read, in order.
    Bytes both = clear;
    both.insert(both.end(), hide.begin(), hide.end());
    peer.Write(both);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bodies.size() == 2; }));
    EXPECT_EQ(bodies[0], BodyOf(clear));
    EXPECT_EQ(bodies[1], BodyOf(hide));

    // One frame over three reads is handed over once, after the last.
    const Bytes big = wire::EncodeCommandFrame(0x60, Bytes(3000, 0x5A));
    peer.Write(std::span(big).first(3));
    QTest::qWait(50);
    peer.Write(std::span(big).subspan(3, 2000));
    QTest::qWait(50);
    EXPECT_EQ(bodies.size(), 2u);
    EXPECT_GT(sock->RemainderSize(), 0u);
    peer.Write(std::span(big).subspan(2003));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bodies.size() == 3; }));
    EXPECT_EQ(bodies[2], BodyOf(big));
    EXPECT_EQ(sock->RemainderSize(), 0u);

    // A length field below 2 drops the rest of that read; the next read is fine.
    for (std::uint8_t shortLength : {0, 1}) {
        Bytes bad{shortLength, 0, 0, 0, 0xAA};
        bad.insert(bad.end(), clear.begin(), clear.end());
        peer.Write(bad);
        QTest::qWait(80);
        peer.Write(hide);
        ASSERT_TRUE(QTest::qWaitFor([&] { return bodies.size() == 4u + shortLength; }));
        EXPECT_EQ(bodies.back(), BodyOf(hide));
    }
    QTest::qWait(50);
    EXPECT_EQ(bodies.size(), 5u);
}

TEST_F(SockBoardTest, AHandlerWithAModalLoopIsNotEnteredAgain)
{
    Connect();
    const Bytes first = wire::EncodeCommandFrame(0x2B, Bytes{1, 2});
    const Bytes second = wire::EncodeCommandFrame(0x2B, Bytes{3, 4});
    std::vector<int> depthAtDelivery;
    onBody = [&](const Bytes& body) {
        depthAtDelivery.push_back(depth);
        if (body == BodyOf(first)) {
            // What a message box does: more bytes arrive while it is open.
            peer.Write(second);
            QTest::qWait(150);
        }
    };
    peer.Write(first);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bodies.size() == 2; }));
    EXPECT_EQ(bodies[1], BodyOf(second));
    EXPECT_EQ(depthAtDelivery, (std::vector<int>{1, 1}));
}

TEST_F(SockBoardTest, AFrameLongerThanTheBoundDropsTheConnection)
{
    Connect(false, 1024);
    Bytes huge{0x88, 0x13, 0, 0};  // 5000 bytes announced
    huge.resize(200, 0x60);
    peer.Write(huge);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Count(kMsgRoomClosed) == 1; }));
    EXPECT_EQ(notes.back().wParam, WPARAM(net::WSAEMSGSIZE));
    EXPECT_FALSE(sock->IsOpen());
    EXPECT_FALSE(sock->m_bConnected);
    EXPECT_EQ(core.closed, 1);
    EXPECT_TRUE(bodies.empty());
}

TEST_F(SockBoardTest, ThePeerClosingIsReportedForTheRoomConnectionOnly)
{
    Connect(false);
    peer.CloseConnection();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Count(kMsgRoomClosed) == 1; }));
    EXPECT_EQ(notes.back().wParam, 0u);
    EXPECT_EQ(core.closed, 1);
    EXPECT_FALSE(sock->m_bConnected);

    notes.clear();
    Connect(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Count(kMsgFileConnected) == 1; }));
    peer.CloseConnection();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sock->IsOpen(); }));
    QTest::qWait(100);
    EXPECT_EQ(Count(kMsgRoomClosed), 0);
    EXPECT_EQ(core.closed, 1);
}

TEST_F(SockBoardTest, EveryConnectAttemptEndsInOneNotification)
{
    test::LoopbackPeer closed;
    const std::uint16_t port = closed.Port();
    closed.CloseListener();
    sock = std::make_unique<CSockBoard>(false, window.Handle(), &core);
    EXPECT_FALSE(sock->ConnectTo("127.0.0.1", port));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Count(kMsgRoomConnected) == 1; }));
    EXPECT_EQ(notes.back().wParam, WPARAM(net::WSAECONNREFUSED));
    EXPECT_FALSE(sock->m_bConnected);
    QTest::qWait(100);
    EXPECT_EQ(Count(kMsgRoomConnected), 1);

    // A host name is resolved off the UI thread; the outcome arrives the same way.
    sock->Close();
    EXPECT_FALSE(sock->ConnectTo("localhost", peer.Port()));
    ASSERT_TRUE(peer.Accept());
    ASSERT_TRUE(QTest::qWaitFor([&] { return Count(kMsgRoomConnected) == 2; }));
    EXPECT_EQ(notes.back().wParam, 0u);
    EXPECT_TRUE(sock->m_bConnected);
}

TEST_F(SockBoardTest, NothingIsWrittenWhileNotConnectedUnlessDirect)
{
    sock = std::make_unique<CSockBoard>(false, window.Handle(), &core);
    const Bytes hide = wire::EncodeCommandFrame(0x66, {});
    EXPECT_EQ(sock->Send(hide, 0, false), 0);
    EXPECT_EQ(sock->QueuedFrames(), 0u);
    // Direct goes to the socket whatever the flag says; there is no handle yet.
    EXPECT_EQ(sock->Send(hide, 0, true), net::SOCKET_ERROR);
    EXPECT_EQ(sock->LastError(), net::WSAENOTSOCK);

    Connect();
    EXPECT_EQ(sock->Send(hide, 0, false), int(hide.size()));
    EXPECT_EQ(peer.Read(hide.size()), hide);
    EXPECT_EQ(core.results, (std::vector<int>{0, -1, int(hide.size())}));
}

TEST_F(SockBoardTest, FramesTheSocketCannotTakeAreQueuedAndWrittenInOrder)
{
    Connect();
    // Far more than the kernel buffers hold while the peer does not read.
    constexpr int kFrames = 3000;
    Bytes expected;
    int queued = 0;
    for (int i = 0; i < kFrames; ++i) {
        Bytes payload(4086, std::uint8_t(i));
        payload[0] = std::uint8_t(i >> 8);
        const Bytes frame = wire::EncodeCommandFrame(0x60, payload);
        ASSERT_EQ(frame.size(), 4096u);
        expected.insert(expected.end(), frame.begin(), frame.end());
        const int result = sock->Send(frame, 0, false);
        ASSERT_NE(result, net::SOCKET_ERROR);
        if (result == 0) ++queued;
    }
    EXPECT_GT(queued, 0);
    EXPECT_GT(sock->QueuedFrames(), 0u);

    Bytes received;
    std::atomic<bool> done = false;
    std::thread reader([&] {
        received = peer.Read(expected.size(), std::chrono::milliseconds(20000), false);
        done = true;
    });
    // The queue drains on write notifications, which need the event loop.
    const bool drained = QTest::qWaitFor([&] { return done.load(); }, 25000);
    reader.join();
    ASSERT_TRUE(drained);
    EXPECT_EQ(received.size(), expected.size());
    EXPECT_TRUE(received == expected);
    EXPECT_EQ(sock->QueuedFrames(), 0u);
    EXPECT_EQ(sock->QueuedBytes(), 0u);
    EXPECT_GT(core.cleared, 0);
}

TEST_F(SockBoardTest, CommandsLongerThanAFrameGoOutAsSegments)
{
    Connect();
    struct Case
    {
        std::size_t payload;
        std::uint32_t target;
        std::size_t frames;
    };
    for (const Case c : {Case{4086, 0, 1}, Case{4087, 0, 2}, Case{4076, 7, 1}, Case{4077, 7, 2}}) {
        SCOPED_TRACE(c.payload);
        const Bytes payload(c.payload, 0x42);
        wire::SegmentCounter counter = sock->Segments();
        const auto frames = wire::BuildCommandFrames(0x60, payload, c.target, counter);
        ASSERT_EQ(frames.size(), c.frames);
        Bytes expected;
        for (const auto& f : frames) {
            EXPECT_LE(f.size(), wire::kMaxSentFrame);
            expected.insert(expected.end(), f.begin(), f.end());
        }
        SendCommand(*sock, 0x60, payload, c.target);
        EXPECT_EQ(peer.Read(expected.size()), expected);
        EXPECT_EQ(sock->Segments().Value(), counter.Value());
    }
}

// The segments of a long message leave one per quiet time, driven by the event
// loop: the send returns with all but the first still queued, and a frame sent
// after them waits its turn.
TEST_F(SockBoardTest, LongMessagesArePacedAndNothingOvertakesThem)
{
    Connect();
    for (const std::uint32_t target : {0u, 7u}) {
        SCOPED_TRACE(target);
        const Bytes payload(100 * 1024, 0x5A);
        wire::SegmentCounter counter = sock->Segments();
        const auto segments = wire::BuildCommandFrames(0x60, payload, target, counter);
        ASSERT_GT(segments.size(), 20u);
        Bytes expected;
        for (const auto& f : segments) expected.insert(expected.end(), f.begin(), f.end());
        const Bytes small = wire::EncodeCommandFrame(0x66, {});
        expected.insert(expected.end(), small.begin(), small.end());

        SendCommand(*sock, 0x60, payload, target);
        EXPECT_EQ(sock->QueuedFrames(), segments.size() - 1);
        EXPECT_EQ(sock->Send(small, 0, false), 0);
        EXPECT_EQ(sock->QueuedFrames(), segments.size());
        EXPECT_EQ(peer.Read(expected.size(), std::chrono::milliseconds(10000)), expected);
        EXPECT_EQ(sock->QueuedFrames(), 0u);
    }
    EXPECT_EQ(std::count(core.results.begin(), core.results.end(), net::SOCKET_ERROR), 0);
}

// Closing drops the rest of a message already begun (it could never be put
// together) but keeps whole frames; destroying the socket with a message on its
// way and the pause timer running leaves nothing behind to fire.
TEST_F(SockBoardTest, ClosingOrDestroyingWithSegmentsWaitingIsClean)
{
    Connect();
    const Bytes payload(30 * 1024, 0x5A);
    const Bytes small = wire::EncodeCommandFrame(0x66, {});
    wire::SegmentCounter counter = sock->Segments();
    const auto segments = wire::BuildCommandFrames(0x60, payload, 0, counter);
    SendCommand(*sock, 0x60, payload, 0);
    sock->Send(small, 0, false);
    ASSERT_EQ(sock->QueuedFrames(), segments.size());
    sock->Close();
    EXPECT_EQ(sock->QueuedFrames(), 1u);
    EXPECT_EQ(sock->QueuedBytes(), small.size());
    EXPECT_EQ(peer.Read(segments[0].size() + 1, std::chrono::milliseconds(500)), segments[0]);

    peer.CloseConnection();
    Connect();
    SendCommand(*sock, 0x60, payload, 0);
    ASSERT_GT(sock->QueuedFrames(), 0u);
    sock.reset();
    QTest::qWait(100);
    EXPECT_EQ(peer.Read(segments[0].size() + 1, std::chrono::milliseconds(500)).size(), segments[0].size());
}

}  // namespace
}  // namespace slatix
