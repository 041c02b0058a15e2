// Room daemons sharing rooms through a real redis-server: boards spread over
// three daemons must behave as if they were on one.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <memory>
#include <set>
#include <thread>

#include "lib/wire/command_body.h"
#include "lib/wire/command_codes.h"
#include "lib/wire/room_messages.h"
#include "redis_process.h"
#include "server/roomd/cluster_message.h"
#include "server_process.h"
#include "test_client.h"

namespace slatix::server::test {
namespace {

using namespace slatix::wire;

// One connected participant: its connection, the id the daemon handed out, and the list it
// received after joining.
struct Board
{
    std::unique_ptr<TestClient> client;
    std::uint32_t userId = 0;
    std::vector<Participant> list;  // what the board was told after joining
};

// Comparing sets of ids ignores order and names.
std::set<std::uint32_t> idsOf(const std::vector<Participant>& list)
{
    std::set<std::uint32_t> ids;
    for (const auto& p : list) ids.insert(p.userId);
    return ids;
}

// ReceiveCode results are bodies without the frame header, so expected frames are cut the same
// way. The frame must be at least kFrameHeaderSize long.
Bytes bodyOf(const Bytes& frame) { return Bytes(frame.begin() + kFrameHeaderSize, frame.end()); }

// Each test gets one redis-server and three room daemons that all use it, started anew in SetUp.
class RoomCluster : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The RedisProcess constructor gives up after five ports, and nothing here works without
        // it.
        ASSERT_TRUE(redis.Running());
        for (int i = 0; i < 3; ++i) startDaemon(i);
    }

    void startDaemon(int i)
    {
        // Port 0 lets each daemon choose its own port, read back through Port(). The short
        // presence expiry keeps detection of a dead daemon within the tests' waits. Two file
        // servers let the first test see rooms spread over both.
        daemons[std::size_t(i)] = std::make_unique<ServerProcess>(
            SLATIX_ROOMD_PATH, std::vector<std::string>{"--port", "0", "--bind", "127.0.0.1", "--redis",
                                                        redis.Address(), "--presence-expiry", "0.8", "--file-server",
                                                        "files-a.local:9100", "--file-server", "files-b.local:9100"});
        ASSERT_TRUE(daemons[std::size_t(i)]->Started()) << daemons[std::size_t(i)]->Stderr();
        // Linked before the test starts, so that every board is seen by all.
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        // If the log line never appears within 5 s, the loop just ends, and the test goes on
        // without a failure here.
        while (daemons[std::size_t(i)]->Stderr().find("connected to Redis") == std::string::npos &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
    }

    // Sends the join and the list request one after the other without waiting. The list reply
    // therefore comes after the join was handled, so the list shows who joined before. If no id
    // arrives, a non-fatal failure is recorded and the board returns with userId 0 and an empty
    // list.
    Board join(int daemon, const std::string& room, const std::string& name)
    {
        Board b;
        b.client = std::make_unique<TestClient>(daemons[std::size_t(daemon)]->Port());
        b.client->Send(EncodeGetUserId());
        const auto reply = b.client->ReceiveCode(GET_USERID);
        EXPECT_TRUE(reply);
        if (!reply) return b;
        b.userId = *ParseUserIdReply(*reply);
        b.client->Send(EncodeJoin({room, b.userId, name}));
        b.client->Send(EncodeGetUserList(b.userId));
        const auto list = b.client->ReceiveCode(CS_GETUSERLIST);
        EXPECT_TRUE(list);
        if (list) b.list = ParseUserList(*ParseUserListReply(*list));
        return b;
    }

    // Waits until `board` has heard of `count` joins.
    static void awaitJoins(Board& board, int count)
    {
        // An ASSERT inside a void helper only returns from the helper, so the calling test goes on
        // after a failure.
        for (int i = 0; i < count; ++i) ASSERT_TRUE(board.client->ReceiveCode(JOIN_STREAM_CONTROLLER));
    }

    // Counts the stats lines already printed, sends SIGUSR1 and waits for one more. For example,
    // with 2 earlier lines it waits for 3, then returns the last one. On timeout it returns "",
    // which callers' find treats as not found.
    std::string stats(int daemon)
    {
        auto& d = *daemons[std::size_t(daemon)];
        const std::string before = d.Stdout();
        int lines = 0;
        for (std::size_t at = before.find("stats "); at != std::string::npos; at = before.find("stats ", at + 1))
            ++lines;
        d.Signal(SIGUSR1);
        if (!d.WaitForStdout("stats ", lines + 1, 3s)) return {};
        const std::string out = d.Stdout();
        const auto start = out.rfind("stats ");
        // If no newline follows yet, find gives npos and substr takes the rest of the output.
        return out.substr(start, out.find('\n', start) - start);
    }

    // Declared before daemons, so it is built first for SetUp to check and destroyed after the
    // daemons.
    RedisProcess redis;
    std::array<std::unique_ptr<ServerProcess>, 3> daemons;
};

TEST_F(RoomCluster, BoardsOnThreeDaemonsShareTheirRoomAndOnlyTheirRoom)
{
    // Each join waits for its list, so each list holds exactly the boards that joined the same
    // room earlier, on any daemon.
    Board anna = join(0, "7", "Anna");
    Board bo = join(1, "7", "Bo");
    Board cy = join(2, "7", "Cy");
    Board dee = join(1, "8", "Dee");  // same daemon as Bo, other room
    Board eve = join(2, "8", "Eve");

    EXPECT_TRUE(anna.list.empty());
    EXPECT_EQ(idsOf(bo.list), (std::set{anna.userId}));
    // Cy on daemon 2 lists Anna on daemon 0 and Bo on daemon 1, while Dee, who shares Bo's daemon,
    // is absent.
    EXPECT_EQ(idsOf(cy.list), (std::set{anna.userId, bo.userId}));
    EXPECT_EQ(eve.list, (std::vector<Participant>{{dee.userId, "Dee"}}));
    // Anna hears Bo's join, checked in full, then Cy's; Bo hears Cy's.
    const auto toAnna = anna.client->ReceiveCode(JOIN_STREAM_CONTROLLER);
    ASSERT_TRUE(toAnna);
    EXPECT_EQ(ParseJoin(*toAnna), (JoinMessage{"7", bo.userId, "Bo"}));
    awaitJoins(anna, 1);
    awaitJoins(bo, 1);

    // Every board's commands reach the others of its room, in the order sent,
    // and never come back to the sender or reach the other room.
    for (Board* sender : {&anna, &bo, &cy}) {
        // The first payload byte is the command's index, so receiving 0 to 19 in sequence shows
        // order kept across daemons.
        for (std::uint8_t n = 0; n < 20; ++n) sender->client->Send(EncodeCommandFrame(CC_PAINT, Bytes{n, 0x0D}));
        for (Board* receiver : {&anna, &bo, &cy}) {
            if (receiver == sender) continue;
            for (std::uint8_t n = 0; n < 20; ++n) {
                const auto got = receiver->client->ReceiveCode(CC_PAINT);
                ASSERT_TRUE(got) << "command " << int(n);
                // Room relays carry the plain code: kForwardedMark is added only to addressed
                // messages.
                EXPECT_EQ(*got, bodyOf(EncodeCommandFrame(CC_PAINT, Bytes{n, 0x0D}))) << "in order, unmarked";
            }
        }
    }
    // Dee sets the forwarded bit herself, and Eve must receive the code with the bit cleared.
    const auto marked = EncodeCommandFrame(CC_CLEAR | kForwardedMark, Bytes{1, 0x0D});
    dee.client->Send(marked);
    const auto inRoom8 = eve.client->ReceiveCode(CC_CLEAR);
    ASSERT_TRUE(inRoom8);
    EXPECT_EQ((*inRoom8)[0], CC_CLEAR) << "a sender cannot fake the forwarded mark";
    for (Board* b : {&anna, &bo, &cy, &dee})
        EXPECT_FALSE(b->client->ReceiveCode(CC_PAINT, 300ms).has_value()) << "echo or leak";
    for (Board* b : {&anna, &bo, &cy}) EXPECT_FALSE(b->client->ReceiveCode(CC_CLEAR, 100ms)) << "room 8 leaked";

    // An addressed message reaches its user on another daemon only, marked.
    const auto inner = EncodeCommandFrame(CC_MESSAGE, Bytes{'h', 'i'});
    // Addressed to Cy on daemon 2. The expected body is the inner body with kForwardedMark set on
    // its first byte, and Bo, in the same room, must get nothing.
    anna.client->Send(EncodeAddressedWrapper(cy.userId, inner));
    const auto addressed = cy.client->ReceiveCode(CC_MESSAGE);
    ASSERT_TRUE(addressed);
    Bytes expected = bodyOf(inner);
    expected[0] |= kForwardedMark;
    EXPECT_EQ(*addressed, expected);
    EXPECT_FALSE(bo.client->ReceiveCode(CC_MESSAGE, 300ms));

    // Pings are answered by the board's own daemon; the file server is the
    // same for a room whichever daemon is asked, and rooms use both.
    bo.client->Send(EncodePing({1, 1, 77, 3}));
    EXPECT_TRUE(bo.client->ReceiveCode(CC_PING));
    std::set<std::string> hosts;
    // Rooms 101 to 112 are each probed from all three daemons. Each room must get one file server
    // whichever daemon answers, and over twelve rooms both configured hosts must appear.
    for (int room = 1; room <= 12; ++room) {
        std::optional<FileServerInfo> first;
        for (int d = 0; d < 3; ++d) {
            Board b = join(d, std::to_string(100 + room), "probe");
            b.client->Send(EncodeGetFileServer());
            const auto info = b.client->ReceiveCode(FILE_SERVER_INFO);
            ASSERT_TRUE(info);
            const auto parsed = ParseFileServerInfo(*info);
            if (!first) first = parsed;
            EXPECT_EQ(parsed, first) << "room " << room << " on daemon " << d;
        }
        // first is set by the daemon 0 probe and compared against the other two.
        hosts.insert(first->host);
    }
    EXPECT_EQ(hosts, (std::set<std::string>{"files-a.local", "files-b.local"}));

    // Leaving is seen on every daemon.
    bo.client->Close();
    // Bo's daemon is 1, so these logouts reach daemons 0 and 2 through Redis.
    for (Board* b : {&anna, &cy}) {
        const auto logout = b->client->ReceiveCode(SC_USERLOGOUT);
        ASSERT_TRUE(logout);
        EXPECT_EQ(ParseUserLogout(*logout), bo.userId);
    }
    Board late = join(0, "7", "Late");
    // Bo is gone from the shared membership, not only from the daemon that held him.
    EXPECT_EQ(idsOf(late.list), (std::set{anna.userId, cy.userId}));
}

TEST_F(RoomCluster, AKilledDaemonsBoardsAreLoggedOutElsewhere)
{
    Board anna = join(0, "3", "Anna");
    Board bo = join(1, "3", "Bo");
    Board cy = join(1, "3", "Cy");
    // Both joins must be heard before the kill, so that both boards are registered.
    awaitJoins(anna, 2);

    // SIGKILL gives daemon 1 no chance to announce leaves, so the others have to notice its
    // presence lapsing. The two logouts may come in either order, so they are collected in a set.
    daemons[1]->Stop(SIGKILL);
    std::set<std::uint32_t> gone;
    for (int i = 0; i < 2; ++i) {
        // Well within a few presence expiries (0.8 s).
        const auto logout = anna.client->ReceiveCode(SC_USERLOGOUT, 4s);
        ASSERT_TRUE(logout) << daemons[0]->Stderr();
        gone.insert(*ParseUserLogout(*logout));
    }
    EXPECT_EQ(gone, (std::set{bo.userId, cy.userId}));
    Board dee = join(2, "3", "Dee");
    EXPECT_EQ(idsOf(dee.list), (std::set{anna.userId})) << "nor are they listed any more";
    // Dee's join must still reach Anna after the kill.
    ASSERT_TRUE(anna.client->ReceiveCode(JOIN_STREAM_CONTROLLER));

    // A daemon stopped cleanly says goodbye for its boards itself.
    EXPECT_EQ(daemons[2]->Stop(SIGTERM), 0);
    // A SIGTERM stop exits with status 0, and Dee's logout comes from daemon 2 itself.
    const auto logout = anna.client->ReceiveCode(SC_USERLOGOUT, 3s);
    ASSERT_TRUE(logout);
    EXPECT_EQ(ParseUserLogout(*logout), dee.userId);
}

TEST_F(RoomCluster, ADaemonStalledPastItsPresenceAnnouncesItsBoardsAgain)
{
    Board anna = join(0, "4", "Anna");
    Board bo = join(1, "4", "Bo");
    awaitJoins(anna, 1);

    // SIGSTOP freezes daemon 1 without closing its sockets, so only its presence lapses.
    daemons[1]->Signal(SIGSTOP);
    const auto logout = anna.client->ReceiveCode(SC_USERLOGOUT, 4s);
    // SIGCONT goes out before the ASSERT, so a failure does not leave the daemon stopped at
    // teardown.
    daemons[1]->Signal(SIGCONT);
    ASSERT_TRUE(logout);
    EXPECT_EQ(ParseUserLogout(*logout), bo.userId);
    // Back from the stall, it finds its presence gone and says who it holds.
    const auto again = anna.client->ReceiveCode(JOIN_STREAM_CONTROLLER, 4s);
    ASSERT_TRUE(again);
    EXPECT_EQ(ParseJoin(*again), (JoinMessage{"4", bo.userId, "Bo"}));
    // Relaying from Bo works again after the announcement.
    bo.client->Send(EncodeCommandFrame(CC_PAINT, Bytes{3, 0x0D}));
    EXPECT_TRUE(anna.client->ReceiveCode(CC_PAINT));
    Board cy = join(2, "4", "Cy");
    // Cy lists Bo, so Bo's membership was written back to Redis.
    EXPECT_EQ(idsOf(cy.list), (std::set{anna.userId, bo.userId}));
}

TEST_F(RoomCluster, ServesItsOwnBoardsWhileRedisIsDownAndRelaysAgainAfter)
{
    Board anna = join(0, "5", "Anna");
    Board ann2 = join(0, "5", "Ann2");
    Board bo = join(1, "5", "Bo");
    awaitJoins(anna, 2);

    // Each stats call can itself wait up to 3 s, so the loop may run past its 5 s deadline.
    redis.Kill();
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (stats(0).find("redis=down") == std::string::npos && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    EXPECT_NE(stats(0).find("redis=down"), std::string::npos);
    EXPECT_NE(daemons[0]->Stderr().find("unreachable"), std::string::npos);

    // Boards on the same daemon still reach each other, pings still return.
    anna.client->Send(EncodeCommandFrame(CC_PAINT, Bytes{1, 0x0D}));
    EXPECT_TRUE(ann2.client->ReceiveCode(CC_PAINT));
    bo.client->Send(EncodePing({0, 0, 5, 0}));
    EXPECT_TRUE(bo.client->ReceiveCode(CC_PING));
    // Bo is on daemon 1 and Anna on daemon 0, so Anna's paint has no path to Bo.
    EXPECT_FALSE(bo.client->ReceiveCode(CC_PAINT, 200ms)) << "no link: nothing crossed";

    // Start reuses the same port, so the daemons can reconnect to the address they were given. The
    // new server holds no data.
    ASSERT_TRUE(redis.Start());
    // Each daemon gets up to 6 s to report the link up again.
    for (int d = 0; d < 3; ++d) {
        const auto relinked = std::chrono::steady_clock::now() + 6s;
        while (stats(d).find("redis=up") == std::string::npos && std::chrono::steady_clock::now() < relinked)
            std::this_thread::sleep_for(50ms);
        ASSERT_NE(stats(d).find("redis=up"), std::string::npos) << "daemon " << d;
    }
    // Relay resumes both ways.
    anna.client->Send(EncodeCommandFrame(CC_PAINT, Bytes{2, 0x0D}));
    EXPECT_TRUE(bo.client->ReceiveCode(CC_PAINT));
    bo.client->Send(EncodeCommandFrame(CC_CLEAR, Bytes{1, 0x0D}));
    EXPECT_TRUE(anna.client->ReceiveCode(CC_CLEAR));
    // Past a presence expiry nobody was taken for dead for the restart.
    EXPECT_FALSE(anna.client->ReceiveCode(SC_USERLOGOUT, 1200ms));
    // Redis lost its data: the participants were told to it again.
    Board cy = join(2, "5", "Cy");
    // Redis came back empty, so a full list shows that each daemon wrote its boards back.
    EXPECT_EQ(idsOf(cy.list), (std::set{anna.userId, ann2.userId, bo.userId}));
    EXPECT_FALSE(cy.list.empty());
    // The new id differs from all earlier ones, even though Redis lost its data.
    for (const std::uint32_t id : {anna.userId, ann2.userId, bo.userId}) EXPECT_NE(cy.userId, id) << "id reused";
}

TEST_F(RoomCluster, UserIdsStayUniqueUnderConcurrentJoins)
{
    constexpr int kPerDaemon = 120;  // more than one block of ids each
    std::array<std::vector<std::uint32_t>, 3> ids;
    std::vector<std::thread> threads;
    threads.reserve(3);
    for (int d = 0; d < 3; ++d) {
        // Each thread opens its 120 connections and sends every request before reading, so
        // requests to all three daemons overlap. Each thread writes only its own ids slot, and the
        // slots are read after join.
        threads.emplace_back([&, d] {
            std::vector<std::unique_ptr<TestClient>> clients;
            clients.reserve(kPerDaemon);
            for (int i = 0; i < kPerDaemon; ++i) {
                clients.push_back(std::make_unique<TestClient>(daemons[std::size_t(d)]->Port()));
                clients.back()->Send(EncodeGetUserId());
            }
            // A missing reply is skipped, and the size check below counts it.
            for (auto& c : clients)
                if (const auto reply = c->ReceiveCode(GET_USERID))
                    ids[std::size_t(d)].push_back(*ParseUserIdReply(*reply));
        });
    }
    for (auto& t : threads) t.join();
    std::set<std::uint32_t> all;
    for (const auto& perDaemon : ids) {
        EXPECT_EQ(perDaemon.size(), std::size_t(kPerDaemon));
        all.insert(perDaemon.begin(), perDaemon.end());
    }
    // 360 distinct ids across the three daemons means no id was handed out twice.
    EXPECT_EQ(all.size(), std::size_t(3 * kPerDaemon));
    EXPECT_EQ(all.count(0), 0u);
}

// A daemon that starts while Redis is away serves what it can; a board's id,
// and so its join, wait for Redis, and what the board sent meanwhile is handled
// in order once it is back.
TEST(RoomClusterStart, BoardsWaitForTheirIdsUntilRedisIsThere)
{
    // Redis is started only to get a port, then killed. Its address stays valid for the later
    // Start.
    RedisProcess redis;
    ASSERT_TRUE(redis.Running());
    redis.Kill();
    ServerProcess daemon(SLATIX_ROOMD_PATH, {"--port", "0", "--bind", "127.0.0.1", "--redis", redis.Address()});
    ASSERT_TRUE(daemon.Started()) << daemon.Stderr();
    TestClient board(daemon.Port());
    // Pings are answered with Redis down.
    board.Send(EncodePing({0, 0, 9, 0}));
    EXPECT_TRUE(board.ReceiveCode(CC_PING)) << "pings need no Redis";
    board.Send(EncodeGetUserId());
    // The join uses id 0 and goes out before any id is known.
    board.Send(EncodeJoin({"6", 0, "Anna"}));
    board.Send(EncodeGetUserList(0));
    board.Send(EncodePing({0, 0, 10, 0}));
    // Nothing arrives at all, not even the second ping, while the id is pending.
    EXPECT_FALSE(board.Receive(300ms)) << "nothing before the id";

    ASSERT_TRUE(redis.Start());
    const auto id = board.Receive(5s);
    ASSERT_TRUE(id);
    // kCodeMask removes flag bits before the code is compared.
    ASSERT_EQ((*id)[0] & kCodeMask, GET_USERID);
    EXPECT_NE(*ParseUserIdReply(*id), 0u);
    // The ping was held behind the id; the list comes once the room is read.
    const auto list = board.ReceiveCode(CS_GETUSERLIST);
    ASSERT_TRUE(list);
    // Anna is alone in room 6, so the list is empty.
    EXPECT_EQ(ParseUserListReply(*list), "");
}

// What daemons read from Redis is checked like what boards send.
TEST(ClusterMessage, RoundTripsAndRefusesMalformedBytes)
{
    // A relay and a join message are encoded and parsed back with a 1024-byte limit, and the
    // fields are compared.
    ClusterMessage relay;
    relay.kind = ClusterKind::Relay;
    relay.origin = 0x1122334455667788ull;
    relay.roomId = "42";
    relay.frame = EncodeCommandFrame(CC_PAINT, Bytes{1, 2, 3});
    ClusterMessage join;
    join.kind = ClusterKind::Join;
    join.origin = 9;
    join.roomId = "r";
    join.userId = 77;
    join.flags = kMemberTeacher;
    join.name = "Anna";
    for (const auto& m : {relay, join}) {
        const std::string bytes = EncodeClusterMessage(m);
        const auto parsed =
            ParseClusterMessage(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), 1024);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->origin, m.origin);
        EXPECT_EQ(parsed->roomId, m.roomId);
        EXPECT_EQ(parsed->userId, m.userId);
        EXPECT_EQ(parsed->name, m.name);
        EXPECT_EQ(parsed->frame, m.frame);
    }
    // Most malformed cases are cut from, or built on, one good relay encoding.
    const std::string good = EncodeClusterMessage(relay);
    const std::string leave = EncodeClusterMessage({ClusterKind::Leave, 1, "9", 5, 0, 0, {}, {}});
    struct Case
    {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"empty", ""},
        {"cut in the header", good.substr(0, 6)},
        {"room id longer than the rest", good.substr(0, 10)},
        {"frame cut short", good.substr(0, good.size() - 1)},
        {"two frames", good + std::string(good.end() - long(relay.frame.size()), good.end())},
        {"unknown kind", std::string(1, '\x09') + good.substr(1)},
        {"empty room id",
         std::string(1, '\x03') + std::string(8, '\0') + std::string(1, '\0') + '\x05' + std::string(3, '\0')},
        {"leave with trailing bytes", leave + "x"},
        {"frame over the size limit", EncodeClusterMessage([&] {
             // A 2000-byte payload exceeds the 1024 limit passed to the parser.
             ClusterMessage big = relay;
             big.frame = EncodeCommandFrame(CC_PAINT, Bytes(2000, 1));
             return big;
         }())},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(
            ParseClusterMessage(std::span(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size()), 1024))
            << c.what;
    // A member entry round-trips through its encoder, and a short input is refused.
    EXPECT_FALSE(ParseMemberEntry("short"));
    EXPECT_EQ(ParseMemberEntry(EncodeMemberEntry({5, 3, "Bo"}))->name, "Bo");
}

}  // namespace
}  // namespace slatix::server::test
