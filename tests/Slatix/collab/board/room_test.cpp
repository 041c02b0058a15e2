// Boards in a room of the real room server, over loopback TCP: joining and
// seeing each other, pings, remote commands, addressed and segmented messages,
// large entities going out paced while the board keeps drawing, losing the
// server and finding it again, and leaving for good.

#include <gtest/gtest.h>
#include <signal.h>

#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

#include "Slatix/collab/board/board_messages.h"
#include "Slatix/collab/board/board_snapshot.h"
#include "Slatix/engine/file/board_file.h"
#include "Slatix/engine/model/entity_list.h"
#include "Slatix/engine/model/image_entity.h"
#include "Slatix/engine/model/shape_entities.h"
#include "gated_proxy.h"
#include "lib/compress/compression.h"
#include "lib/wire/byte_stream.h"
#include "lib/wire/command_body.h"
#include "lib/wire/command_codes.h"
#include "lib/wire/room_messages.h"
#include "loopback_peer.h"
#include "platform/settings/paths.h"
#include "platform/win/prompter.h"
#include "room_join.h"
#include "session_fixture.h"
#include "tests/server/board_join.h"
#include "tests/server/server_process.h"
#include "tests/server/test_client.h"
#include "tests/support/hex.h"

namespace slatix {
namespace {

using server::test::ServerProcess;
using test::Join;
using wire::test::FromHex;

std::unique_ptr<ServerProcess> StartRoomServer(std::uint16_t port = 0)
{
    auto server =
        std::make_unique<ServerProcess>(SLATIX_ROOMD_PATH, std::vector<std::string>{"--port", std::to_string(port)});
    EXPECT_TRUE(server->Started());
    return server;
}

// A canvas with its first page, as a board shows it before going into a room.
void OpenFirstPage(test::TestBoard& board)
{
    board.core.InitCanvas(kCanvasWidth, kCanvasHeight, board.window.Handle(), 100);
    board.core.NewPage(0, {}, kPageWhiteboard, false, false);
}

// Both boards have a canvas and a page before either joins, as a board has
// before it goes into a room.
void JoinWithCanvases(test::TestBoard& teacher, test::TestBoard& student, std::uint16_t port)
{
    for (test::TestBoard* b : {&teacher, &student}) OpenFirstPage(*b);
    ASSERT_TRUE(Join(teacher, port, u"T"));
    ASSERT_TRUE(Join(student, port, u"S"));
}

TEST(RoomOverTcp, TwoBoardsMeetTalkAndPart)
{
    auto server = StartRoomServer();
    test::TestBoard anna;
    test::TestBoard bo;
    ASSERT_TRUE(Join(anna, server->Port(), u"Anna"));
    EXPECT_EQ(anna.events.Count("connect"), 1);
    EXPECT_EQ(anna.events.Count("list"), 0);  // alone in the room
    ASSERT_TRUE(Join(bo, server->Port(), u"Bo"));
    const std::uint32_t annaId = anna.session->UserId();
    const std::uint32_t boId = bo.session->UserId();
    EXPECT_NE(annaId, boId);

    // Each learns of the other.
    ASSERT_TRUE(QTest::qWaitFor([&] { return anna.events.Count("login") == 1; }));
    EXPECT_EQ(anna.events.Last("login")->number, boId);
    EXPECT_EQ(anna.events.Last("login")->text, u"Bo");
    ASSERT_EQ(bo.events.Count("list"), 1);
    EXPECT_EQ(bo.events.Last("list")->text, QString("%1|Anna\r\n").arg(annaId).toStdU16String());

    // A ping comes back and sets the TTL.
    anna.session->SendPing();
    ASSERT_TRUE(QTest::qWaitFor([&] { return anna.session->Ttl() >= 0; }));
    EXPECT_LT(anna.session->Ttl(), 1000);

    // Remote commands reach the other board.
    EXPECT_EQ(anna.session->TestControl(u"exit"), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bo.events.Count("exit") == 1; }));
    EXPECT_EQ(bo.events.Last("exit")->number, 1);
    EXPECT_EQ(anna.events.Count("exit"), 0);

    QTemporaryDir data;
    qputenv("SLATIX_DATA_HOME", data.path().toLocal8Bit());
    anna.session->TestControl(u"SaveResult");
    const QString folder = paths::SlatixFolder();
    const QString first = folder + QStringLiteral("/%1.log").arg(boId);
    const QString second = folder + QStringLiteral("/%1(0).log").arg(boId);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(first); }));
    anna.session->TestControl(u"SaveResult");
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(second); }));
    qunsetenv("SLATIX_DATA_HOME");

    // "RecvState" is answered to the asker only, as a chat message.
    // A file under way is reported once, however often its description comes.
    ASSERT_TRUE(bo.session->Downloads().AddReceive(test::ReceivingFile(12, u"doc/Recv/12.jpg", 40960, 2, 1)));
    EXPECT_FALSE(bo.session->Downloads().AddReceive(test::ReceivingFile(12, u"doc/Recv/other.jpg", 1, 0, 1)));
    anna.session->TestControl(u"RecvState");
    ASSERT_TRUE(QTest::qWaitFor([&] { return anna.events.Count("message") == 1; }));
    EXPECT_EQ(anna.events.Last("message")->number, boId);
    EXPECT_EQ(anna.events.Last("message")->text, u"Bo");
    EXPECT_EQ(anna.events.Last("message")->text2,
              u"FileName:doc/Recv/12.jpg, FileSizze:40960, CurBlock/TotalBlock=2/11, try=1\n");
    EXPECT_EQ(bo.events.Count("message"), 0);

    // A message longer than a frame travels in segments and arrives whole.
    const std::string longText(20000, 'z');
    test::SendChat(anna, annaId, longText);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bo.events.Count("message") == 1; }));
    EXPECT_EQ(bo.events.Last("message")->text2, std::u16string(longText.begin(), longText.end()));

    // Leaving for good: the other board sees the logout, nothing reconnects.
    bo.session->DisConnectServer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return anna.events.Count("logout") == 1; }));
    EXPECT_EQ(anna.events.Last("logout")->number, boId);
    EXPECT_EQ(anna.events.Last("logout")->text, u"Bo");
    EXPECT_FALSE(bo.window.HasTimer(kTimerReconnect));
}

// What the engine's changes look like to another participant of the room.
TEST(RoomOverTcp, BoardChangesReachTheRoomAsCommandMessages)
{
    auto server = StartRoomServer();
    test::TestBoard board;
    ASSERT_TRUE(Join(board, server->Port(), u"Anna"));
    server::test::TestClient other(server->Port());
    ASSERT_TRUE(other.Send(wire::EncodeGetUserId()));
    const auto id = other.ReceiveCode(wire::GET_USERID);
    ASSERT_TRUE(id);
    ASSERT_TRUE(other.Send(wire::EncodeJoin({"7", *wire::ParseUserIdReply(*id), "Bo"})));
    ASSERT_TRUE(QTest::qWaitFor([&] { return board.events.Count("login") == 1; }));

    using Frame = std::vector<std::uint8_t>;
    CBoardSession& s = *board.session;
    const Frame entity(3000, 0x61);
    struct Case
    {
        const char* what;
        std::function<void()> send;
        std::uint8_t code;
        Frame payload;
    };
    const Case cases[] = {
        {"new page", [&] { s.SendNewPage(u"P1", 3, 0, 2); }, wire::CC_NEWPAGE, {4, 0, 0, 0, 'P', 0, '1', 0, 3, 0,
                                                                                0, 0, 0, 0, 0,   0, 2,   0, 0, 0}},
        {"remove page", [&] { s.SendRemovePage(3); }, wire::CC_RemovePage, {3, 0, 0, 0}},
        {"clear", [&] { s.SendClearPage(3, 1); }, wire::CC_CLEAR, {1, 0}},
        {"available", [&] { s.SendPageAvailable(3, 1); }, wire::CC_PAGEAVAILABLY, {3, 0, 0, 0, 1}},
        {"tab", [&] { s.SendTabPage(3, -1); }, wire::CC_TABPAGE, {3, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"paint",
         [&] { s.SendPaint(3, 9, 0x00112233); },
         wire::CC_PAINT,
         {3, 0, 0, 0, 9, 0, 0, 0, 0x33, 0x22, 0x11, 0}},
        {"background", [&] { s.SendBackground(0xFFFFFFFF); }, wire::CC_BACKCOLOR, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"pointer", [&] { s.SendPointer(100, 200); }, wire::CC_POINT, {100, 0, 0, 0, 200, 0, 0, 0}},
        {"hide pointer", [&] { s.SendHidePointer(); }, wire::CC_HIDEPOINT, {}},
        {"zoom", [&] { s.SendZoom(3, true); }, wire::CC_ZOOM, {3, 0, 0, 0, 1}},
        {"scroll", [&] { s.SendScroll(10, 20, 3); }, wire::CC_SCROLL, {10, 0, 0, 0, 20, 0, 0, 0, 3, 0, 0, 0}},
        {"layer", [&] { s.SendLayerOperation(kLayerDelete, 3, 9); }, wire::CC_LAYER,
         FromHex("07000000 03000000 09000000")},
        // The operator message names the entity before the page.
        {"operator drag",
         [&] {
             s.SendOperatorDrag(kOperatorRotateDrag, 9, 3, {301, -150}, {321, 200}, 5);
         },
         wire::CC_OPERATOR, FromHex("02000000 09000000 03000000 2D010000 6AFFFFFF 41010000 C8000000 05000000")},
        {"operator angle", [&] { s.SendOperatorAngle(9, 3, -45.5f); }, wire::CC_OPERATOR,
         FromHex("09000000 09000000 03000000 000036C2")},
        {"erase",
         [&] {
             s.SendErase(1, 3, {10, 20}, {30, 40}, 20, {});
         },
         wire::CC_ERASE, FromHex("01000000 03000000 0A000000 14000000 1E000000 28000000")},
        {"entity", [&] { s.SendDrawEntity(entity, 0); }, wire::CC_DRAWENTITY, wire::CompressBuffer(entity)},
        {"full screen for all", [&] { s.SendPresentation(true); }, wire::CC_PRESENTATION, {1}},
        {"full screen off", [&] { s.SendPresentation(false); }, wire::CC_PRESENTATION, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.send();
        const auto body = other.ReceiveCode(c.code);
        ASSERT_TRUE(body);
        const auto payload = wire::CommandPayload(*body);
        ASSERT_TRUE(payload);
        EXPECT_EQ(Frame(payload->begin(), payload->end()), c.payload);
    }
}

// A board's drawing repeated on another board of the room, with nothing sent back.
TEST(RoomOverTcp, DrawingOnOneBoardIsRepeatedOnTheOther)
{
    auto server = StartRoomServer();
    test::TestBoard teacher;
    test::TestBoard student;
    ASSERT_NO_FATAL_FAILURE(JoinWithCanvases(teacher, student, server->Port()));
    CElectronicPenCore& t = teacher.core;
    CElectronicPenCore& s = student.core;
    auto arrived = [&](auto condition) { return QTest::qWaitFor(condition, 3000); };

    ASSERT_TRUE(t.NewPage(0, u"", kPageWhiteboard, false, true));
    ASSERT_TRUE(arrived([&] { return s.Entities().GetPage(2) != nullptr; }));
    EXPECT_EQ(s.CurrentPageId(), 2);

    t.MutableAttributes().SetRect(kAttrDragRect, RECT{100, 100, 300, 200});
    auto shape = std::make_unique<CRectangle>(2, 0, teacher.window.Handle(), &t);
    shape->LoadAttributes();
    shape->Create();
    const std::uint32_t id = shape->m_dwId;
    shape->Send(0, false);
    t.Entities().AddEntity(2, std::move(shape));
    ASSERT_TRUE(arrived([&] { return s.Entities().FindEntity(2, id) != nullptr; }));
    EXPECT_EQ(s.Entities().FindEntity(2, id)->m_rcBounds, (RECT{100, 100, 300, 200}));
    EXPECT_EQ(student.session->Statistics().CountOf(263), 1);

    teacher.session->SendPaint(2, id, 0x00FF00);
    ASSERT_TRUE(arrived([&] { return s.Entities().FindEntity(2, id)->m_crFill == 0x00FF00u; }));

    t.RotateByAngle(*t.Entities().FindEntity(2, id), 90, true);
    ASSERT_TRUE(arrived([&] { return student.session->Statistics().CountOf(279) == 1; }));
    EXPECT_EQ(s.Entities().FindEntity(2, id)->m_rcBounds, t.Entities().FindEntity(2, id)->m_rcBounds);

    t.SetBackground(0x123456, true);
    ASSERT_TRUE(arrived([&] { return s.BackgroundColor() == 0x123456u; }));
    t.SetBackground(-1, true);
    ASSERT_TRUE(arrived([&] { return s.BackgroundTransparent(); }));

    t.ShowPointer(100, 50, 60, true);
    ASSERT_TRUE(arrived([&] { return s.PointerShown(); }));
    t.HidePointer(true);
    ASSERT_TRUE(arrived([&] { return !s.PointerShown(); }));

    t.LayerOperation(kLayerDelete, 2, id, true);
    ASSERT_TRUE(arrived([&] { return s.Entities().FindEntity(2, id) == nullptr; }));

    t.RemovePage(2, true);
    ASSERT_TRUE(arrived([&] { return s.Entities().GetPage(2) == nullptr; }));
    // Applying never sends: the teacher got nothing back from the student.
    QTest::qWait(100);
    EXPECT_EQ(teacher.session->GetTotalInfo().rfind(u"Total:0,", 0), 0u);
    EXPECT_NE(teacher.core.Entities().GetPage(1), nullptr);
}

// A 100 KB picture goes out in paced segments while the teacher's board keeps
// taking input; a line drawn meanwhile reaches the student after the picture,
// as it was drawn after it.
TEST(RoomOverTcp, ALargeEntityGoesOutPacedWhileTheBoardKeepsDrawing)
{
    auto server = StartRoomServer();
    test::TestBoard teacher;
    test::TestBoard student;
    ASSERT_NO_FATAL_FAILURE(JoinWithCanvases(teacher, student, server->Port()));
    CElectronicPenCore& t = teacher.core;

    // Noise does not compress: the entity stays about 100 KB on the wire.
    QTemporaryDir scratch;
    QImage noise(200, 170, QImage::Format_RGB32);
    std::uint32_t seed = 12345;
    for (int y = 0; y < noise.height(); ++y) {
        for (int x = 0; x < noise.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            noise.setPixel(x, y, seed >> 8);
        }
    }
    const QString path = scratch.filePath("noise.png");
    ASSERT_TRUE(noise.save(path));
    CEntityImage* picture = t.AddImage(0, path, true, false, false, false);
    ASSERT_NE(picture, nullptr);
    const std::vector<std::uint8_t> pictureBytes = picture->SerializeToBytes(false);
    ASSERT_GT(wire::CompressBuffer(pictureBytes).size(), std::size_t(100) * 1024);

    CSockBoard& sock = teacher.session->RoomSocket();
    picture->Send(0, false);
    // The call came back with the segments still on their way.
    EXPECT_GT(sock.QueuedFrames(), 20u);

    // Input handled by the event loop while they go out.
    std::size_t queuedWhenDrawn = 0;
    std::uint32_t lineId = 0;
    QTimer::singleShot(0, [&] {
        t.OnToolCommand(ID_LINE);
        t.OnLButtonDown(100, 100);
        t.OnMouseMove(150, 120);
        t.OnLButtonUp(200, 140);
        lineId = t.Entities().GetPage(1)->entities.back()->m_dwId;
        queuedWhenDrawn = sock.QueuedFrames();
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return lineId != 0; }, 1000));
    EXPECT_GT(queuedWhenDrawn, 0u);
    EXPECT_NE(lineId, picture->m_dwId);

    // The student gets the picture whole, then the line.
    const auto& arrived = student.core.Entities().GetPage(1)->entities;
    ASSERT_TRUE(QTest::qWaitFor([&] { return arrived.size() == 2; }, 5000));
    EXPECT_EQ(arrived[0]->m_dwId, picture->m_dwId);
    EXPECT_EQ(arrived[0]->SerializeToBytes(false), pictureBytes);
    EXPECT_EQ(arrived[1]->m_dwId, lineId);
    EXPECT_EQ(sock.QueuedFrames(), 0u);
}

TEST(RoomOverTcp, ALostServerIsFoundAgainAfterFiveThenFifteenSeconds)
{
    auto server = StartRoomServer();
    const std::uint16_t port = server->Port();
    test::TestBoard board;
    ASSERT_TRUE(Join(board, port, u"Anna"));
    ASSERT_EQ(board.connectNotes, (std::vector<int>{0}));

    // A board that fails its first connect hears of it once and tries no more.
    test::TestBoard stranded;
    test::LoopbackPeer closedPort;
    const std::uint16_t nobody = closedPort.Port();
    closedPort.CloseListener();
    stranded.session->ConnectToServer(u"127.0.0.1", nobody, u"7", u"Cy");

    QElapsedTimer lost;
    ASSERT_EQ(server->Stop(SIGKILL), 128 + SIGKILL);
    lost.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !board.session->IsRoomConnected(); }, 3000));
    EXPECT_TRUE(board.session->IsReconnecting());
    EXPECT_TRUE(board.window.HasTimer(kTimerReconnect));

    // Back after 8 s: the retry at 5 s finds nobody, the one 15 s later joins.
    ASSERT_TRUE(QTest::qWaitFor([&] { return lost.elapsed() >= 8000; }, 9000));
    server = StartRoomServer(port);
    ASSERT_TRUE(QTest::qWaitFor([&] { return board.connectNotes.size() >= 3; }, 20000));
    EXPECT_NE(board.connectNotes[1], 0);
    EXPECT_EQ(board.connectNotes[2], 0);
    const qint64 rejoinedAfter = lost.elapsed();
    EXPECT_GE(rejoinedAfter, 19000);
    EXPECT_LT(rejoinedAfter, 26000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return board.session->IsJoined(); }, 3000));
    // The container heard of the first connection only.
    EXPECT_EQ(board.events.Count("connect"), 1);
    EXPECT_EQ(board.events.Count("disconnect"), 0);

    ASSERT_EQ(stranded.events.Count("connect"), 1);
    EXPECT_NE(stranded.events.Last("connect")->number, 0);
    EXPECT_EQ(stranded.connectNotes.size(), 1u);

    // After leaving for good, losing the server starts no reconnection.
    board.session->DisConnectServer();
    server->Stop(SIGKILL);
    QTest::qWait(6000);
    EXPECT_EQ(board.connectNotes.size(), 3u);
    EXPECT_FALSE(board.window.HasTimer(kTimerReconnect));
}

// Two boards on page 1, the teacher first: the student joined after it.
struct TeacherAndStudent
{
    explicit TeacherAndStudent(std::uint16_t port)
    {
        for (test::TestBoard* b : {&teacher, &student}) OpenFirstPage(*b);
        joined = Join(teacher, port, u"T") && Join(student, port, u"S") &&
                 QTest::qWaitFor([&] { return teacher.events.Count("login") == 1; });
    }
    test::TestBoard teacher;
    test::TestBoard student;
    bool joined = false;
};

QString WritePicture(const QTemporaryDir& dir, const QString& name)
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const QString path = dir.filePath(name);
    EXPECT_TRUE(image.save(path));
    return path;
}

// A picture comes without its file: it waits in the download list, once per
// arrival, and "RecvState" tells the asker which pictures are missing.
TEST(RoomOverTcp, ReceivedPicturesWaitForTheirFileAndAreReported)
{
    auto server = StartRoomServer();
    TeacherAndStudent room(server->Port());
    ASSERT_TRUE(room.joined);
    QTemporaryDir dir;
    CEntityImage* picture = room.teacher.core.AddImage(0, WritePicture(dir, "pic.png"), true, true, false, false);
    ASSERT_TRUE(picture);
    const std::uint32_t id = picture->m_dwId;
    CBoardSession& student = *room.student.session;
    ASSERT_TRUE(QTest::qWaitFor([&] { return student.Downloads().Pictures().size() == 1; }));
    EXPECT_NE(room.student.core.Entities().FindEntity(1, id), nullptr);
    EXPECT_EQ(student.Statistics().CountOf(266), 1);

    // Sent again (a retrying sender): one entity, a second request.
    picture->Send(0, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return student.Downloads().Pictures().size() == 2; }));
    EXPECT_EQ(room.student.core.Entities().EntityCount(), 1);
    for (const PictureRequest& r : student.Downloads().Pictures()) {
        EXPECT_EQ(r.entityId, id);
        EXPECT_EQ(r.tries, 1);
    }

    EXPECT_EQ(room.teacher.session->TestControl(u"recvstate"), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return room.teacher.events.Count("message") == 1; }));
    EXPECT_EQ(room.teacher.events.Last("message")->number, student.UserId());
    // Sent without its bytes, the picture is named by its id until the file server names it.
    const std::u16string line =
        u"FileName:" + QString::number(id).toStdU16String() + u", FileSizze:0, CurBlock/TotalBlock=0/0, try=1\n";
    EXPECT_EQ(room.teacher.events.Last("message")->text2, line + line);
    // The teacher's own board misses nothing, so it does not answer.
    EXPECT_EQ(room.student.events.Count("message"), 0);
}

// A board that asks the room is sent the board of one that has it, pictures
// waiting for their files; one that is itself catching up refuses at once.
TEST(RoomOverTcp, ABoardIsSentByAPeerOrRefused)
{
    auto server = StartRoomServer();
    TeacherAndStudent room(server->Port());
    ASSERT_TRUE(room.joined);
    CElectronicPenCore& t = room.teacher.core;
    CElectronicPenCore& s = room.student.core;
    ScriptedPrompter prompter;
    const ScopedPrompter scope(prompter);
    QTemporaryDir received;
    qputenv("SLATIX_RECV_DIR", received.path().toLocal8Bit());

    ASSERT_TRUE(t.NewPage(0, u"second", kPageWhiteboard, false, false));
    t.MutableAttributes().SetRect(kAttrDragRect, RECT{10, 20, 110, 90});
    auto shape = std::make_unique<CRectangle>(2, 0, room.teacher.window.Handle(), &t);
    shape->LoadAttributes();
    shape->Create();
    const std::uint32_t shapeId = shape->m_dwId;
    t.Entities().AddEntity(2, std::move(shape));
    QTemporaryDir dir;
    const CEntityImage* picture = t.AddImage(0, WritePicture(dir, "pic.png"), true, false, false, false);
    ASSERT_TRUE(picture);
    const std::uint32_t pictureId = picture->m_dwId;
    EXPECT_EQ(s.Entities().EntityCount(), 0);

    // The teacher is asked while it is catching up itself: a refusal, with its note.
    room.teacher.session->SetSynchronising(true);
    room.student.session->RequestSync();
    EXPECT_TRUE(room.student.session->IsSynchronising());
    EXPECT_TRUE(room.student.window.HasTimer(kTimerSyncTimeout));
    ASSERT_TRUE(QTest::qWaitFor([&] { return room.student.session->SyncFailures() == 1; }));
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].text, QStringLiteral("白板执行同步失败,请退出后重试！"));
    EXPECT_TRUE(room.student.window.HasTimer(kTimerSyncRetry));
    EXPECT_EQ(s.Entities().EntityCount(), 0);

    // Caught up, the teacher sends its board; the retry asks again.
    room.teacher.session->SetSynchronising(false);
    SendMessage(room.student.window.Handle(), WM_TIMER, kTimerSyncRetry, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.Entities().EntityCount() == 2; }));
    EXPECT_FALSE(room.student.session->IsSynchronising());
    EXPECT_TRUE(room.student.session->IsSynchronised());
    EXPECT_FALSE(room.student.window.HasTimer(kTimerSyncTimeout));
    EXPECT_EQ(SaveBoardToBytes(s, false, false), SaveBoardToBytes(t, false, false));
    ASSERT_NE(s.Entities().FindEntity(2, shapeId), nullptr);
    // The picture came with its bytes, so nothing is left to download.
    const auto* copy = dynamic_cast<const CEntityImage*>(s.Entities().FindEntity(2, pictureId));
    ASSERT_TRUE(copy);
    EXPECT_FALSE(copy->Bitmap().isNull());
    EXPECT_TRUE(room.student.session->Downloads().Pictures().empty());
    EXPECT_EQ(prompter.shown.size(), 1u);
    qunsetenv("SLATIX_RECV_DIR");
}

// A rectangle drawn and sent to the room, as a board's pen does it.
std::uint32_t DrawRectangle(test::TestBoard& board, RECT rect)
{
    CElectronicPenCore& core = board.core;
    const int page = core.CurrentPageId();
    core.MutableAttributes().SetRect(kAttrDragRect, rect);
    auto shape = std::make_unique<CRectangle>(page, 0, board.window.Handle(), &core);
    shape->LoadAttributes();
    shape->Create();
    shape->Send(0, false);
    const std::uint32_t id = shape->m_dwId;
    core.Entities().AddEntity(page, std::move(shape));
    return id;
}

// A late board asks for the room's board and at once for the participant
// list, whose answer marks what the board it gets already holds. Here the
// other board draws after the teacher was asked but before the list request
// reaches the room: the teacher's board lacks that shape, so the late board
// must keep it and apply it after loading. It once lost it for good.
TEST(RoomOverTcp, ALateBoardKeepsWhatWasDrawnWhileItsBoardWasTaken)
{
    auto server = StartRoomServer();
    ScriptedPrompter prompter;
    const ScopedPrompter scope(prompter);
    QTemporaryDir received;
    qputenv("SLATIX_RECV_DIR", received.path().toLocal8Bit());
    // The teacher is a bare connection: the test says when it has been asked
    // and when it answers.
    server::test::TestClient teacher(server->Port());
    ASSERT_TRUE(server::test::JoinOver(teacher, "7", "T").list);
    teacher.Send(wire::EncodePing({1, 1, 1, -1}));
    ASSERT_TRUE(teacher.ReceiveCode(wire::CC_PING));
    test::TestBoard drawer;
    test::TestBoard late;
    for (test::TestBoard* b : {&drawer, &late}) OpenFirstPage(*b);
    late.core.SetRole(1);
    ASSERT_TRUE(Join(drawer, server->Port(), u"C"));
    const std::uint32_t before = DrawRectangle(drawer, RECT{10, 10, 60, 60});
    ASSERT_TRUE(teacher.ReceiveCode(wire::CC_DRAWENTITY));
    test::GatedProxy proxy(server->Port());
    ASSERT_TRUE(Join(late, proxy.Port(), u"L"));

    proxy.HoldAfter(wire::CS_SYNCHRONOUS);
    late.session->RequestSync();
    const auto ask = teacher.ReceiveCode(wire::SC_SYNCHRONOUS);
    ASSERT_TRUE(ask);
    EXPECT_EQ(wire::ParseSyncAsk(*ask), late.session->UserId());
    const std::vector<std::uint8_t> teachersBoard = CompressedBoard(drawer.core);
    const std::uint32_t meanwhile = DrawRectangle(drawer, RECT{100, 100, 180, 150});
    ASSERT_TRUE(teacher.ReceiveCode(wire::CC_DRAWENTITY)) << "relayed by the room";
    proxy.Release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return proxy.ToBoard(wire::CS_GETUSERLIST) == 2; }));
    wire::NetPacket body;
    body.WriteBlob(teachersBoard);
    teacher.Send(wire::EncodeAddressedFrame(late.session->UserId(), wire::CC_SYNCHRONOUSEBODY, body.Bytes()));

    ASSERT_TRUE(QTest::qWaitFor([&] {
        return late.session->BoardsLoaded() == 1 && !late.session->IsSynchronising() &&
               late.session->DeferredCount() == 0;
    }));
    EXPECT_NE(late.core.Entities().FindEntity(1, before), nullptr);
    EXPECT_NE(late.core.Entities().FindEntity(1, meanwhile), nullptr) << "the shape drawn meanwhile was lost";
    EXPECT_EQ(late.core.Entities().EntityCount(), 2) << "nothing applied twice";
    qunsetenv("SLATIX_RECV_DIR");
}

// The room server asks one board to re-send its board: everybody else ends
// with that board, announced first, and the sender is caught up afterwards.
TEST(RoomOverTcp, ABoardReSentToTheRoomReplacesTheOthersBoards)
{
    auto server = StartRoomServer();
    TeacherAndStudent room(server->Port());
    ASSERT_TRUE(room.joined);
    server::test::TestClient other(server->Port());
    ASSERT_TRUE(other.Send(wire::EncodeGetUserId()));
    const auto id = other.ReceiveCode(wire::GET_USERID);
    ASSERT_TRUE(id);
    ASSERT_TRUE(other.Send(wire::EncodeJoin({"7", *wire::ParseUserIdReply(*id), "Cy"})));
    ASSERT_TRUE(QTest::qWaitFor([&] { return room.teacher.events.Count("login") == 2; }));

    // Drawn without sending: only the teacher has it; the student has a page of its own.
    CElectronicPenCore& t = room.teacher.core;
    ASSERT_TRUE(t.NewPage(0, u"only here", kPageWhiteboard, false, false));
    t.MutableAttributes().SetRect(kAttrDragRect, RECT{10, 20, 110, 90});
    auto shape = std::make_unique<CRectangle>(2, 0, room.teacher.window.Handle(), &t);
    shape->LoadAttributes();
    shape->Create();
    t.Entities().AddEntity(2, std::move(shape));
    ASSERT_TRUE(room.student.core.NewPage(0, u"mine", kPageWhiteboard, false, false));
    ASSERT_TRUE(room.student.core.NewPage(0, u"mine too", kPageWhiteboard, false, false));
    ASSERT_NE(SaveBoardToBytes(room.student.core, false, false), SaveBoardToBytes(t, false, false));

    room.teacher.Receive(wire::EncodeCodeOnly(wire::REQUEST_RESYNC));
    EXPECT_FALSE(room.teacher.session->IsSynchronising());
    EXPECT_TRUE(room.teacher.session->IsSynchronised());
    const auto begin = other.ReceiveCode(wire::BEGIN_RESYNC);
    ASSERT_TRUE(begin);
    EXPECT_EQ(*begin, FromHex("7D 00000000 0D"));
    ASSERT_TRUE(other.ReceiveCode(wire::CC_RESYNC));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return SaveBoardToBytes(room.student.core, false, false) == SaveBoardToBytes(t, false, false); }));
    EXPECT_FALSE(room.student.session->IsSynchronising());
    EXPECT_FALSE(room.student.session->IsResyncing());
    EXPECT_TRUE(room.student.session->IsSynchronised());
    EXPECT_EQ(room.student.session->DeferredCount(), 0u);
}

// A board body nobody asked for, or one that is damaged, changes nothing.
TEST(RoomOverTcp, UnaskedOrDamagedBoardsAreNotLoaded)
{
    test::TestBoard board;
    OpenFirstPage(board);
    board.core.NewPage(0, u"mine", kPageWhiteboard, false, false);
    const std::vector<std::uint8_t> before = SaveBoardToBytes(board.core, false, false);

    test::TestBoard other;
    OpenFirstPage(other);
    const std::vector<std::uint8_t> otherBoard = SaveBoardToBytes(other.core, false, false);
    auto bodyOf = [](std::span<const std::uint8_t> blob) {
        wire::NetPacket payload;
        payload.WriteBlob(blob);
        return wire::EncodeCommandFrame(wire::CC_SYNCHRONOUSEBODY | wire::kForwardedMark, payload.Bytes());
    };
    const std::vector<std::uint8_t> notABoard(300, 7);
    struct Case
    {
        const char* what;
        bool asked;
        std::vector<std::uint8_t> blob;
    };
    const Case cases[] = {
        {"not asked for", false, wire::CompressBuffer(otherBoard)},
        {"bad zlib", true, std::vector<std::uint8_t>(64, 0x55)},
        {"not a board", true, wire::CompressBuffer(notABoard)},
        {"cut short", true,
         [&] {
             auto z = wire::CompressBuffer(otherBoard);
             z.resize(z.size() / 2);
             return z;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        board.session->SetSynchronising(c.asked);
        board.Receive(bodyOf(c.blob));
        EXPECT_EQ(SaveBoardToBytes(board.core, false, false), before);
        // An answer that came, even a useless one, ends the wait.
        EXPECT_FALSE(board.session->IsSynchronising());
    }
}

// Five minutes without a board: the asker says so, only while it still waits,
// and stops waiting.
TEST(RoomOverTcp, ASynchronisationThatTakesTooLongIsReported)
{
    ScriptedPrompter prompter;
    const ScopedPrompter scope(prompter);
    test::TestBoard board;
    SendMessage(board.window.Handle(), WM_TIMER, kTimerSyncTimeout, 0);
    EXPECT_TRUE(prompter.shown.empty());
    board.session->SetSynchronising(true);
    SendMessage(board.window.Handle(), WM_TIMER, kTimerSyncTimeout, 0);
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].text, QStringLiteral("白板执行同步失败,请退出后重试！"));
    EXPECT_EQ(prompter.shown[0].caption, QStringLiteral("信息"));
    // Given up: the board no longer holds back the room's traffic, and stays
    // unsynchronised, so it offers its board to nobody.
    EXPECT_FALSE(board.session->IsSynchronising());
    EXPECT_FALSE(board.session->IsSynchronised());
}

}  // namespace
}  // namespace slatix
