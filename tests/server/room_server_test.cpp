#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <regex>
#include <thread>

#include "board_join.h"
#include "lib/wire/command_body.h"
#include "lib/wire/command_codes.h"
#include "lib/wire/room_messages.h"
#include "lib/wire/segment.h"
#include "server_process.h"
#include "test_client.h"

namespace slatix::server::test {
namespace {

using namespace slatix::wire;

struct Board
{
    std::unique_ptr<TestClient> client;
    std::uint32_t userId = 0;
    std::string list;  // the participant list the board got after joining
};

class RoomServer : public ::testing::Test
{
protected:
    void SetUp() override { start({}); }

    void start(std::vector<std::string> extra)
    {
        std::vector<std::string> args{"--port", "0", "--bind", "127.0.0.1", "--file-server", "files.local:9100"};
        args.insert(args.end(), extra.begin(), extra.end());
        server = std::make_unique<ServerProcess>(SLATIX_ROOMD_PATH, args);
        ASSERT_TRUE(server->Started()) << server->Stderr();
    }

    // GET_USERID, join, participant list: what a board does after connecting.
    Board join(const std::string& room, const std::string& name, int receiveBuffer = 0)
    {
        Board b;
        b.client = std::make_unique<TestClient>(server->Port(), receiveBuffer);
        EXPECT_TRUE(b.client->Connected());
        const JoinReplies replies = JoinOver(*b.client, room, name);
        b.userId = replies.userId;
        if (replies.list) b.list = *replies.list;
        return b;
    }

    std::unique_ptr<ServerProcess> server;
};

TEST_F(RoomServer, BoardsSeeEachOtherJoinAndLeave)
{
    Board anna = join("12", "Anna");
    EXPECT_NE(anna.userId, 0u);
    EXPECT_EQ(anna.list, "") << "nobody else in the room yet";

    Board bo = join("12", "Bo");
    EXPECT_NE(bo.userId, anna.userId);
    EXPECT_EQ(bo.list, std::to_string(anna.userId) + "\rAnna\n");

    const auto announced = anna.client->ReceiveCode(JOIN_STREAM_CONTROLLER);
    ASSERT_TRUE(announced);
    EXPECT_EQ(ParseJoin(*announced), (JoinMessage{"12", bo.userId, "Bo"}));

    Board other = join("99", "Cy");
    EXPECT_EQ(other.list, "") << "rooms are separate";

    bo.client->Close();
    const auto logout = anna.client->ReceiveCode(SC_USERLOGOUT);
    ASSERT_TRUE(logout);
    EXPECT_EQ(ParseUserLogout(*logout), bo.userId);
    EXPECT_FALSE(other.client->Receive(300ms)) << "a room hears nothing of another";
}

TEST_F(RoomServer, AnswersPingAndFileServerRequests)
{
    Board b = join("5", "Dee");
    const auto ping = EncodePing({1, 1, 123456, 42});
    b.client->Send(ping);
    const auto back = b.client->ReceiveCode(CC_PING);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, Bytes(ping.begin() + 4, ping.end())) << "returned unchanged";
    EXPECT_EQ(ParsePingTick(*back), 123456u);

    b.client->Send(EncodeGetFileServer());
    const auto info = b.client->ReceiveCode(FILE_SERVER_INFO);
    ASSERT_TRUE(info);
    EXPECT_EQ(ParseFileServerInfo(*info), (FileServerInfo{9100, "files.local"}));
}

TEST_F(RoomServer, RelaysToTheRestOfTheRoomOnly)
{
    Board a = join("1", "A");
    Board b = join("1", "B");
    Board c = join("2", "C");
    a.client->ReceiveCode(JOIN_STREAM_CONTROLLER);

    const auto clear = EncodeCommandFrame(CC_CLEAR, Bytes{1, 0});
    a.client->Send(clear);
    const auto got = b.client->ReceiveCode(CC_CLEAR);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, Bytes(clear.begin() + 4, clear.end()));

    // A sender cannot fake the forwarded mark on a relayed body.
    auto marked = EncodeCommandFrame(CC_PAINT | kForwardedMark, Bytes{9});
    a.client->Send(marked);
    const auto unmarked = b.client->ReceiveCode(CC_PAINT);
    ASSERT_TRUE(unmarked);
    EXPECT_EQ((*unmarked)[0], CC_PAINT);

    EXPECT_FALSE(a.client->Receive(300ms)) << "the sender gets nothing back";
    EXPECT_FALSE(c.client->Receive(100ms));
}

TEST_F(RoomServer, AddressedMessagesReachTheirTargetMarkedAsForwarded)
{
    Board a = join("3", "A");
    Board b = join("3", "B");
    Board c = join("3", "C");
    Board elsewhere = join("4", "D");
    a.client->Send(EncodeAddressedFrame(b.userId, CC_HIDEPOINT, {}));
    const auto got = b.client->ReceiveCode(CC_HIDEPOINT);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, (Bytes{CC_HIDEPOINT | kForwardedMark, 0, 0, 0, 0, 0x0D}));

    a.client->Send(EncodeAddressedFrame(elsewhere.userId, CC_HIDEPOINT, {}));
    EXPECT_FALSE(c.client->ReceiveCode(CC_HIDEPOINT, 300ms));
    EXPECT_FALSE(elsewhere.client->ReceiveCode(CC_HIDEPOINT, 100ms)) << "only members of the sender's room";
}

TEST_F(RoomServer, LongMessagesArriveAsSegmentsThatReassemble)
{
    Board a = join("8", "A");
    Board b = join("8", "B");
    Board c = join("8", "C");
    const Bytes payload = [] {
        Bytes p(20000);
        for (std::size_t i = 0; i < p.size(); ++i) p[i] = std::uint8_t(i * 7);
        return p;
    }();
    SegmentCounter counter(500);
    for (const auto& frame : BuildCommandFrames(CC_DRAWENTITY, payload, 0, counter)) a.client->Send(frame);
    for (const auto& frame : BuildCommandFrames(CC_DRAWENTITY, payload, c.userId, counter)) a.client->Send(frame);

    for (Board* receiver : {&b, &c}) {
        SegmentReassembler r;
        std::vector<Bytes> done;
        while (done.size() < (receiver == &c ? 2u : 1u)) {
            const auto segment = receiver->client->ReceiveCode(CC_SEGMENTMSG);
            ASSERT_TRUE(segment) << "after " << done.size() << " messages";
            auto result = r.Add(*CommandPayload(*segment));
            if (result.status == SegmentReassembler::Status::Complete) {
                auto body = result.Body();
                done.emplace_back(body.begin(), body.end());
            }
        }
        const Bytes whole = EncodeCommandFrame(CC_DRAWENTITY, payload);
        EXPECT_EQ(done[0], Bytes(whole.begin() + kFrameHeaderSize, whole.end()));
        if (receiver == &c) {
            EXPECT_EQ(done[1][0], CC_DRAWENTITY | kForwardedMark);
        }
    }
}

TEST_F(RoomServer, SynchronisationRequestsGoToAReadyBoard)
{
    Board teacher = join("6", "T");
    Board guest = join("6", "G");
    teacher.client->Send(EncodePing({1, 1, 1, -1}));
    teacher.client->ReceiveCode(CC_PING);
    guest.client->Send(EncodeSyncRequest(guest.userId));
    const auto ask = teacher.client->ReceiveCode(SC_SYNCHRONOUS);
    ASSERT_TRUE(ask);
    EXPECT_EQ(ParseSyncAsk(*ask), guest.userId);
}

// A late board asks for a board, then at once for the participant list: the
// list tells it which relays the board it gets already holds (those before
// it). A drawing relayed after the ask went out is missing from that board,
// so it must reach the asker after the list, even when it got into the room
// between the two requests. Seen as a late joiner missing a shape for good.
TEST_F(RoomServer, WhatIsRelayedAfterASynchronisationAskReachesTheAskerAfterItsList)
{
    Board teacher = join("6", "T");
    Board drawer = join("6", "C");
    Board late = join("6", "L");
    teacher.client->Send(EncodePing({1, 1, 1, -1}));
    ASSERT_TRUE(teacher.client->ReceiveCode(CC_PING));

    late.client->Send(EncodeSyncRequest(late.userId));
    ASSERT_TRUE(teacher.client->ReceiveCode(SC_SYNCHRONOUS)) << "the teacher's board is taken from here on";
    const auto drawing = EncodeCommandFrame(CC_DRAWENTITY, Bytes{1, 2, 3});
    drawer.client->Send(drawing);
    ASSERT_TRUE(teacher.client->ReceiveCode(CC_DRAWENTITY)) << "the room has relayed it";
    late.client->Send(EncodeGetUserList(late.userId));

    const auto first = late.client->Receive();
    ASSERT_TRUE(first);
    EXPECT_EQ((*first)[0], CS_GETUSERLIST) << "the drawing overtook the list";
    const auto second = late.client->Receive();
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, Bytes(drawing.begin() + kFrameHeaderSize, drawing.end()));

    // Once answered, relays flow straight on; and an asker that never asks
    // for its list is not kept waiting: whatever it sends next lets them go.
    drawer.client->Send(drawing);
    EXPECT_TRUE(late.client->ReceiveCode(CC_DRAWENTITY));
    late.client->Send(EncodeSyncRequest(late.userId));
    ASSERT_TRUE(teacher.client->ReceiveCode(SC_SYNCHRONOUS));
    drawer.client->Send(drawing);
    ASSERT_TRUE(teacher.client->ReceiveCode(CC_DRAWENTITY));
    late.client->Send(EncodePing({1, 0, 2, -1}));
    EXPECT_TRUE(late.client->ReceiveCode(CC_DRAWENTITY));
}

TEST_F(RoomServer, MalformedFramesCloseOnlyTheirConnection)
{
    Board ok = join("7", "Ok");
    for (const Bytes& bad : {Bytes{1, 0, 0, 0, 0x11}, Bytes{0xFF, 0xFF, 0x0F, 0x00, 0x11}}) {
        TestClient c(server->Port());
        c.Send(bad);
        EXPECT_TRUE(c.WaitClosed());
    }
    ok.client->Send(EncodePing({}));
    EXPECT_TRUE(ok.client->ReceiveCode(CC_PING));
}

TEST(RoomServerStats, StatisticsAlsoComeOnAnInterval)
{
    ServerProcess server(SLATIX_ROOMD_PATH, {"--port", "0", "--bind", "127.0.0.1", "--stats-interval", "0.1"});
    ASSERT_TRUE(server.Started());
    EXPECT_TRUE(server.WaitForStdout("stats connections=0 ", 3, 3000ms)) << server.Stdout();
}

TEST_F(RoomServer, PrintsStatisticsOnSignalAndStopsCleanly)
{
    Board a = join("9", "A");
    server->Signal(SIGUSR1);
    ASSERT_TRUE(server->WaitForStdout("stats ", 1, 3000ms));
    EXPECT_NE(server->Stdout().find("connections=1 "), std::string::npos) << server->Stdout();
    EXPECT_NE(server->Stdout().find("rooms=1 "), std::string::npos) << server->Stdout();
    EXPECT_EQ(server->Stop(SIGTERM), 0);
    EXPECT_TRUE(a.client->WaitClosed(1000ms));
}

// Small kernel buffers make the daemon queue for a board that falls behind,
// with frames the socket took only in part.
class RoomServerSmallBuffers : public RoomServer
{
protected:
    void SetUp() override { start({"--socket-buffer", "32K"}); }
};

TEST_F(RoomServerSmallBuffers, ABoardThatFallsBehindGetsEveryByteInOrderWithoutHoldingUpTheOthers)
{
    Board teacher = join("backlog", "teacher");
    Board fast = join("backlog", "fast");
    Board slow = join("backlog", "slow", 4096);
    ASSERT_TRUE(teacher.client->ReceiveCode(JOIN_STREAM_CONTROLLER));
    ASSERT_TRUE(teacher.client->ReceiveCode(JOIN_STREAM_CONTROLLER));
    ASSERT_TRUE(fast.client->ReceiveCode(JOIN_STREAM_CONTROLLER));

    // Lengths vary so that the socket cuts frames at many different places;
    // every byte depends on the command, so a resumed frame that skips or
    // repeats bytes shows.
    auto command = [](std::uint32_t i) {
        Bytes payload(700 + (i * 37) % 1500);
        for (std::size_t k = 0; k < payload.size(); ++k) payload[k] = std::uint8_t(i + k * 13);
        StoreU32(payload.data(), i);
        return EncodeCommandFrame(CC_DRAWENTITY, payload);
    };
    auto body = [&](std::uint32_t i) {
        const Bytes frame = command(i);
        return Bytes(frame.begin() + kFrameHeaderSize, frame.end());
    };

    // The slow board reads in bursts with pauses, so that its socket fills and
    // drains again and again while the commands keep coming: about 1 MB, far
    // more than its socket holds, and less than the queue limits let a board
    // fall behind by.
    constexpr std::uint32_t kCommands = 700;
    std::vector<Bytes> slowGot;
    std::thread slowReader([&] {
        while (slowGot.size() < kCommands) {
            auto got = slow.client->Receive(5000ms);
            if (!got) return;
            slowGot.push_back(std::move(*got));
            if (slowGot.size() % 8 == 0) std::this_thread::sleep_for(1ms);
        }
    });
    for (std::uint32_t i = 0; i < kCommands; ++i) {
        ASSERT_TRUE(teacher.client->Send(command(i)));
        const auto got = fast.client->Receive(3000ms);
        if (!got || *got != body(i)) {
            slowReader.join();
            FAIL() << "the board that reads is held up or misled at command " << i;
        }
    }
    slowReader.join();
    ASSERT_EQ(slowGot.size(), kCommands) << "commands never reached the board that fell behind";
    for (std::uint32_t i = 0; i < kCommands; ++i) ASSERT_EQ(slowGot[i], body(i)) << "command " << i;

    // Caught up, it is served at once again, behind nothing.
    ASSERT_TRUE(teacher.client->Send(command(kCommands)));
    EXPECT_EQ(slow.client->Receive(3000ms), body(kCommands));
    EXPECT_EQ(fast.client->Receive(3000ms), body(kCommands));
    EXPECT_FALSE(slow.client->Receive(200ms));
}

// One board never reads. Whichever limit catches it first, the server must
// drop it while a reading board in the same room keeps getting every command,
// in order.
struct SlowClientCase
{
    const char* name;
    std::vector<std::string> limits;
    const char* reason;       // as logged
    std::uint64_t minQueued;  // bytes queued when it was dropped
    std::uint64_t maxQueued;
};

class RoomServerLimits : public ::testing::TestWithParam<SlowClientCase>
{
};

TEST_P(RoomServerLimits, ANeverReadingBoardIsDroppedWhileOthersKeepReceiving)
{
    // A small kernel send buffer keeps what the kernel holds for the stuck
    // board small, so that the server's own queue does the holding.
    std::vector<std::string> args{"--port", "0", "--bind", "127.0.0.1", "--socket-buffer", "32K"};
    args.insert(args.end(), GetParam().limits.begin(), GetParam().limits.end());
    ServerProcess server(SLATIX_ROOMD_PATH, args);
    ASSERT_TRUE(server.Started());
    auto joinRoom = [&](const std::string& name, int receiveBuffer) {
        auto c = std::make_unique<TestClient>(server.Port(), receiveBuffer);
        c->Send(EncodeGetUserId());
        const std::uint32_t id = *ParseUserIdReply(*c->ReceiveCode(GET_USERID));
        c->Send(EncodeJoin({"busy", id, name}));
        // The list comes back after the join took effect, so boards join in order.
        c->Send(EncodeGetUserList(id));
        EXPECT_TRUE(c->ReceiveCode(CS_GETUSERLIST));
        return std::make_pair(std::move(c), id);
    };
    auto teacher = joinRoom("teacher", 0).first;
    auto reader = joinRoom("reader", 0).first;
    auto [stuck, stuckId] = joinRoom("stuck", 4096);
    teacher->ReceiveCode(JOIN_STREAM_CONTROLLER);
    teacher->ReceiveCode(JOIN_STREAM_CONTROLLER);
    reader->ReceiveCode(JOIN_STREAM_CONTROLLER);

    // About 2 MB/s for 2.5 s: more than any of the limits lets through.
    constexpr std::uint32_t kCommands = 2500;
    Bytes payload(2000, 0x5A);
    std::uint32_t nextExpected = 0;
    bool stuckGone = false;
    for (std::uint32_t i = 0; i < kCommands; ++i) {
        StoreU32(payload.data(), i);
        ASSERT_TRUE(teacher->Send(EncodeCommandFrame(CC_DRAWENTITY, payload)));
        // The reader keeps up as a board would.
        while (auto body = reader->Receive(i + 1 == kCommands ? 5000ms : 0ms)) {
            if ((*body)[0] == SC_USERLOGOUT) {
                EXPECT_EQ(ParseUserLogout(*body), stuckId);
                stuckGone = true;
                continue;
            }
            ASSERT_EQ((*body)[0], CC_DRAWENTITY) << "unexpected code";
            ASSERT_EQ(LoadU32(CommandPayload(*body)->data()), nextExpected) << "lost or reordered";
            if (++nextExpected == kCommands) break;
        }
        if (i % 10 == 0) std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(nextExpected, kCommands);
    if (!stuckGone) stuckGone = reader->ReceiveCode(SC_USERLOGOUT, 5000ms).has_value();
    EXPECT_TRUE(stuckGone) << server.Stderr();

    server.Signal(SIGUSR1);
    ASSERT_TRUE(server.WaitForStdout("stats ", 1, 3000ms));
    EXPECT_NE(server.Stdout().find("slow_disconnects=1 "), std::string::npos) << server.Stdout();
    std::smatch m;
    const std::string log = server.Stderr();
    ASSERT_TRUE(std::regex_search(log, m, std::regex(std::string(GetParam().reason) + " \\(queued (\\d+) bytes\\)")))
        << log;
    EXPECT_GE(std::stoull(m[1]), GetParam().minQueued);
    EXPECT_LE(std::stoull(m[1]), GetParam().maxQueued);
}

// Out of descriptors, a waiting client fails every accept at once; the daemon
// must pause between tries rather than spin on it, and take the client once a
// descriptor is free again.
TEST(RoomServerDescriptors, OutOfDescriptorsTheDaemonWaitsInsteadOfSpinning)
{
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer runtime opens pipes to probe memory; with no descriptor
    // left it takes every object for a bad one and stops the daemon.
    GTEST_SKIP() << "needs descriptors the sanitizer runtime would take";
#endif
    ServerProcess server("/usr/bin/prlimit",
                         {"--nofile=32:32", SLATIX_ROOMD_PATH, "--port", "0", "--bind", "127.0.0.1"});
    ASSERT_TRUE(server.Started()) << server.Stderr();
    std::vector<std::unique_ptr<TestClient>> clients;
    clients.reserve(40);
    for (int i = 0; i < 40; ++i) clients.push_back(std::make_unique<TestClient>(server.Port()));
    const auto failures = [&server] {
        const std::string log = server.Stderr();
        std::ptrdiff_t n = 0;
        for (std::size_t at = log.find("accept failed"); at != std::string::npos;
             at = log.find("accept failed", at + 1))
            ++n;
        return n;
    };
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (failures() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
    ASSERT_GE(failures(), 1) << "the limit was not reached";
    std::this_thread::sleep_for(1s);
    EXPECT_LE(failures(), 3) << server.Stderr().substr(0, 2000);

    // Once descriptors are free again, boards are served.
    clients.clear();
    TestClient late(server.Port());
    ASSERT_TRUE(late.Send(EncodeGetUserId()));
    EXPECT_TRUE(late.ReceiveCode(GET_USERID, 5s));
}

INSTANTIATE_TEST_SUITE_P(Limits, RoomServerLimits,
                         ::testing::Values(SlowClientCase{"soft",
                                                          {"--queue-soft", "256K", "--queue-soft-seconds", "1",
                                                           "--queue-hard", "4M", "--write-timeout", "5"},
                                                          "soft limit for too long",
                                                          256 * 1024,
                                                          4 * 1024 * 1024},
                                           SlowClientCase{"hard",
                                                          {"--queue-soft", "256K", "--queue-soft-seconds", "30",
                                                           "--queue-hard", "1M", "--write-timeout", "30"},
                                                          "over the hard limit",
                                                          1024 * 1024,
                                                          1024 * 1024 + 2100},
                                           SlowClientCase{"deadline",
                                                          {"--queue-soft", "64M", "--queue-soft-seconds", "30",
                                                           "--queue-hard", "128M", "--write-timeout", "1"},
                                                          "write deadline passed",
                                                          0,
                                                          64 * 1024 * 1024}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace slatix::server::test
