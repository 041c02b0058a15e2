// `slatix-board fetch` run as a script runs it, against a real room server and
// boards of this process that answer it: the board it saves is the one it was
// given, pictures inside; what did not arrive makes it fail and is named.

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "Slatix/collab/board/file_server_link.h"
#include "Slatix/engine/file/board_file.h"
#include "Slatix/engine/model/entity_list.h"
#include "Slatix/engine/model/image_entity.h"
#include "Slatix/engine/model/shape_entities.h"
#include "lib/archive/atomic_file.h"
#include "platform/win/prompter.h"
#include "room_join.h"
#include "session_fixture.h"
#include "tests/server/server_process.h"
#include "tests/tools/tool_run.h"

namespace slatix {
namespace {

using server::test::ServerProcess;

struct FetchRun
{
    int status = -1;
    QString err;
};

// Runs the tool without a display while this process keeps serving its boards.
FetchRun Fetch(const QStringList& args)
{
    QProcess p;
    p.setProcessEnvironment(testing::HeadlessEnvironment());
    p.start(QStringLiteral(SLATIX_BOARD_EXE), QStringList{QStringLiteral("fetch")} + args);
    EXPECT_TRUE(QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, 60000));
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardError())};
}

void OpenFirstPage(test::TestBoard& board)
{
    board.core.InitCanvas(kCanvasWidth, kCanvasHeight, board.window.Handle(), 100);
    board.core.NewPage(0, {}, kPageWhiteboard, false, false);
}

// Pages, a shape and, with a file, a picture: drawn locally, sent to nobody.
void Draw(test::TestBoard& board, const QString& picturePath)
{
    CElectronicPenCore& core = board.core;
    ASSERT_TRUE(core.NewPage(0, u"second", kPageWhiteboard, false, false));
    core.MutableAttributes().SetRect(kAttrDragRect, RECT{10, 20, 110, 90});
    auto shape = std::make_unique<CRectangle>(core.CurrentPageId(), 0, board.window.Handle(), &core);
    shape->LoadAttributes();
    shape->Create();
    core.Entities().AddEntity(core.CurrentPageId(), std::move(shape));
    if (!picturePath.isEmpty()) {
        ASSERT_TRUE(core.AddImage(0, picturePath, true, false, false, false));
    }
}

QString WritePicture(const QTemporaryDir& dir)
{
    QImage image(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, qRgb(x * 4, y * 5, 90));
    const QString path = dir.filePath(QStringLiteral("gradient.png"));
    EXPECT_TRUE(image.save(path));
    return path;
}

std::vector<std::uint8_t> FileBytes(const QString& path)
{
    return ReadWholeFile(QFile::encodeName(path).toStdString(), std::size_t(64) << 20)
        .value_or(std::vector<std::uint8_t>{});
}

class BoardFetchTest : public ::testing::Test
{
protected:
    BoardFetchTest() : m_server(SLATIX_ROOMD_PATH, {"--port", "0", "--quiet"}), m_scope(m_prompter) {}
    QString Address() const { return QStringLiteral("127.0.0.1:%1").arg(m_server.Port()); }
    std::uint16_t Port() const { return m_server.Port(); }

    ServerProcess m_server;
    ScriptedPrompter m_prompter;
    ScopedPrompter m_scope;
    QTemporaryDir m_dir;
};

TEST_F(BoardFetchTest, TheTeachersBoardIsSavedWithItsPictures)
{
    ASSERT_TRUE(m_server.Started());
    test::TestBoard teacher;
    OpenFirstPage(teacher);
    ASSERT_TRUE(test::Join(teacher, Port(), u"T"));
    Draw(teacher, WritePicture(m_dir));
    const QString out = m_dir.filePath(QStringLiteral("lesson.ep"));

    const FetchRun run = Fetch({Address(), QStringLiteral("7"), QStringLiteral("-o"), out, QStringLiteral("--name"),
                                QStringLiteral("archive")});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    // The whole board, the picture's bytes inside: what the teacher would save.
    EXPECT_EQ(FileBytes(out), SaveBoardToBytes(teacher.core, false, false));
    // It asked as a guest named as told, and left again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return teacher.events.Count("logout") == 1; }));
    EXPECT_EQ(teacher.events.Last("login")->text, u"archive");
}

// The teacher has gone; a student who caught up still has the board, but not
// the file of the picture the teacher put on it afterwards.
TEST_F(BoardFetchTest, AfterTheTeacherLeftTheBoardComesFromAStudentAndTheMissingPictureIsNamed)
{
    ASSERT_TRUE(m_server.Started());
    auto teacher = std::make_unique<test::TestBoard>();
    test::TestBoard student;
    OpenFirstPage(*teacher);
    OpenFirstPage(student);
    ASSERT_TRUE(test::Join(*teacher, Port(), u"T"));
    Draw(*teacher, {});
    ASSERT_TRUE(test::Join(student, Port(), u"S"));
    student.session->RequestSync();
    ASSERT_TRUE(QTest::qWaitFor([&] { return student.session->BoardsLoaded() == 1; }));
    const CEntityImage* picture = teacher->core.AddImage(0, WritePicture(m_dir), true, true, false, false);
    ASSERT_TRUE(picture);
    const std::uint32_t pictureId = picture->m_dwId;
    ASSERT_TRUE(QTest::qWaitFor([&] { return student.core.Entities().EntityCount() == 2; }));
    teacher->session->DisConnectServer();
    teacher.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return student.events.Count("logout") == 1; }));

    const QString out = m_dir.filePath(QStringLiteral("lesson.ep"));
    const FetchRun run = Fetch(
        {Address(), QStringLiteral("7"), QStringLiteral("-o"), out, QStringLiteral("--timeout"), QStringLiteral("3")});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("picture %1").arg(pictureId))) << run.err.toStdString();
    // What did arrive is kept.
    EXPECT_EQ(FileBytes(out), SaveBoardToBytes(student.core, false, false));
}

// A room whose teacher has left, with a file server: the board comes as it
// comes to any late joiner, the newest snapshot (here holding the picture) and
// the log of what was drawn after it.
TEST(BoardFetchFromFileServer, ARoomWhoseTeacherHasLeftIsFetchedFromItsSnapshotAndLog)
{
    ScriptedPrompter prompter;
    const ScopedPrompter scope(prompter);
    QTemporaryDir data;
    ServerProcess files(SLATIX_FILED_PATH, {"--port", "0", "--quiet", "--data", data.path().toStdString()});
    ASSERT_TRUE(files.Started());
    ServerProcess room(SLATIX_ROOMD_PATH,
                       {"--port", "0", "--quiet", "--file-server", "127.0.0.1:" + std::to_string(files.Port())});
    ASSERT_TRUE(room.Started());
    QTemporaryDir dir;
    const std::vector<std::uint8_t> teachersBoard = [&] {
        test::TestBoard teacher;
        OpenFirstPage(teacher);
        EXPECT_TRUE(test::Join(teacher, room.Port(), u"T"));
        FileServerLink& link = teacher.session->FileLink();
        EXPECT_TRUE(QTest::qWaitFor([&] { return link.SnapshotsStored() == 1; }));
        Draw(teacher, WritePicture(dir));
        link.PutSync();
        EXPECT_TRUE(QTest::qWaitFor([&] { return link.SnapshotsStored() == 2; }));
        // After the snapshot: only in the log.
        teacher.core.NewPage(0, u"third", kPageWhiteboard, false, true);
        teacher.core.SetBackground(0x00336699, true);
        auto board = SaveBoardToBytes(teacher.core, false, false);
        teacher.session->DisConnectServer();
        return board;
    }();

    const QString out = dir.filePath(QStringLiteral("lesson.ep"));
    const FetchRun run =
        Fetch({QStringLiteral("127.0.0.1:%1").arg(room.Port()), QStringLiteral("7"), QStringLiteral("-o"), out});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(FileBytes(out), teachersBoard);
}

TEST_F(BoardFetchTest, NoBoardToHaveFailsAndLeavesTheFileAlone)
{
    ASSERT_TRUE(m_server.Started());
    const QString out = m_dir.filePath(QStringLiteral("kept.ep"));
    QFile old(out);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("earlier lesson");
    old.close();
    struct Case
    {
        const char* what;
        QStringList args;
        int status;
        const char* says;
    };
    const Case cases[] = {
        {"empty room", {Address(), QStringLiteral("7"), QStringLiteral("-o"), out}, 1, "is empty"},
        {"no server",
         {QStringLiteral("127.0.0.1:1"), QStringLiteral("7"), QStringLiteral("-o"), out, QStringLiteral("--timeout"),
          QStringLiteral("5")},
         1,
         "cannot join"},
        {"no output", {Address(), QStringLiteral("7")}, 2, "-o FILE.ep"},
        {"no port", {QStringLiteral("localhost"), QStringLiteral("7"), QStringLiteral("-o"), out}, 2, "HOST:PORT"},
        {"bad timeout",
         {Address(), QStringLiteral("7"), QStringLiteral("-o"), out, QStringLiteral("--timeout"), QStringLiteral("0")},
         2,
         "--timeout"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FetchRun run = Fetch(c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.says))) << run.err.toStdString();
        EXPECT_EQ(FileBytes(out),
                  (std::vector<std::uint8_t>{'e', 'a', 'r', 'l', 'i', 'e', 'r', ' ', 'l', 'e', 's', 's', 'o', 'n'}));
    }
}

}  // namespace
}  // namespace slatix
