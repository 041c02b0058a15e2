// Two boards in one room whose connections land on different room daemons that
// share their rooms through Redis: to the boards it must look like one server.

#include <gtest/gtest.h>

#include <QTest>
#include <thread>

#include "Slatix/collab/board/board_messages.h"
#include "lib/wire/byte_stream.h"
#include "lib/wire/command_codes.h"
#include "session_fixture.h"
#include "tests/server/redis_process.h"
#include "tests/server/server_process.h"

namespace slatix {
namespace {

using server::test::RedisProcess;
using server::test::ServerProcess;

std::unique_ptr<ServerProcess> StartLinkedDaemon(const RedisProcess& redis)
{
    auto daemon = std::make_unique<ServerProcess>(
        SLATIX_ROOMD_PATH, std::vector<std::string>{"--port", "0", "--bind", "127.0.0.1", "--redis", redis.Address()});
    EXPECT_TRUE(daemon->Started());
    EXPECT_TRUE(QTest::qWaitFor([&] { return daemon->Stderr().find("connected to Redis") != std::string::npos; }));
    return daemon;
}

bool Join(test::TestBoard& board, std::uint16_t port, const std::u16string& name)
{
    board.session->ConnectToServer(u"127.0.0.1", std::int32_t(port), u"7", name);
    return QTest::qWaitFor(
        [&] {
            return board.session->IsJoined() && (board.session->IsSynchronised() || board.events.Count("list") > 0);
        },
        5000);
}

TEST(RoomOverRedis, BoardsOnTwoDaemonsMeetTalkAndPart)
{
    RedisProcess redis;
    ASSERT_TRUE(redis.Running());
    auto first = StartLinkedDaemon(redis);
    auto second = StartLinkedDaemon(redis);
    test::TestBoard anna;
    test::TestBoard bo;
    ASSERT_TRUE(Join(anna, first->Port(), u"Anna"));
    ASSERT_TRUE(Join(bo, second->Port(), u"Bo"));
    const std::uint32_t annaId = anna.session->UserId();
    const std::uint32_t boId = bo.session->UserId();
    EXPECT_NE(annaId, boId);

    ASSERT_TRUE(QTest::qWaitFor([&] { return anna.events.Count("login") == 1; }));
    EXPECT_EQ(anna.events.Last("login")->number, boId);
    ASSERT_EQ(bo.events.Count("list"), 1);
    EXPECT_EQ(bo.events.Last("list")->text, QString("%1|Anna\r\n").arg(annaId).toStdU16String());

    // A remote command crosses to the other daemon's board, not back.
    EXPECT_EQ(anna.session->TestControl(u"exit"), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bo.events.Count("exit") == 1; }));
    EXPECT_EQ(anna.events.Count("exit"), 0);

    // "RecvState" is answered to the asker only, as an addressed chat message
    // that has to find its way back across the daemons.
    bo.session->FileReceives().push_back({u"doc/Recv/12.jpg", 40960, 8192, 4096, 10, 1});
    anna.session->TestControl(u"RecvState");
    ASSERT_TRUE(QTest::qWaitFor([&] { return anna.events.Count("message") == 1; }));
    EXPECT_EQ(anna.events.Last("message")->number, boId);
    EXPECT_EQ(anna.events.Last("message")->text2,
              u"FileName:doc/Recv/12.jpg, FileSizze:40960, CurBlock/TotalBlock=2/10, try=1\n");
    EXPECT_EQ(bo.events.Count("message"), 0);

    // A message longer than a frame travels in segments and arrives whole.
    const std::string longText(20000, 'z');
    wire::NetPacket chat;
    chat.WriteUInt32(boId);
    chat.WriteBlob(test::Bytes(longText));
    bo.session->SendCommandTo(wire::CC_MESSAGE, chat.Bytes(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return anna.events.Count("message") == 2; }));
    EXPECT_EQ(anna.events.Last("message")->text2, std::u16string(longText.begin(), longText.end()));

    bo.session->DisConnectServer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return anna.events.Count("logout") == 1; }));
    EXPECT_EQ(anna.events.Last("logout")->number, boId);
    EXPECT_EQ(anna.events.Last("logout")->text, u"Bo");
}

}  // namespace
}  // namespace slatix
