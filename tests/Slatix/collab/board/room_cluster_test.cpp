// Two boards in one room whose connections land on different room daemons that
// share their rooms through Redis: to the boards it must look like one server.

#include <gtest/gtest.h>

#include <QTest>
#include <thread>

#include "Slatix/collab/board/board_messages.h"
#include "room_join.h"
#include "session_fixture.h"
#include "tests/server/redis_process.h"
#include "tests/server/server_process.h"

namespace slatix {
namespace {

using server::test::RedisProcess;
using server::test::ServerProcess;
using test::Join;

std::unique_ptr<ServerProcess> StartLinkedDaemon(const RedisProcess& redis)
{
    auto daemon = std::make_unique<ServerProcess>(
        SLATIX_ROOMD_PATH, std::vector<std::string>{"--port", "0", "--bind", "127.0.0.1", "--redis", redis.Address()});
    EXPECT_TRUE(daemon->Started());
    EXPECT_TRUE(QTest::qWaitFor([&] { return daemon->Stderr().find("connected to Redis") != std::string::npos; }));
    return daemon;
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
    ASSERT_TRUE(bo.session->Downloads().AddReceive(test::ReceivingFile(12, u"doc/Recv/12.jpg", 40960, 2, 1)));
    anna.session->TestControl(u"RecvState");
    ASSERT_TRUE(QTest::qWaitFor([&] { return anna.events.Count("message") == 1; }));
    EXPECT_EQ(anna.events.Last("message")->number, boId);
    EXPECT_EQ(anna.events.Last("message")->text2,
              u"FileName:doc/Recv/12.jpg, FileSizze:40960, CurBlock/TotalBlock=2/11, try=1\n");
    EXPECT_EQ(bo.events.Count("message"), 0);

    // A message longer than a frame travels in segments and arrives whole.
    const std::string longText(20000, 'z');
    test::SendChat(bo, boId, longText);
    ASSERT_TRUE(QTest::qWaitFor([&] { return anna.events.Count("message") == 2; }));
    EXPECT_EQ(anna.events.Last("message")->text2, std::u16string(longText.begin(), longText.end()));

    bo.session->DisConnectServer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return anna.events.Count("logout") == 1; }));
    EXPECT_EQ(anna.events.Last("logout")->number, boId);
    EXPECT_EQ(anna.events.Last("logout")->text, u"Bo");
}

}  // namespace
}  // namespace slatix
