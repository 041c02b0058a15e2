// The screen-capture tool on a known frozen picture, driven by real mouse and
// key events.

#include "Slatix/recording/ui/catch_screen_dlg.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>

namespace slatix {
namespace {

// Every pixel different, so a cut taken from the wrong place cannot match.
QImage Pattern(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) image.setPixel(x, y, qRgb(x & 0xFF, y & 0xFF, (x * 7 + y * 3) & 0xFF));
    }
    return image;
}

QRect ToQRect(const RECT& r) { return {r.left, r.top, r.width(), r.height()}; }

class CatchScreenTest : public ::testing::Test
{
protected:
    // The fixture shows the tool over an 800x600 pattern and empties the clipboard, so any picture
    // found there later can only have come from the tool.
    CatchScreenTest() : dialog(Pattern(QSize(800, 600)))
    {
        dialog.show();
        QGuiApplication::clipboard()->clear();
    }

    // Press at `from`, drag to `to`, release.
    void Draw(QPoint from, QPoint to)
    {
        // One move between press and release means the tool sees a single drag step.
        QTest::mousePress(&dialog, Qt::LeftButton, {}, from);
        QTest::mouseMove(&dialog, to);
        QTest::mouseRelease(&dialog, Qt::LeftButton, {}, to);
    }

    CCatchScreenDlg dialog;
};

TEST_F(CatchScreenTest, DrawingAndAdjustingASelectionThenDoubleClickingCopiesExactlyThatRectangle)
{
    // Before any input, the tool covers the picture exactly at the origin, shows help step 1 and
    // parks the help box at (10,10).
    EXPECT_EQ(dialog.geometry(), QRect(0, 0, 800, 600));
    EXPECT_EQ(dialog.HelpTextNumber(), 1);
    EXPECT_EQ(dialog.HelpBox()->pos(), QPoint(10, 10));

    // A press alone already makes a 4x4 selection at the press point and advances the help to step
    // 2.
    QTest::mousePress(&dialog, Qt::LeftButton, {}, QPoint(300, 200));
    EXPECT_EQ(ToQRect(dialog.Selection()), QRect(300, 200, 4, 4));
    EXPECT_EQ(dialog.HelpTextNumber(), 2);
    QTest::mouseMove(&dialog, QPoint(420, 290));
    QTest::mouseRelease(&dialog, Qt::LeftButton, {}, QPoint(420, 290));
    // The rectangle runs from 4 pixels inside the press point to the pointer.
    EXPECT_EQ(ToQRect(dialog.Selection()), QRect(304, 204, 116, 86));
    // Width 420 − 304 = 116 and height 290 − 204 = 86; the release moves the help on to step 3.
    EXPECT_EQ(dialog.HelpTextNumber(), 3);

    // Arrow keys: alone they move the rectangle, with Shift they move its right
    // or bottom edge only.
    const struct
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QRect after;
    } keys[] = {
        {Qt::Key_Right, Qt::NoModifier, QRect(305, 204, 116, 86)},
        {Qt::Key_Right, Qt::ShiftModifier, QRect(305, 204, 117, 86)},
        {Qt::Key_Down, Qt::ShiftModifier, QRect(305, 204, 117, 87)},
        {Qt::Key_Up, Qt::NoModifier, QRect(305, 203, 117, 87)},
        {Qt::Key_Left, Qt::ShiftModifier, QRect(305, 203, 116, 87)},
        {Qt::Key_Left, Qt::NoModifier, QRect(304, 203, 116, 87)},
        {Qt::Key_Up, Qt::ShiftModifier, QRect(304, 203, 116, 86)},
    };
    // Each expected rectangle builds on the one before, so the table order matters; for example,
    // the first plain Right moves left from 304 to 305 and keeps the width at 116.
    for (const auto& k : keys) {
        QTest::keyClick(&dialog, k.key, k.modifiers);
        EXPECT_EQ(ToQRect(dialog.Selection()), k.after) << k.key << " " << int(k.modifiers);
    }

    // Moving the tracker from its inside, then resizing from its bottom-right handle.
    QTest::mousePress(&dialog, Qt::LeftButton, {}, QPoint(350, 250));
    // A press inside the rectangle drags it whole; the offset (+10, −5) takes (304,203) to
    // (314,198) and leaves the size alone.
    QTest::mouseMove(&dialog, QPoint(360, 245));
    QTest::mouseRelease(&dialog, Qt::LeftButton, {}, QPoint(360, 245));
    EXPECT_EQ(ToQRect(dialog.Selection()), QRect(314, 198, 116, 86));
    // The right edge is 314 + 116 = 430 and the bottom is 198 + 86 = 284, which gives the 430 and
    // 284 used here.
    const QPoint corner(430 + 4, 284 + 4);  // the handle sits outside the corner
    // This is the same cursor value that the tracker test expects for kHitBottomRight.
    EXPECT_EQ(dialog.CursorResourceAt(corner), 133);
    QTest::mousePress(&dialog, Qt::LeftButton, {}, corner);
    QTest::mouseMove(&dialog, corner + QPoint(20, 10));
    QTest::mouseRelease(&dialog, Qt::LeftButton, {}, corner + QPoint(20, 10));
    // Dragging the handle by (20,10) keeps the top-left corner and grows 116x86 to 136x96.
    const QRect chosen(314, 198, 136, 96);
    EXPECT_EQ(ToQRect(dialog.Selection()), chosen);

    // A double click outside keeps the tool open; inside it cuts and closes with OK.
    QTest::mouseDClick(&dialog, Qt::LeftButton, {}, QPoint(100, 500));
    // (100,500) lies outside the chosen rectangle, so the tool must stay open.
    EXPECT_TRUE(dialog.isVisible());
    QTest::mouseDClick(&dialog, Qt::LeftButton, {}, QPoint(330, 230));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Converting to RGB32 lets the comparison check pixels rather than trip over a different
    // clipboard format.
    const QImage copied = QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(copied.size(), chosen.size());
    // With the fixture's pattern, a cut shifted even one pixel from the chosen rectangle fails
    // this comparison.
    EXPECT_EQ(copied, dialog.FrozenPicture().copy(chosen));
}

TEST_F(CatchScreenTest, EscAndTheRightButtonStepBackOnceAndThenCancel)
{
    const struct
    {
        const char* name;
        std::function<void(CCatchScreenDlg&)> back;
    } ways[] = {
        {"Esc", [](CCatchScreenDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
        {"right button", [](CCatchScreenDlg& d) { QTest::mouseClick(&d, Qt::RightButton, {}, QPoint(50, 50)); }},
    };
    for (const auto& way : ways) {
        // Each way gets a fresh 400x300 tool, so nothing left by one way can affect the next.
        CCatchScreenDlg tool(Pattern(QSize(400, 300)));
        tool.show();
        QTest::mousePress(&tool, Qt::LeftButton, {}, QPoint(20, 20));
        QTest::mouseMove(&tool, QPoint(120, 90));
        QTest::mouseRelease(&tool, Qt::LeftButton, {}, QPoint(120, 90));
        ASSERT_TRUE(tool.HasSelection()) << way.name;

        // The first step back only drops the selection: the rectangle becomes (-1,-1,0,0), the
        // help returns to step 1 and the tool stays open.
        way.back(tool);
        EXPECT_FALSE(tool.HasSelection()) << way.name;
        EXPECT_EQ(ToQRect(tool.Selection()), QRect(-1, -1, 0, 0)) << way.name;
        EXPECT_EQ(tool.HelpTextNumber(), 1) << way.name;
        EXPECT_TRUE(tool.isVisible()) << way.name;

        // With nothing selected, the same action closes the tool as Rejected.
        way.back(tool);
        EXPECT_FALSE(tool.isVisible()) << way.name;
        EXPECT_EQ(tool.result(), QDialog::Rejected) << way.name;
    }
    // Neither way of cancelling put a picture on the clipboard that the fixture emptied.
    EXPECT_TRUE(QGuiApplication::clipboard()->image().isNull());
}

TEST_F(CatchScreenTest, HelpBoxJumpsAsideAndTheInformationPanelStaysOnScreen)
{
    // (20,20) falls on the help box at (10,10), so the box jumps to x = 800 − 180 = 620.
    QTest::mouseMove(&dialog, QPoint(20, 20));  // over the help box at the left
    EXPECT_EQ(dialog.HelpBox()->pos(), QPoint(800 - 180, 10));
    // (630,30) now falls on the box at its new place, so it jumps back to the left.
    QTest::mouseMove(&dialog, QPoint(800 - 170, 30));  // and over it at the right
    EXPECT_EQ(dialog.HelpBox()->pos(), QPoint(10, 10));

    // Up and to the right of the pointer; mirrored at the right edge, below it at the top.
    const struct
    {
        QPoint pointer;
        bool right;
        bool above;
    } cases[] = {
        {{400, 300}, true, true},
        {{795, 300}, false, true},
        {{400, 5}, true, false},
        {{798, 2}, false, false},
    };
    // The panel keeps a 3-pixel gap from the pointer; at (795,300) it flips left so that right + 1
    // = 792, and at (798,2) it also drops below, so top = 5.
    for (const auto& c : cases) {
        QTest::mouseMove(&dialog, c.pointer);
        const QRect panel = dialog.InfoPanelRect();
        if (c.right) {
            EXPECT_EQ(panel.left(), c.pointer.x() + 3) << c.pointer.x();
        } else {
            EXPECT_EQ(panel.right() + 1, c.pointer.x() - 3) << c.pointer.x();
        }
        if (c.above) {
            EXPECT_EQ(panel.bottom() + 1, c.pointer.y() - 3) << c.pointer.y();
        } else {
            EXPECT_EQ(panel.top(), c.pointer.y() + 3) << c.pointer.y();
        }
        EXPECT_TRUE(QRect(0, 0, 800, 600).contains(panel)) << c.pointer.x() << "," << c.pointer.y();
    }
}

// Each handle moves its own edges and nothing else; the cursor follows the handle.
TEST(MyTracker, EveryHandleResizesItsEdgesAndTheInsideMoves)
{
    // RECT values are left, top, right, bottom; the cases show that a top-left drag moves the
    // first two.
    const RECT start{100, 100, 200, 180};
    const struct
    {
        int hit;
        RECT after;
        int cursor;
    } cases[] = {
        {CTracker::kHitTopLeft, {110, 105, 200, 180}, 133},     {CTracker::kHitTopRight, {100, 105, 210, 180}, 132},
        {CTracker::kHitBottomRight, {100, 100, 210, 185}, 133}, {CTracker::kHitBottomLeft, {110, 100, 200, 185}, 132},
        {CTracker::kHitTop, {100, 105, 200, 180}, 135},         {CTracker::kHitRight, {100, 100, 210, 180}, 134},
        {CTracker::kHitBottom, {100, 100, 200, 185}, 135},      {CTracker::kHitLeft, {110, 100, 200, 180}, 134},
        {CTracker::kHitMiddle, {110, 105, 210, 185}, 131},
    };
    for (const auto& c : cases) {
        CMyTracker tracker;
        tracker.m_rect = start;
        // The middle case uses a 1x1 spot at (140,130) inside the rectangle, and every other case
        // aims at the centre of its own handle.
        const RECT handle = c.hit == CTracker::kHitMiddle ? RECT{140, 130, 141, 131} : tracker.HandleRect(c.hit);
        const QPoint at(handle.left + handle.width() / 2, handle.top + handle.height() / 2);
        ASSERT_EQ(tracker.HitTest(at.x(), at.y()), c.hit) << c.hit;
        EXPECT_EQ(CMyTracker::CursorResource(c.hit), c.cursor) << c.hit;
        ASSERT_TRUE(tracker.BeginTrack(at));
        // Every case drags by (10,5); for example, kHitTopRight moves top from 100 to 105 and
        // right from 200 to 210, and leaves left and bottom alone.
        tracker.Track(at + QPoint(10, 5));
        tracker.EndTrack();
        EXPECT_EQ(ToQRect(tracker.m_rect), ToQRect(c.after)) << c.hit;
    }
    // A default tracker refuses to start a drag at (0,0), and kHitNothing maps to cursor 0.
    CMyTracker none;
    EXPECT_FALSE(none.BeginTrack(QPoint(0, 0)));
    EXPECT_EQ(CMyTracker::CursorResource(CTracker::kHitNothing), 0);
}

TEST(CatchScreenGrab, TheFrozenPictureCoversTheScreen)
{
    const QImage screen = CCatchScreenDlg::GrabScreen();
    ASSERT_FALSE(screen.isNull());
    // The grab is in device pixels; for example, a 1280x720 screen at ratio 1.5 gives 1920x1080.
    EXPECT_EQ(screen.size(),
              QGuiApplication::primaryScreen()->size() * QGuiApplication::primaryScreen()->devicePixelRatio());
}

}  // namespace
}  // namespace slatix
