// Pictures between whole boards: real board sessions in a room of the real
// room server, with the real file server that the room announces.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <memory>

#include "Slatix/engine/model/image_entity.h"
#include "lib/archive/atomic_file.h"
#include "room_join.h"
#include "session_fixture.h"
#include "tests/server/server_process.h"

namespace slatix {
namespace {

using server::test::ServerProcess;
using server::test::TempDir;
using test::Join;
using test::TestBoard;

// Role given to every board other than the teacher, which enters with role 0.
constexpr int kGuest = 1;

// The file server and the room server for one test, both on ports the system picks; the room
// server is told the file server's address.
struct Servers
{
    // Members are built in declaration order: data, then files, then room. The file server needs
    // data.Path(), and the room server's arguments read files.Port(), so moving a member breaks
    // the start.
    Servers()
        : files(SLATIX_FILED_PATH, {"--port", "0", "--data", data.Path()}),
          room(SLATIX_ROOMD_PATH, {"--port", "0", "--file-server", "127.0.0.1:" + std::to_string(files.Port())})
    {
        // A server that fails to start is recorded as a failure, but the test goes on; its later
        // waits then time out.
        EXPECT_TRUE(files.Started());
        EXPECT_TRUE(room.Started());
    }
    TempDir data;
    ServerProcess files;
    ServerProcess room;
};

// Shortens the picture transfer's waits so the tests finish quickly. Idle, pass, pause and backoff
// waits become 10 ms; upload pauses become 1 ms.
TransferTimings Fast()
{
    using ms = std::chrono::milliseconds;
    TransferTimings t;
    t.uploadIdle = t.downloadIdle = t.downloadPass = t.downloadPause = t.backoffStart = ms(10);
    t.uploadPause = t.uploadRetryPause = ms(1);
    return t;
}

// A board with its first page, joined to room 7 and to its file server.
void Enter(TestBoard& board, std::uint16_t roomPort, const std::u16string& name, int role)
{
    // Role, canvas and first page are in place before the join, as a board has them before it
    // enters room 7.
    board.core.SetRole(role);
    board.core.InitCanvas(kCanvasWidth, kCanvasHeight, board.window.Handle(), 100);
    board.core.NewPage(0, {}, kPageWhiteboard, false, false);
    board.session->Pictures().SetTimings(Fast());
    // An ASSERT here ends only this helper, so callers wrap Enter in ASSERT_NO_FATAL_FAILURE to
    // stop the test as well.
    ASSERT_TRUE(Join(board, roomPort, name));
    // The waits run in order: the room, then the file link the room announced, then
    // synchronisation with the room's board, which gets the longest limit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return board.session->FileLink().IsJoined(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return board.session->IsSynchronised(); }, 10000));
}

// Null when no entity has this id or the entity is not a CEntityImage.
CEntityImage* PictureOn(TestBoard& board, std::uint32_t id)
{
    return dynamic_cast<CEntityImage*>(board.core.Entities().FindEntity(-1, id));
}

TEST(RoomPictures, APictureArrivesWithItsBytesOnTheBoardsInTheRoomAndOnALateOne)
{
    QTemporaryDir scratch;
    // Received files go into the scratch directory; the variable is cleared at the test's end.
    qputenv("SLATIX_RECV_DIR", scratch.filePath(QStringLiteral("Recv")).toLocal8Bit());
    Servers servers;
    TestBoard teacher;
    TestBoard student;
    ASSERT_NO_FATAL_FAILURE(Enter(teacher, servers.room.Port(), u"T", 0));
    ASSERT_NO_FATAL_FAILURE(Enter(student, servers.room.Port(), u"S", kGuest));

    // A photo of 30 000 bytes: eight blocks each way.
    QImage photo(120, 90, QImage::Format_RGB32);
    // The colour changes with both x and y, so the pixel compared at (60, 45) must come from the
    // real bytes. The red channel reaches 238, green reaches 178, and blue wraps through x*y &
    // 0xFF.
    for (int y = 0; y < photo.height(); ++y) {
        for (int x = 0; x < photo.width(); ++x) photo.setPixel(x, y, qRgb(x * 2, y * 2, (x * y) & 0xFF));
    }
    // A non-ASCII file name; QFile::encodeName turns it into the local 8-bit form that
    // ReadWholeFile takes.
    const QString path = scratch.filePath(QStringLiteral("照片.bmp"));
    ASSERT_TRUE(photo.save(path, "BMP"));
    const auto bytes = ReadWholeFile(QFile::encodeName(path).toStdString());
    ASSERT_TRUE(bytes);
    std::u16string tip;
    // Keeps the last status text so the test can check the tip that AddImage gives.
    teacher.session->SetStatusHook([&](const std::u16string& text, int) { tip = text; });
    CEntityImage* sent = teacher.core.AddImage(0, path, false, true, true, false);
    ASSERT_NE(sent, nullptr);
    const std::uint32_t id = sent->m_dwId;
    EXPECT_EQ(tip, PictureTransfer::kSyncingTip);

    // The entity can arrive before its file, so a picture only counts once its bitmap has loaded.
    const auto arrived = [&](TestBoard& board) {
        CEntityImage* picture = PictureOn(board, id);
        return picture && !picture->Bitmap().isNull();
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return arrived(student); }, 15000));
    // Byte-for-byte equality with the teacher's file, plus a pixel check, proves the full file
    // travelled.
    EXPECT_EQ(ReadWholeFile(QFile::encodeName(PictureOn(student, id)->m_strPath).toStdString()), bytes);
    EXPECT_EQ(PictureOn(student, id)->Bitmap().pixel(60, 45), photo.pixel(60, 45));
    EXPECT_EQ(student.session->Statistics().CountOf(TrafficStats::kPictureReceived), 1);

    // A board that comes later finds the picture in the room's log and asks
    // for its file like the others.
    TestBoard late;
    ASSERT_NO_FATAL_FAILURE(Enter(late, servers.room.Port(), u"L", kGuest));
    ASSERT_TRUE(QTest::qWaitFor([&] { return arrived(late); }, 15000));
    EXPECT_EQ(ReadWholeFile(QFile::encodeName(PictureOn(late, id)->m_strPath).toStdString()), bytes);
    // An empty state text means the late board's download list has settled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return late.session->Downloads().StateText().empty(); }, 5000));
    qunsetenv("SLATIX_RECV_DIR");
}

// A picture put on the board while the file server is away (not yet joined,
// restarting) goes up once the board is back with it, and the boards that
// join afterwards get it.
TEST(RoomPictures, APicturePutWhileTheFileServerIsAwayGoesUpWhenItIsBack)
{
    QTemporaryDir scratch;
    qputenv("SLATIX_RECV_DIR", scratch.filePath(QStringLiteral("Recv")).toLocal8Bit());
    TempDir data;
    // Held by pointer so the process can be killed and replaced by a new one on the same port.
    auto files = std::make_unique<ServerProcess>(SLATIX_FILED_PATH,
                                                 std::vector<std::string>{"--port", "0", "--data", data.Path()});
    ASSERT_TRUE(files->Started());
    // Kept so the restart reuses the address the room server still announces.
    const std::string filePort = std::to_string(files->Port());
    ServerProcess room(SLATIX_ROOMD_PATH, {"--port", "0", "--file-server", "127.0.0.1:" + filePort});
    ASSERT_TRUE(room.Started());
    TestBoard teacher;
    ASSERT_NO_FATAL_FAILURE(Enter(teacher, room.Port(), u"T", 0));

    // The test waits until the board sees the link drop, so the picture is added while the file
    // server is away.
    files->Stop(SIGKILL);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !teacher.session->FileLink().IsJoined(); }, 10000));
    QImage photo(64, 48, QImage::Format_RGB32);
    photo.fill(qRgb(10, 120, 240));
    const QString path = scratch.filePath(QStringLiteral("away.bmp"));
    ASSERT_TRUE(photo.save(path, "BMP"));
    const auto bytes = ReadWholeFile(QFile::encodeName(path).toStdString());
    ASSERT_TRUE(bytes);
    CEntityImage* sent = teacher.core.AddImage(0, path, false, true, false, false);
    ASSERT_NE(sent, nullptr);
    const std::uint32_t id = sent->m_dwId;

    // Back on its port; the board finds it again by itself (every 3 s).
    files = std::make_unique<ServerProcess>(SLATIX_FILED_PATH,
                                            std::vector<std::string>{"--port", filePort, "--data", data.Path()});
    ASSERT_TRUE(files->Started());
    // The picture lands as <data>/rooms/7/pictures/<id>.pic. Up to 30 s covers the 3 s rediscovery
    // plus the upload, and a failure prints the server's output.
    const std::string stored = data.Path() + "/rooms/7/pictures/" + std::to_string(id) + ".pic";
    EXPECT_TRUE(QTest::qWaitFor([&] { return ReadWholeFile(stored) == bytes; }, 30000))
        << files->Stdout() << files->Stderr();

    TestBoard late;
    ASSERT_NO_FATAL_FAILURE(Enter(late, room.Port(), u"L", kGuest));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            CEntityImage* picture = PictureOn(late, id);
            return picture && !picture->Bitmap().isNull();
        },
        15000));
    EXPECT_EQ(ReadWholeFile(QFile::encodeName(PictureOn(late, id)->m_strPath).toStdString()), bytes);
    qunsetenv("SLATIX_RECV_DIR");
}

TEST(RoomPictures, BoardsGoAtOnceWhileTheirWorkersWait)
{
    QTemporaryDir scratch;
    qputenv("SLATIX_RECV_DIR", scratch.filePath(QStringLiteral("Recv")).toLocal8Bit());
    Servers servers;
    // Held by pointer so both boards can be destroyed at a chosen moment, in the middle of a
    // transfer.
    auto teacher = std::make_unique<TestBoard>();
    auto student = std::make_unique<TestBoard>();
    ASSERT_NO_FATAL_FAILURE(Enter(*teacher, servers.room.Port(), u"T", 0));
    ASSERT_NO_FATAL_FAILURE(Enter(*student, servers.room.Port(), u"S", kGuest));
    // The product's waits: a worker in the middle of one would hold the board
    // for up to a minute if nothing woke it.
    teacher->session->Pictures().SetTimings({});
    student->session->Pictures().SetTimings({});
    // A picture large enough that its transfer is still under way when the boards go.
    QImage big(700, 700, QImage::Format_RGB32);
    big.fill(Qt::darkCyan);
    const QString path = scratch.filePath(QStringLiteral("big.bmp"));
    ASSERT_TRUE(big.save(path, "BMP"));
    CEntityImage* sent = teacher->core.AddImage(0, path, false, true, false, false);
    ASSERT_NE(sent, nullptr);
    const std::uint32_t id = sent->m_dwId;
    // Both workers are busy when the boards are destroyed: the teacher has sent at least one
    // block, and the student holds the entity.
    ASSERT_TRUE(QTest::qWaitFor([&] { return teacher->session->Pictures().UploadBlocksSent() > 0; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return PictureOn(*student, id) != nullptr; }, 10000));
    // The test relies on these destructors returning without sitting out the product's waits.
    teacher.reset();
    student.reset();
    qunsetenv("SLATIX_RECV_DIR");
}

}  // namespace
}  // namespace slatix
