// One board's room logic driven by hand: what it sends while joining (against a
// scripted peer), the participant list, chat and remote commands, the receive
// gate during a synchronisation, segments and the statistics text.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "Slatix/collab/board/board_messages.h"
#include "Slatix/engine/file/board_file.h"
#include "Slatix/engine/model/entity_list.h"
#include "Slatix/engine/model/shape_entities.h"
#include "lib/compress/compression.h"
#include "lib/text/cp936.h"
#include "lib/wire/byte_stream.h"
#include "lib/wire/command_body.h"
#include "lib/wire/command_codes.h"
#include "lib/wire/room_messages.h"
#include "lib/wire/segment.h"
#include "loopback_peer.h"
#include "platform/core/tick_count.h"
#include "platform/net/socket_errors.h"
#include "platform/settings/paths.h"
#include "platform/win/prompter.h"
#include "session_fixture.h"

namespace slatix {
namespace {

using test::Bytes;
using Frame = std::vector<std::uint8_t>;

Frame CommandFrame(std::uint8_t code, const wire::VByteStream& payload)
{
    return wire::EncodeCommandFrame(code, payload.Bytes());
}

Frame ChatPayload(std::uint32_t sender, std::string_view cp936)
{
    wire::NetPacket p;
    p.WriteUInt32(sender);
    p.WriteBlob(Bytes(cp936));
    return p.ToVector();
}

Frame TestControlFrame(std::int32_t code, std::uint32_t sender)
{
    wire::NetPacket p;
    p.WriteInt32(code);
    p.WriteUInt32(sender);
    return CommandFrame(wire::CC_TESTCONTROL, p);
}

class ClockPin
{
public:
    explicit ClockPin(std::uint32_t start) : m_now(std::make_shared<std::uint32_t>(start))
    {
        SetTickCountSourceForTesting([now = m_now] { return *now; });
    }
    ~ClockPin() { SetTickCountSourceForTesting({}); }
    void Advance(std::uint32_t ms) { *m_now += ms; }

private:
    std::shared_ptr<std::uint32_t> m_now;
};

TEST(BoardSessionJoin, WhatTheBoardSendsFromConnectToListed)
{
    ClockPin clock(50000);
    test::TestBoard board;
    test::LoopbackPeer server;
    CBoardSession& s = *board.session;

    EXPECT_EQ(s.ConnectToServer(u"127.0.0.1", server.Port(), u"42", u"Anna"), -1);
    ASSERT_TRUE(server.Accept());
    ASSERT_TRUE(QTest::qWaitFor([&] { return board.events.Count("connect") == 1; }));
    EXPECT_EQ(board.events.Last("connect")->number, 0);
    EXPECT_EQ(server.Read(14), wire::EncodeGetUserId());
    EXPECT_TRUE(s.IsRoomConnected());

    // The user id reply: join, then the participant list request; the keep-alive runs.
    server.Write(wire::EncodeUserIdReply(5));
    const Frame join = wire::EncodeJoin({"42", 5, "Anna"});
    const Frame list = wire::EncodeGetUserList(5);
    EXPECT_EQ(server.Read(join.size() + list.size()), [&] {
        Frame both = join;
        both.insert(both.end(), list.begin(), list.end());
        return both;
    }());
    EXPECT_EQ(s.UserId(), 5u);
    EXPECT_TRUE(s.IsJoined());
    EXPECT_TRUE(board.window.HasTimer(kTimerKeepAlive));

    // A second reply on the same connection asks for the list again, no second join.
    server.Write(wire::EncodeUserIdReply(7));
    EXPECT_EQ(server.Read(list.size()), list);
    EXPECT_EQ(s.UserId(), 5u);

    // Nobody else here: synchronised, and a ping says so.
    server.Write(wire::EncodeUserListReply(""));
    const Frame ping = server.Read(16);
    ASSERT_EQ(ping.size(), 16u);
    EXPECT_EQ(wire::ParsePing(std::span(ping).subspan(4)), (wire::Ping{1, 1, 50000, -1}));
    EXPECT_TRUE(s.IsSynchronised());
    // Alone in the room, the board still looks for the file server it will log to.
    EXPECT_EQ(server.Read(6), wire::EncodeGetFileServer());

    // The ping comes back 120 ms later; the next one (a role change) carries the TTL.
    clock.Advance(120);
    server.Write(ping);
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.Ttl() == 120; }));
    board.core.SetRole(1);
    s.OnRoleChanged();
    const Frame second = server.Read(16);
    EXPECT_EQ(wire::ParsePing(std::span(second).subspan(4)), (wire::Ping{1, 0, 50120, 120}));

    // Already connected: 1, and nothing goes out.
    EXPECT_EQ(s.ConnectToServer(u"127.0.0.1", server.Port(), u"42", u"Anna"), 1);

    // A remote command: code and own id to the room.
    EXPECT_EQ(s.TestControl(u"eXiT"), 0);
    EXPECT_EQ(s.TestControl(u""), -1);
    EXPECT_EQ(server.Read(18), TestControlFrame(kTestExit, 5));

    // A real participant list: the event, then the file server is asked for.
    server.Write(wire::EncodeUserListReply("12\rAnna\n34\rBo\n"));
    EXPECT_EQ(server.Read(6), wire::EncodeGetFileServer());
    ASSERT_EQ(board.events.Count("list"), 1);
    EXPECT_EQ(board.events.Last("list")->text, u"12|Anna\r\n34|Bo\r\n");
    EXPECT_EQ(board.events.Last("list")->number, 0);
}

TEST(BoardSessionJoin, DisconnectingForGoodStopsEverything)
{
    test::TestBoard board;
    test::LoopbackPeer server;
    CBoardSession& s = *board.session;
    s.ConnectToServer(u"127.0.0.1", server.Port(), u"1", u"A");
    ASSERT_TRUE(server.Accept());
    server.Write(wire::EncodeUserIdReply(3));
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.IsJoined(); }));

    s.DisConnectServer();
    EXPECT_FALSE(s.RoomSocket().IsOpen());
    EXPECT_FALSE(s.IsRoomConnected());
    EXPECT_FALSE(board.window.HasTimer(kTimerReconnect));
    EXPECT_FALSE(board.window.HasTimer(kTimerKeepAlive));
    EXPECT_EQ(board.events.Count("disconnect"), 0);
}

class BoardSessionTest : public ::testing::Test
{
protected:
    test::TestBoard board;
    CBoardSession& s = *board.session;
};

TEST_F(BoardSessionTest, ParticipantsComeAndGo)
{
    board.Receive(wire::EncodeUserListReply("12\rAnna\n34\rBo\n"));
    ASSERT_EQ(s.Participants().size(), 2u);
    EXPECT_EQ(s.Participants()[1].name, u"Bo");

    board.Receive(wire::EncodeJoin({"42", 56, wire::Utf16ToCp936(u"张三")}));
    ASSERT_EQ(board.events.Count("login"), 1);
    EXPECT_EQ(board.events.Last("login")->number, 56);
    EXPECT_EQ(board.events.Last("login")->text, u"张三");

    // Names longer than a participant record holds are cut, not refused.
    board.Receive(wire::EncodeJoin({"42", 57, std::string(200, 'x')}));
    EXPECT_EQ(board.events.Last("login")->text, std::u16string(kMaxUserName, u'x'));
    EXPECT_EQ(s.Participants().size(), 4u);

    board.Receive(wire::EncodeUserLogout(12));
    ASSERT_EQ(board.events.Count("logout"), 1);
    EXPECT_EQ(board.events.Last("logout")->number, 12);
    EXPECT_EQ(board.events.Last("logout")->text, u"Anna");
    board.Receive(wire::EncodeUserLogout(99));
    EXPECT_EQ(board.events.Count("logout"), 1);
    EXPECT_EQ(s.Participants().size(), 3u);

    // A later list is the whole room again.
    board.Receive(wire::EncodeUserListReply("\"7\rQuoted\nName\"\n"));
    ASSERT_EQ(s.Participants().size(), 1u);
    EXPECT_EQ(board.events.Last("list")->text, u"7|Quoted\nName\r\n");

    // An empty list counts as synchronised and fires nothing.
    board.Receive(wire::EncodeUserListReply(""));
    EXPECT_TRUE(s.IsSynchronised());
    EXPECT_EQ(board.events.Count("list"), 2);
}

TEST_F(BoardSessionTest, ChatAndRemoteCommands)
{
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    qputenv("SLATIX_DATA_HOME", data.path().toLocal8Bit());
    board.Receive(wire::EncodeUserListReply("34\rBo\n"));

    board.Receive(wire::EncodeCommandFrame(wire::CC_MESSAGE, ChatPayload(34, wire::Utf16ToCp936(u"你好"))));
    ASSERT_EQ(board.events.Count("message"), 1);
    const auto* chat = board.events.Last("message");
    EXPECT_EQ(chat->number, 34);
    EXPECT_EQ(chat->text, u"Bo");
    EXPECT_EQ(chat->text2, u"你好");
    // From somebody not listed: no name. Cut short: the fields are 0 and empty.
    board.Receive(wire::EncodeCommandFrame(wire::CC_MESSAGE, ChatPayload(77, "hi")));
    EXPECT_EQ(board.events.Last("message")->text, u"");
    board.Receive(wire::EncodeCommandFrame(wire::CC_MESSAGE, Frame{1, 0}));
    EXPECT_EQ(board.events.Last("message")->number, 0);

    board.Receive(TestControlFrame(kTestExit, 34));
    board.Receive(TestControlFrame(kTestDisconnect, 34));
    board.Receive(TestControlFrame(9, 34));
    ASSERT_EQ(board.events.Count("exit"), 2);
    EXPECT_EQ(board.events.events[board.events.events.size() - 2].number, 1);
    EXPECT_EQ(board.events.Last("exit")->number, 0);

    // "SaveResult" twice: the statistics land in <id>.log, then <id>(0).log.
    board.Receive(wire::EncodeUserIdReply(5));
    ASSERT_EQ(s.UserId(), 5u);
    board.Receive(TestControlFrame(kTestSaveResult, 34));
    board.Receive(TestControlFrame(kTestSaveResult, 34));
    const QString folder = paths::SlatixFolder();
    QFile first(folder + QStringLiteral("/5.log"));
    QFile second(folder + QStringLiteral("/5(0).log"));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    ASSERT_TRUE(second.open(QIODevice::ReadOnly));
    const std::string saved = first.readAll().toStdString();
    EXPECT_EQ(wire::Cp936ToUtf16(saved), s.GetTotalInfo() + u"\r\n");
    EXPECT_EQ(saved.rfind("Total:", 0), 0u);

    // "Reset" zeroes the counts.
    board.Receive(wire::EncodeCommandFrame(wire::CC_CLEAR, Frame{1, 0}));
    EXPECT_EQ(s.Statistics().CountOf(17), 1);
    board.Receive(TestControlFrame(kTestReset, 34));
    EXPECT_EQ(s.Statistics().CountOf(17), 0);
    qunsetenv("SLATIX_DATA_HOME");
}

TEST_F(BoardSessionTest, WhileSynchronisingOnlyTheSynchronisationGetsThrough)
{
    s.SetSynchronising(true);
    const Frame entity = wire::EncodeCommandFrame(wire::CC_DRAWENTITY, Frame{1, 2, 3});
    Frame forwarded = entity;
    forwarded[4] |= wire::kForwardedMark;

    board.Receive(forwarded);
    EXPECT_EQ(s.DeferredCount(), 0u);
    board.Receive(entity);
    EXPECT_EQ(s.DeferredCount(), 1u);
    // The room's join answers are dropped, not kept.
    board.Receive(wire::EncodeUserListReply("12\rAnna\n"));
    board.Receive(wire::EncodeUserIdReply(9));
    EXPECT_EQ(board.events.Count("list"), 0);
    EXPECT_EQ(s.UserId(), 0u);
    EXPECT_EQ(s.DeferredCount(), 1u);
    // Synchronisation traffic passes, and so does a request for this board (it
    // is refused at once); a clear waits (and is not counted).
    board.Receive(wire::EncodeCodeOnly(0x55));
    board.Receive(wire::EncodeCommandFrame(wire::CC_SYNCHRONOUSEEND, Frame{}));
    board.Receive(wire::EncodeSyncAsk(34));
    board.Receive(wire::EncodeCommandFrame(wire::CC_CLEAR, Frame{1, 0}));
    EXPECT_EQ(s.DeferredCount(), 2u);
    EXPECT_EQ(s.Statistics().CountOf(17), 0);
    EXPECT_EQ(s.GetTotalInfo(), u"Total:0, Synchronous:1, CmdList:2, AllEntityCnt:0\r\n");

    // The board asked for arrives (here an empty one): the synchronisation is
    // over, and what waited is applied and counted.
    board.Receive(wire::EncodeCommandFrame(wire::CC_SYNCHRONOUSEBODY, Frame{}));
    EXPECT_FALSE(s.IsSynchronising());
    EXPECT_TRUE(s.IsSynchronised());
    EXPECT_EQ(s.GetTotalInfo(), u"Total:1, Synchronous:0, CmdList:0, AllEntityCnt:0\r\n清屏[17]:1\r\n");
    for (int i = 0; i < 3; ++i) board.Receive(wire::EncodeCommandFrame(wire::CC_CLEAR, Frame{1, 0}));
    EXPECT_EQ(s.GetTotalInfo(), u"Total:4, Synchronous:0, CmdList:0, AllEntityCnt:0\r\n清屏[17]:4\r\n");
}

TEST(TrafficStats, TextListsCountedRecordsInTableOrder)
{
    TrafficStats stats;
    stats.Count(263);
    for (int i = 0; i < 3; ++i) stats.Count(17);
    EXPECT_FALSE(stats.Count(96));
    EXPECT_EQ(stats.Text(0, 0, 7),
              u"Total:4, Synchronous:0, CmdList:0, AllEntityCnt:7\r\n清屏[17]:3\r\n四边形[263]:1\r\n");
    stats.Reset();
    EXPECT_EQ(stats.Text(1, 2, 0), u"Total:0, Synchronous:1, CmdList:2, AllEntityCnt:0\r\n");
}

TEST_F(BoardSessionTest, SegmentsAreJoinedWhenTheirChainIsComplete)
{
    board.Receive(wire::EncodeUserListReply("34\rBo\n"));
    const std::string text(12000, 'q');
    const Frame payload = ChatPayload(34, text);
    wire::SegmentCounter counter(1000);
    const auto pieces = wire::BuildCommandFrames(wire::CC_MESSAGE, payload, 0, counter);
    ASSERT_EQ(pieces.size(), 3u);

    // The middle one missing: nothing yet. Then it comes.
    board.Receive(pieces[0]);
    board.Receive(pieces[2]);
    EXPECT_EQ(board.events.Count("message"), 0);
    board.Receive(pieces[1]);
    ASSERT_EQ(board.events.Count("message"), 1);
    EXPECT_EQ(board.events.Last("message")->text2, std::u16string(text.begin(), text.end()));

    // Out of order, and addressed to this board while it synchronises: the
    // server hands over the inner frames, which carry the forwarded mark.
    s.SetSynchronising(true);
    const auto addressed = wire::BuildCommandFrames(wire::CC_MESSAGE, payload, 9, counter);
    ASSERT_EQ(addressed.size(), 3u);
    for (int i : {2, 0, 1}) {
        const auto wrapper = wire::ParseAddressed(std::span(addressed[std::size_t(i)]).subspan(4));
        ASSERT_TRUE(wrapper);
        EXPECT_EQ(wrapper->target, 9u);
        s.OnPacket(wrapper->innerBody);
    }
    EXPECT_EQ(board.events.Count("message"), 2);
    EXPECT_EQ(s.DeferredCount(), 0u);
}

TEST_F(BoardSessionTest, AReturnedPingSetsTheTtl)
{
    ClockPin clock(9000);
    const Frame ping = wire::EncodePing({1, 1, 8880, -1});
    board.Receive(ping);
    EXPECT_EQ(s.Ttl(), 120);
    // Shorter than 11 body bytes: ignored.
    board.Receive(Frame{10, 0, 0, 0, 0x2A, 1, 1, 0, 0, 0, 0, 0, 0, 0x0D});
    EXPECT_EQ(s.Ttl(), 120);
}

}  // namespace
}  // namespace slatix

namespace slatix {
namespace {

// Every body the room side understands, cut at every length and with bytes
// flipped: the receive entry reads only what is there.
TEST_F(BoardSessionTest, DamagedBodiesAreReadSafely)
{
    QTemporaryDir data;
    qputenv("SLATIX_DATA_HOME", data.path().toLocal8Bit());
    wire::SegmentCounter counter(77);
    std::vector<Frame> frames = {
        wire::EncodeUserIdReply(5),
        wire::EncodeJoin({"42", 56, "Cy"}),
        wire::EncodeUserListReply("12\rAnna\n\"34\rB\no\"\n"),
        wire::EncodeUserLogout(12),
        wire::EncodePing({1, 1, 100, 5}),
        wire::EncodeCommandFrame(wire::CC_MESSAGE, ChatPayload(34, "hello")),
        TestControlFrame(kTestReset, 34),
        TestControlFrame(kTestRecvState, 34),
    };
    auto ints = [](std::uint8_t code, std::initializer_list<std::int32_t> values) {
        wire::NetPacket p;
        for (std::int32_t v : values) p.WriteInt32(v);
        return CommandFrame(code, p);
    };
    wire::NetPacket erase;
    for (std::int32_t v : {0, 1, 0, 0, 5, 5}) erase.WriteInt32(v);
    wire::NetPacket eraserRecord;
    for (std::int32_t v : {20, 2, 1, 1, 3, 3}) eraserRecord.WriteInt32(v);
    erase.WriteBlob(eraserRecord.Bytes());
    frames.push_back(CommandFrame(wire::CC_ERASE, erase));
    frames.push_back(ints(wire::CC_NEWPAGE, {4, 0x00500050, 3, 0, 0}));
    frames.push_back(ints(wire::CC_OPERATOR, {1, 7, 1, 0, 0, 10, 10, 2}));
    frames.push_back(ints(wire::CC_LAYER, {6, 1, 7, 100, 100}));
    frames.push_back(ints(wire::CC_PAINT, {1, 7, 255}));
    frames.push_back(ints(wire::CC_ZOOM, {1, 1}));
    frames.push_back(ints(wire::CC_SCROLL, {10, 10, 1}));
    frames.push_back(ints(wire::CC_TABPAGE, {1, -1}));
    frames.push_back(ints(wire::CC_BACKCOLOR, {-1}));
    for (auto& piece :
         wire::BuildCommandFrames(wire::CC_MESSAGE, ChatPayload(34, std::string(5000, 'x')), 0, counter)) {
        frames.push_back(std::move(piece));
    }
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (const Frame& frame : frames) {
        const std::span<const std::uint8_t> body = std::span(frame).subspan(4);
        for (std::size_t n = 0; n <= body.size(); n += body.size() > 64 ? 61 : 1) s.OnPacket(body.first(n));
        for (int round = 0; round < 200; ++round) {
            Frame damaged(body.begin(), body.end());
            for (int flips = 0; flips < 3; ++flips) damaged[next() % damaged.size()] ^= std::uint8_t(next());
            damaged[0] = body[0];  // keep the handler
            s.OnPacket(damaged);
        }
    }
    // Still a working board: a clean list afterwards is taken as it comes.
    board.Receive(wire::EncodeUserListReply("9\rZed\n"));
    ASSERT_EQ(s.Participants().size(), 1u);
    EXPECT_EQ(s.Participants()[0].name, u"Zed");
    qunsetenv("SLATIX_DATA_HOME");
}

}  // namespace
}  // namespace slatix

namespace slatix {
namespace {

// A send that fails more than ten seconds after an earlier failure, with
// nothing good in between, drops the connection; a refusal to write now never does.
TEST_F(BoardSessionTest, TheFailureClockTurnsLastingFailuresIntoAReconnect)
{
    ClockPin clock(100000);
    test::LoopbackPeer server;
    s.ConnectToServer(u"127.0.0.1", server.Port(), u"1", u"A");
    ASSERT_TRUE(server.Accept());
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.IsRoomConnected(); }));
    // A received frame clears the clock.
    s.OnSendResult(-1, net::WSAECONNRESET);
    ASSERT_EQ(s.FailureClock(), 100000u);
    board.Receive(wire::EncodeUserLogout(1));
    EXPECT_EQ(s.FailureClock(), 0u);

    struct Step
    {
        std::uint32_t advance;
        int result;
        int error;
        std::uint32_t clockAfter;  // 0 = cleared
        bool dropped;
    };
    const Step steps[] = {
        {0, -1, net::WSAECONNRESET, 100000, false},
        {5000, -1, net::WSAECONNRESET, 105000, false},    // within ten seconds: the clock moves on
        {11000, -1, net::WSAEWOULDBLOCK, 116000, false},  // refused for now: never a reason to drop
        {1000, 14, 0, 0, false},                          // a good send clears it
        {1000, -1, net::WSAECONNRESET, 118000, false},
        {10001, -1, net::WSAECONNRESET, 0, true},
    };
    for (const Step& step : steps) {
        clock.Advance(step.advance);
        s.OnSendResult(step.result, step.error);
        EXPECT_EQ(s.FailureClock(), step.clockAfter);
        EXPECT_EQ(s.IsRoomConnected(), !step.dropped);
    }
    EXPECT_TRUE(s.IsReconnecting());
    EXPECT_TRUE(board.window.HasTimer(kTimerReconnect));
}

}  // namespace
}  // namespace slatix

namespace slatix {
namespace {

class ReceivedDrawingTest : public BoardSessionTest
{
protected:
    void SetUp() override
    {
        board.core.InitCanvas(kCanvasWidth, kCanvasHeight, board.window.Handle(), 100);
        board.core.NewPage(0, {}, kPageWhiteboard, false, false);
        board.core.NewPage(0, {}, kPageWhiteboard, false, false);
    }
    // The message another board sends for a rectangle on a page.
    Frame RectangleMessage(int pageId, RECT box, std::uint32_t* id = nullptr)
    {
        CElectronicPenCore other;
        other.MutableAttributes().SetRect(kAttrDragRect, box);
        CRectangle shape(pageId, 0, 0, &other);
        shape.LoadAttributes();
        shape.Create();
        if (id) *id = shape.m_dwId;
        return wire::EncodeCommandFrame(wire::CC_DRAWENTITY, wire::CompressBuffer(shape.SerializeToBytes(false)));
    }
    static Frame Ints(std::uint8_t code, std::initializer_list<std::int32_t> values)
    {
        wire::NetPacket p;
        for (std::int32_t v : values) p.WriteInt32(v);
        return CommandFrame(code, p);
    }
    int EntitiesOn(int pageId) { return int(board.core.Entities().GetPage(pageId)->entities.size()); }
};

TEST_F(ReceivedDrawingTest, CommandsApplyToTheBoardAndAreCounted)
{
    std::uint32_t id = 0;
    board.Receive(RectangleMessage(1, {10, 10, 60, 40}, &id));
    EXPECT_EQ(EntitiesOn(1), 1);
    ASSERT_NE(board.core.Entities().FindEntity(1, id), nullptr);

    // A clear empties the receiver's current page, whichever page the sender cleared.
    ASSERT_EQ(board.core.CurrentPageId(), 2);
    board.Receive(RectangleMessage(2, {10, 10, 60, 40}));
    EXPECT_EQ(EntitiesOn(2), 1);
    for (int i = 0; i < 3; ++i) board.Receive(wire::EncodeCommandFrame(wire::CC_CLEAR, Frame{1, 0}));
    EXPECT_EQ(EntitiesOn(2), 0);
    EXPECT_EQ(EntitiesOn(1), 1);
    EXPECT_EQ(s.GetTotalInfo(),
              u"Total:5, Synchronous:0, CmdList:0, AllEntityCnt:1\r\n清屏[17]:3\r\n四边形[263]:2\r\n");

    // Layer operations 4 and 5, and ids on the wrong page, change nothing.
    for (int op : {4, 5}) board.Receive(Ints(wire::CC_LAYER, {op, 1, std::int32_t(id)}));
    board.Receive(Ints(wire::CC_LAYER, {kLayerDelete, 2, std::int32_t(id)}));
    board.Receive(Ints(wire::CC_PAINT, {2, std::int32_t(id), 0x0000FF}));
    EXPECT_EQ(EntitiesOn(1), 1);
    EXPECT_NE(board.core.Entities().FindEntity(1, id)->m_crFill, 0x0000FFu);
    board.Receive(Ints(wire::CC_PAINT, {1, std::int32_t(id), 0x0000FF}));
    EXPECT_EQ(board.core.Entities().FindEntity(1, id)->m_crFill, 0x0000FFu);
    board.Receive(Ints(wire::CC_LAYER, {kLayerDelete, 1, std::int32_t(id)}));
    EXPECT_EQ(EntitiesOn(1), 0);

    // Pages: created under the sender's id, made (un)available, removed.
    wire::NetPacket page;
    page.WriteInt32(4);
    for (char16_t c : std::u16string(u"P7")) page.WriteInt16(std::int16_t(c));
    for (std::int32_t v : {7, 0, int(kPageWhiteboard)}) page.WriteInt32(v);
    board.Receive(CommandFrame(wire::CC_NEWPAGE, page));
    ASSERT_NE(board.core.Entities().GetPage(7), nullptr);
    EXPECT_EQ(board.core.Entities().GetPage(7)->name, u"P7");
    wire::NetPacket available;
    available.WriteInt32(7);
    available.WriteByte(0);
    board.Receive(CommandFrame(wire::CC_PAGEAVAILABLY, available));
    EXPECT_FALSE(board.core.Entities().GetPage(7)->available);
    board.Receive(Ints(wire::CC_RemovePage, {7}));
    EXPECT_EQ(board.core.Entities().GetPage(7), nullptr);
    EXPECT_EQ(s.Statistics().CountOf(98), 1);
    EXPECT_EQ(s.Statistics().CountOf(57), 1);
}

TEST_F(ReceivedDrawingTest, DamagedDrawingsAddNothing)
{
    const Frame good = RectangleMessage(2, {10, 10, 60, 40});
    Frame broken = good;
    broken[broken.size() - 5] ^= 0x5A;  // inside the compressed stream
    board.Receive(broken);
    board.Receive(wire::EncodeCommandFrame(wire::CC_DRAWENTITY, wire::CompressBuffer(Frame{4, 0, 0, 0, 1, 2})));
    board.Receive(wire::EncodeCommandFrame(wire::CC_DRAWENTITY, Frame{1, 2, 3}));
    // An eraser record that claims more points than it holds.
    wire::NetPacket erase;
    for (std::int32_t v : {0, 2, 0, 0, 5, 5}) erase.WriteInt32(v);
    wire::NetPacket record;
    record.WriteInt32(20);
    record.WriteInt32(1000000);
    erase.WriteBlob(record.Bytes());
    board.Receive(CommandFrame(wire::CC_ERASE, erase));
    EXPECT_EQ(EntitiesOn(2), 0);
    EXPECT_EQ(s.Statistics().CountOf(263), 0);

    // While synchronising, a forwarded entity is applied and a plain one waits.
    s.SetSynchronising(true);
    Frame forwarded = good;
    forwarded[4] |= wire::kForwardedMark;
    board.Receive(forwarded);
    board.Receive(RectangleMessage(2, {0, 0, 5, 5}));
    EXPECT_EQ(EntitiesOn(2), 1);
    EXPECT_EQ(s.DeferredCount(), 1u);
}

// What the room did while a board was on its way follows that board, in order;
// what reached the board's sender before it saved is not applied twice. Three
// shapes a, b, c on page 2; "a up one layer" happened before the sender saved,
// "c down one layer" after. Applying the first twice, or the second not at all,
// gives another order. A shape drawn on the board itself meanwhile stays, once.
TEST(BoardSessionSynchronisation, WhatWaitedFollowsTheBoardInOrder)
{
    ScriptedPrompter prompter;
    const ScopedPrompter scope(prompter);
    auto layer = [](int op, std::uint32_t id) {
        wire::NetPacket p;
        for (std::int32_t v : {op, 2, std::int32_t(id)}) p.WriteInt32(v);
        return CommandFrame(wire::CC_LAYER, p);
    };
    auto blob = [](std::uint8_t code, std::span<const std::uint8_t> bytes) {
        wire::NetPacket p;
        p.WriteBlob(bytes);
        return wire::EncodeCommandFrame(code, p.Bytes());
    };
    enum class Start { kAsk, kAlreadyWaiting };
    enum class End { kPeerBoard, kResentBoard, kDamagedPeerBoard, kTimeout };
    struct Case
    {
        const char* what;
        Start start;
        End end;
    };
    const Case cases[] = {
        {"board from a peer", Start::kAsk, End::kPeerBoard},
        {"board re-sent to the room", Start::kAlreadyWaiting, End::kResentBoard},
        {"damaged board: everything that waited", Start::kAsk, End::kDamagedPeerBoard},
        {"no board within the time: everything that waited", Start::kAsk, End::kTimeout},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prompter.shown.clear();
        test::TestBoard board;
        CBoardSession& s = *board.session;
        board.core.InitCanvas(kCanvasWidth, kCanvasHeight, board.window.Handle(), 100);
        board.core.NewPage(0, {}, kPageWhiteboard, false, false);
        board.core.NewPage(0, {}, kPageWhiteboard, false, false);
        std::uint32_t a = 0;
        std::uint32_t b = 0;
        std::uint32_t cc = 0;
        for (auto [id, x] : {std::pair{&a, 10}, {&b, 100}, {&cc, 200}}) {
            CElectronicPenCore other;
            other.MutableAttributes().SetRect(kAttrDragRect, RECT{x, 10, x + 50, 40});
            CRectangle shape(2, 0, 0, &other);
            shape.LoadAttributes();
            shape.Create();
            *id = shape.m_dwId;
            board.Receive(
                wire::EncodeCommandFrame(wire::CC_DRAWENTITY, wire::CompressBuffer(shape.SerializeToBytes(false))));
        }
        board.Receive(wire::EncodeUserListReply("34\rBo\n"));
        // The sender's board: a already moved up.
        board.Receive(layer(kLayerUp, a));
        const auto senderBoard = wire::CompressBuffer(SaveBoardToBytes(board.core, false, false));
        board.Receive(layer(kLayerDown, a));

        if (c.start == Start::kAsk) {
            s.RequestSync();
        } else {
            s.SetSynchronising(true);
        }
        ASSERT_TRUE(s.IsSynchronising());
        board.Receive(layer(kLayerUp, a));
        board.Receive(wire::EncodeJoin({"7", 56, "Cy"}));
        // The fence: the answer to the list request that followed the ask, or
        // the announcement of the re-send.
        if (c.end == End::kResentBoard) {
            board.Receive(wire::EncodeBeginResync());
        } else {
            board.Receive(wire::EncodeUserListReply("34\rBo\n"));
        }
        board.Receive(layer(kLayerDown, cc));
        EXPECT_EQ(board.events.Count("login"), 0);
        // Drawn here meanwhile: a board that arrives lacks it, so it is drawn again.
        board.core.MutableAttributes().SetRect(kAttrDragRect, RECT{300, 10, 350, 40});
        auto own = std::make_unique<CRectangle>(2, 0, board.window.Handle(), &board.core);
        own->LoadAttributes();
        own->Create();
        const std::uint32_t r = own->m_dwId;
        own->Send(0, false);
        board.core.Entities().AddEntity(2, std::move(own));

        switch (c.end) {
            case End::kPeerBoard:
                board.Receive(blob(wire::CC_SYNCHRONOUSEBODY | wire::kForwardedMark, senderBoard));
                break;
            case End::kResentBoard:
                board.Receive(blob(wire::CC_RESYNC, senderBoard));
                break;
            case End::kDamagedPeerBoard:
                board.Receive(blob(wire::CC_SYNCHRONOUSEBODY | wire::kForwardedMark, Frame(40, 0x55)));
                break;
            case End::kTimeout:
                SendMessage(board.window.Handle(), WM_TIMER, kTimerSyncTimeout, 0);
                EXPECT_EQ(prompter.shown.size(), 1u);
                break;
        }
        EXPECT_FALSE(s.IsSynchronising());
        EXPECT_EQ(s.DeferredCount(), 0u);
        std::vector<std::uint32_t> order;
        for (const auto& e : board.core.Entities().GetPage(2)->entities) order.push_back(e->m_dwId);
        EXPECT_EQ(order, (std::vector<std::uint32_t>{b, cc, a, r}));
        // Not drawing: applied whichever way the synchronisation ended.
        EXPECT_EQ(board.events.Count("login"), 1);
    }
}

// A long entity comes in pieces, and the board a late board gets holds it only
// when its last piece reached the sender before it saved. One complete before
// the mark of that point is in the board and must not be applied again; one
// still open there must be put together from all its pieces after the load.
TEST(BoardSessionSynchronisation, PiecesOfALongEntityStillOpenAtTheFenceAreKept)
{
    ScriptedPrompter prompter;
    const ScopedPrompter scope(prompter);
    wire::SegmentCounter counter(500);
    auto pieces = [&](std::uint32_t& id, int x) {
        CElectronicPenCore other;
        other.MutableAttributes().SetRect(kAttrDragRect, RECT{x, 10, x + 50, 40});
        CRectangle shape(1, 0, 0, &other);
        shape.LoadAttributes();
        shape.Create();
        id = shape.m_dwId;
        const Frame whole =
            wire::EncodeCommandFrame(wire::CC_DRAWENTITY, wire::CompressBuffer(shape.SerializeToBytes(false)));
        auto frames = wire::SplitIntoSegments(whole, 24, 0, counter);
        EXPECT_GE(frames.size(), 3u);
        return frames;
    };
    std::uint32_t done = 0;
    std::uint32_t open = 0;
    const auto donePieces = pieces(done, 10);
    const auto openPieces = pieces(open, 100);
    const std::size_t half = openPieces.size() / 2;

    // The board it gets: the sender had all of the first entity.
    test::TestBoard sender;
    sender.core.InitCanvas(kCanvasWidth, kCanvasHeight, sender.window.Handle(), 100);
    sender.core.NewPage(0, {}, kPageWhiteboard, false, false);
    for (const Frame& f : donePieces) sender.Receive(f);
    ASSERT_NE(sender.core.Entities().FindEntity(1, done), nullptr);
    wire::NetPacket senderBoard;
    senderBoard.WriteBlob(wire::CompressBuffer(SaveBoardToBytes(sender.core, false, false)));

    test::TestBoard board;
    board.core.InitCanvas(kCanvasWidth, kCanvasHeight, board.window.Handle(), 100);
    board.core.NewPage(0, {}, kPageWhiteboard, false, false);
    board.Receive(wire::EncodeUserListReply("34\rBo\n"));
    board.session->RequestSync();
    for (const Frame& f : donePieces) board.Receive(f);
    for (std::size_t i = 0; i < half; ++i) board.Receive(openPieces[i]);
    board.Receive(wire::EncodeUserListReply("34\rBo\n"));  // the fence
    for (std::size_t i = half; i < openPieces.size(); ++i) board.Receive(openPieces[i]);
    board.Receive(wire::EncodeCommandFrame(wire::CC_SYNCHRONOUSEBODY | wire::kForwardedMark, senderBoard.Bytes()));

    ASSERT_FALSE(board.session->IsSynchronising());
    std::vector<std::uint32_t> ids;
    for (const auto& e : board.core.Entities().GetPage(1)->entities) ids.push_back(e->m_dwId);
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{done, open}));
}

}  // namespace
}  // namespace slatix
