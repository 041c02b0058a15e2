// Two frames in a room of the real room server: what the teacher's buttons
// make the other boards do.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <map>
#include <memory>

#include "Slatix/collab/board/board_session.h"
#include "Slatix/engine/model/entity_list.h"
#include "Slatix/engine/model/image_entity.h"
#include "Slatix/engine/model/shape_entities.h"
#include "Slatix/engine/view/main_view.h"
#include "Slatix/frame/frame_ids.h"
#include "Slatix/frame/main_frame.h"
#include "Slatix/frame/top_bar.h"
#include "Slatix/recording/ui/catch_screen_dlg.h"
#include "platform/win/prompter.h"
#include "tests/Slatix/support/room_boards.h"

namespace slatix {
namespace {

// A frame inside a host window, as the control puts it there.
struct Board : testing::RoomBoard
{
    // Every board joins with the same second argument; only the role differs, 0 for the teacher
    // and 1 for the guest or student.
    explicit Board(int role) : RoomBoard(role, u"5") {}
    // Buttons are looked up by command id on the frame's top bar.
    CImageButton* Button(int id) const { return frame->TopBar()->Button(id); }
};

// RoomServersTest starts a real room server, and roomd->Port() is where each board joins.
class FrameRoomTest : public testing::RoomServersTest
{
protected:
    // Both boards in one room with its file server, each caught up with the room.
    void EnterRoomWithFiles(Board& teacher, Board& student)
    {
        // An ASSERT inside a void helper only returns from the helper, so SetUp wraps this call in
        // ASSERT_NO_FATAL_FAILURE to stop the test as well.
        ASSERT_TRUE(StartServersWithFiles());
        ASSERT_TRUE(teacher.created && student.created);
        ASSERT_TRUE(teacher.Join(roomd->Port(), u"T"));
        ASSERT_TRUE(student.Join(roomd->Port(), u"S"));
        // Each board waits up to 15 s until its file link has joined and its session reports
        // itself synchronised.
        for (Board* b : {&teacher, &student}) {
            CBoardSession& session = *b->frame->Session();
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return session.FileLink().IsJoined() && session.IsSynchronised(); }, 15000));
        }
    }
};

TEST_F(FrameRoomTest, FullScreenForEveryoneIsFollowedByTheOtherBoards)
{
    ASSERT_TRUE(StartServer());
    Board teacher(0);
    Board guest(1);
    ASSERT_TRUE(teacher.created && guest.created);
    ASSERT_TRUE(teacher.Join(roomd->Port(), u"T"));
    ASSERT_TRUE(guest.Join(roomd->Port(), u"G"));

    // A guest's press goes back and sends nothing: the teacher stays put.
    guest.Button(ID_FULLSCREEN_ALL)->click();
    // The guest's press is undone on the spot: its frame stays windowed.
    EXPECT_FALSE(guest.frame->IsFullScreen());
    // 200 ms gives any message from the guest time to reach the teacher, so the teacher staying
    // windowed shows that nothing was sent.
    QTest::qWait(200);
    EXPECT_FALSE(teacher.frame->IsFullScreen());

    teacher.Button(ID_FULLSCREEN_ALL)->click();
    EXPECT_TRUE(teacher.frame->IsFullScreen());
    // The guest follows within 3 s: its host hides, its own all-screens button shows checked, and
    // its session statistics count kind 27 exactly once for this one press.
    ASSERT_TRUE(QTest::qWaitFor([&] { return guest.frame->IsFullScreen(); }, 3000));
    EXPECT_FALSE(guest.host.isVisible());
    EXPECT_TRUE(guest.Button(ID_FULLSCREEN_ALL)->isChecked());
    EXPECT_EQ(guest.frame->Session()->Statistics().CountOf(27), 1);

    teacher.Button(ID_FULLSCREEN_ALL)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !guest.frame->IsFullScreen(); }, 3000));
    // Leaving full screen puts the guest's frame back under its control widget and shows its host
    // again.
    EXPECT_EQ(guest.frame->parentWidget(), guest.control);
    EXPECT_TRUE(guest.host.isVisible());
    // "全屏" alone is the teacher's own business.
    teacher.Button(ID_FULLSCREEN)->click();
    EXPECT_TRUE(teacher.frame->IsFullScreen());
    QTest::qWait(200);
    EXPECT_FALSE(guest.frame->IsFullScreen());
    // The second press leaves the teacher windowed again.
    teacher.Button(ID_FULLSCREEN)->click();
}

TEST_F(FrameRoomTest, SynchroniseFetchesTheBoardOfTheRoomAfterAQuestion)
{
    ASSERT_TRUE(StartServer());
    Board first(0);
    ASSERT_TRUE(first.created);
    ASSERT_TRUE(first.Join(roomd->Port(), u"A"));
    CElectronicPenCore& a = first.frame->Core();
    // The drag-rectangle attribute gives the new rectangle its bounds, 40,40 to 200,120, which the
    // late board must show after synchronising.
    a.MutableAttributes().SetRect(kAttrDragRect, RECT{40, 40, 200, 120});
    auto shape = std::make_unique<CRectangle>(a.CurrentPageId(), 0, first.frame->View()->Handle(), &a);
    shape->LoadAttributes();
    shape->Create();
    // The id is read before the unique_ptr is moved into the entity list.
    const std::uint32_t shapeId = shape->m_dwId;
    a.Entities().AddEntity(a.CurrentPageId(), std::move(shape));

    Board late(0);
    Board guest(1);
    ASSERT_TRUE(late.created && guest.created);
    // Only the teacher may ask the room for its board.
    EXPECT_TRUE(late.Button(ID_SYNCHRONISE)->isVisible());
    EXPECT_TRUE(late.Button(ID_SYNCHRONISE)->isEnabled());
    // The button is visible to both roles but enabled only for the teacher.
    EXPECT_FALSE(guest.Button(ID_SYNCHRONISE)->isEnabled());

    // Not in a room yet: nothing is asked.
    late.Button(ID_SYNCHRONISE)->click();
    EXPECT_TRUE(prompter.shown.empty());
    ASSERT_TRUE(late.Join(roomd->Port(), u"B"));
    CElectronicPenCore& b = late.frame->Core();
    // Joining after the shape was drawn does not bring it; only the synchronise request below
    // does.
    EXPECT_EQ(b.Entities().FindEntity(b.CurrentPageId(), shapeId), nullptr);

    // "No" asks nothing of the room.
    prompter.messageAnswers = {IDNO, IDYES};
    late.Button(ID_SYNCHRONISE)->click();
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].text, QStringLiteral("确实要执行同步操作吗？"));
    EXPECT_EQ(prompter.shown[0].caption, QStringLiteral("提示"));
    EXPECT_EQ(prompter.shown[0].type, MB_YESNO);
    // After No the session is not synchronising, so nothing was asked of the room.
    EXPECT_FALSE(late.frame->Session()->IsSynchronising());

    late.Button(ID_SYNCHRONISE)->click();
    // Yes adds no further message. The shape then arrives with the bounds it was drawn with, and
    // the session ends synchronised and idle.
    ASSERT_EQ(prompter.shown.size(), 2u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return b.Entities().FindEntity(b.CurrentPageId(), shapeId) != nullptr; }));
    EXPECT_EQ(b.Entities().FindEntity(b.CurrentPageId(), shapeId)->m_rcBounds, (RECT{40, 40, 200, 120}));
    EXPECT_TRUE(late.frame->Session()->IsSynchronised());
    EXPECT_FALSE(late.frame->Session()->IsSynchronising());

    // Within a minute of the last request: the interval note, and no request.
    late.Button(ID_SYNCHRONISE)->click();
    // Only one new message appears, the interval note, so the confirmation question is not asked
    // again.
    ASSERT_EQ(prompter.shown.size(), 3u);
    EXPECT_EQ(prompter.shown[2].text, QStringLiteral("同步时间间隔太短，请不要频繁执行同步操作"));
    EXPECT_EQ(prompter.shown[2].caption, QStringLiteral("信息"));
    EXPECT_FALSE(late.frame->Session()->IsSynchronising());
}

// Teacher and student caught up in a room with its file server; what they receive goes to a scratch
// folder, which is forgotten again however the case ends.
class FramePictureTest : public FrameRoomTest
{
protected:
    void SetUp() override
    {
        // The receive folder is set before the boards are made, so what they receive lands inside
        // the scratch folder.
        qputenv("SLATIX_RECV_DIR", scratch.filePath(QStringLiteral("Recv")).toLocal8Bit());
        teacher = std::make_unique<Board>(0);
        student = std::make_unique<Board>(1);
        ASSERT_NO_FATAL_FAILURE(EnterRoomWithFiles(*teacher, *student));
    }
    void TearDown() override
    {
        // Both boards are destroyed before the variable is unset.
        student.reset();
        teacher.reset();
        qunsetenv("SLATIX_RECV_DIR");
    }

    QTemporaryDir scratch;
    std::unique_ptr<Board> teacher;
    std::unique_ptr<Board> student;
};

TEST_F(FramePictureTest, APictureInsertedWithTheButtonReachesTheOtherBoardThroughTheFileServer)
{
    // A 160×120 picture in one solid colour; its centre pixel (80, 60) is what the student's copy
    // is compared on.
    QImage photo(160, 120, QImage::Format_RGB32);
    photo.fill(qRgb(200, 30, 60));
    const QString path = scratch.filePath(QStringLiteral("photo.png"));
    ASSERT_TRUE(photo.save(path));
    // The file dialog opened by the button is answered with the saved picture's path.
    prompter.fileAnswers.push_back(path);
    teacher->Button(ID_INSERT_PICTURE)->click();

    // The product's own waits: the picture goes up, then the other board asks for it.
    CElectronicPenCore& s = student->frame->Core();
    const auto arrived = [&] {
        std::map<std::uint32_t, int> pictures;
        s.Entities().GetSyncImageEntity(pictures);
        // Any synchronised picture on the student board with a loaded bitmap decides: a match at
        // the centre pixel means it arrived. Pictures whose bitmap is still null are passed over.
        for (const auto& [id, page] : pictures) {
            auto* picture = dynamic_cast<CEntityImage*>(s.Entities().FindEntity(-1, id));
            if (picture && !picture->Bitmap().isNull()) return picture->Bitmap().pixel(80, 60) == photo.pixel(80, 60);
        }
        return false;
    };
    // Allows up to 30 s for the upload and download through the file server.
    EXPECT_TRUE(QTest::qWaitFor(arrived, 30000));
}

TEST_F(FramePictureTest, AScreenCaptureReachesTheOtherBoardThroughTheFileServer)
{
    // The checks straight after the click expect the capture to be finished, so the click returns
    // only after the tool is done; the drag is queued to run from inside it.
    QTimer::singleShot(0, [&] {
        CCatchScreenDlg* tool = teacher->frame->CatchScreenDialog();
        ASSERT_NE(tool, nullptr);
        // Drags a 200×80 region from (20, 10) to (220, 90), then double-clicks inside it to take
        // it.
        QTest::mousePress(tool, Qt::LeftButton, {}, QPoint(20, 10));
        QTest::mouseMove(tool, QPoint(220, 90));
        QTest::mouseRelease(tool, Qt::LeftButton, {}, QPoint(220, 90));
        QTest::mouseDClick(tool, Qt::LeftButton, {}, QPoint(100, 50));
    });
    teacher->Button(ID_SCREEN_CAPTURE)->click();
    CElectronicPenCore& t = teacher->frame->Core();
    std::map<std::uint32_t, int> pictures;
    t.Entities().GetSyncImageEntity(pictures);
    // The capture makes exactly one synchronised picture on the teacher's board.
    ASSERT_EQ(pictures.size(), 1u);
    auto* sent = dynamic_cast<CEntityImage*>(t.Entities().FindEntity(-1, pictures.begin()->first));
    ASSERT_NE(sent, nullptr);
    const QImage shown = sent->Bitmap();
    ASSERT_FALSE(shown.isNull());
    // The bytes of the teacher's file are the reference for the student's copy.
    QFile file(sent->m_strPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();

    CElectronicPenCore& s = student->frame->Core();
    // The student's copy is found under the same entity id as the teacher's.
    const auto received = [&] { return dynamic_cast<CEntityImage*>(s.Entities().FindEntity(-1, sent->m_dwId)); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return received() && !received()->Bitmap().isNull(); }, 30000));
    QFile copy(received()->m_strPath);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), bytes);
    // Both bitmaps are converted to RGB32 first, so only the pixels are compared, not the stored
    // format.
    EXPECT_EQ(received()->Bitmap().convertToFormat(QImage::Format_RGB32), shown.convertToFormat(QImage::Format_RGB32));
}

}  // namespace
}  // namespace slatix
