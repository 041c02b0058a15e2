/*
 * Drives CElectronicPenCore through EngineFixture with simulated mouse input and tool commands. It
 * checks the entities created, the messages sent over the recording link, and the menus, cursors,
 * timers and pointer handed to the recording view. Prompts are captured through a ScriptedPrompter
 * installed by ScopedPrompter for the scope of a test. Each test builds its own fixtures, so
 * engine state never carries over. Only the environment variable set in the data-folder test is
 * shared, and that test unsets it by hand.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <climits>

#include "platform/win/prompter.h"
#include "tests/Slatix/engine/engine_fixture.h"

namespace slatix {
namespace {

using testing::EngineFixture;

// One drag per tool: `from` is the button-down point, `to` the button-up point, and `type` and
// `bounds` are what the new entity must have.
struct ToolCase
{
    const char* name;
    int tool;
    QPoint from;
    QPoint to;
    int type;
    RECT bounds;  // outline bounds, pen width excluded
};

TEST(CoreTools, EachToolDrawsItsKindWithItsGeometry)
{
    // Bounds are normalised whatever the drag direction, as the line and up-left rectangle show. A
    // circle is centred on the press point with the drag distance as radius: from (400,400) to
    // (430,440) is 50, giving 350 to 450. An ellipse fills the drag box.
    const ToolCase cases[] = {
        {"line", ID_LINE, {300, 300}, {100, 200}, kEntityLine, {100, 200, 300, 300}},
        {"triangle", ID_TRIANGLE, {100, 100}, {200, 300}, kEntityTriangle, {100, 100, 200, 300}},
        {"rectangle up-left", ID_QUADRILATERAL, {300, 300}, {100, 200}, kEntityRectangle, {100, 200, 300, 300}},
        {"circle", ID_CIRCLE, {400, 400}, {430, 440}, kEntityCircle, {350, 350, 450, 450}},
        {"ellipse", ID_ELLIPSE, {100, 100}, {300, 200}, kEntityCircle, {100, 100, 300, 200}},
    };
    for (const ToolCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh fixture per case, so each case sees exactly one entity and one send.
        EngineFixture f;
        f.core.OnToolCommand(c.tool);
        f.Drag(c.from, c.to);
        ASSERT_EQ(f.Entities().size(), 1u);
        const CEntity& e = *f.Entities()[0];
        EXPECT_EQ(e.m_nType, c.type);
        EXPECT_EQ(e.m_bCreated, 1);
        EXPECT_EQ(e.m_rcBounds, c.bounds);
        // The hit rect is the bounds grown by one on each side, which is half the default pen
        // width of 2.
        EXPECT_EQ(e.m_rcHit, c.bounds.inflated(1));  // default width 2
        EXPECT_EQ(f.link.sent, std::vector<std::string>{"entity"});
    }
}

TEST(CoreTools, ShapeDetails)
{
    EngineFixture f;
    // A triangle dragged upwards has its apex at the bottom.
    f.core.OnToolCommand(ID_TRIANGLE);
    // Dragged from (100,300) to (200,100), the apex x is the midpoint 150 and its y is the press
    // row 300. The bounds are normalised nevertheless.
    f.Drag({100, 300}, {200, 100});
    const auto& tri = f.Entities().back()->Outline().Points();
    ASSERT_GE(tri.size(), 3u);
    EXPECT_EQ(tri[0].x, 150);
    EXPECT_EQ(tri[0].y, 300);
    EXPECT_EQ(f.Entities().back()->m_rcBounds, (RECT{100, 100, 200, 300}));
    EXPECT_EQ(tri.back().type & PathPointTypeCloseSubpath, PathPointTypeCloseSubpath);
    // A circle whose drag ends on its centre has radius 0.
    f.core.OnToolCommand(ID_CIRCLE);
    // Press and release at the same point, with no move in between.
    f.core.OnLButtonDown(500, 500);
    f.core.OnLButtonUp(500, 500);
    EXPECT_EQ(f.Entities().back()->m_rcBounds, (RECT{500, 500, 500, 500}));
    // The watercolour brush keeps width 16 and alpha 100 whatever the tool bar says.
    f.core.MutableAttributes().Set(kAttrPenWidth, 9);
    f.core.MutableAttributes().Set(kAttrAlpha, 200);
    f.core.OnToolCommand(ID_WATERCOLOR);
    // Eight moves from (100,600) to (300,700) step by (25, 12.5). Only odd moves draw, so the last
    // point kept is move seven at (275, 687.5), stored as 688.
    f.Drag({100, 600}, {300, 700}, 8);
    const CEntity& brush = *f.Entities().back();
    EXPECT_EQ(brush.m_nWidth, 16);
    EXPECT_EQ(brush.m_nAlpha, 100);
    // One segment per preview step (every second move); the button-up point is not added.
    const auto& stroke = brush.Outline().Points();
    ASSERT_FALSE(stroke.empty());
    EXPECT_EQ(stroke.front().x, 100);
    EXPECT_EQ(stroke.front().y, 600);
    EXPECT_EQ(stroke.back().x, 275);  // the seventh of eight steps
    EXPECT_EQ(stroke.back().y, 688);
}

TEST(CoreTools, PolygonClosesOnRightButtonAndIsSentOnce)
{
    EngineFixture f;
    f.core.OnToolCommand(ID_POLYGON);
    f.Click({100, 100});
    f.Click({200, 100});
    f.Click({150, 200});
    EXPECT_TRUE(f.core.PolygonInProgress());
    EXPECT_TRUE(f.link.sent.empty());
    // Left clicks only add vertices and send nothing. The right button closes the shape and sends
    // it once, and in this state it opens no context menu.
    f.core.OnRButtonDown(150, 200);
    EXPECT_FALSE(f.core.PolygonInProgress());
    ASSERT_EQ(f.Entities().size(), 1u);
    EXPECT_EQ(f.Entities()[0]->m_rcBounds, (RECT{100, 100, 200, 200}));
    EXPECT_EQ(f.link.sent, std::vector<std::string>{"entity"});
    EXPECT_TRUE(f.view.menus.empty());
}

TEST(CoreTools, ToolChangeDropsOnlyUnfinishedShapes)
{
    EngineFixture f;
    f.core.OnToolCommand(ID_QUADRILATERAL);
    f.Drag({10, 10}, {60, 60});
    f.core.OnLButtonDown(100, 100);
    f.core.OnMouseMove(150, 150);
    // The rectangle still being dragged is already in the entity list, hence two entities. The
    // tool change removes only that one.
    ASSERT_EQ(f.Entities().size(), 2u);
    f.core.OnToolCommand(ID_LINE);
    ASSERT_EQ(f.Entities().size(), 1u);
    EXPECT_EQ(f.Entities()[0]->m_rcBounds, (RECT{10, 10, 60, 60}));
    // A half-made polygon goes too.
    f.core.OnToolCommand(ID_POLYGON);
    f.Click({300, 300});
    f.Click({400, 300});
    // Switching to the pick tool also ends polygon mode and drops its vertices.
    f.core.OnToolCommand(ID_PICK);
    EXPECT_EQ(f.Entities().size(), 1u);
    EXPECT_FALSE(f.core.PolygonInProgress());
}

TEST(CoreTools, PreviewSkipsRepeatedPointsAndAlternates)
{
    EngineFixture f;
    f.core.OnToolCommand(ID_QUADRILATERAL);
    f.core.OnLButtonDown(100, 100);
    const int before = f.view.presents;
    // A move back to the press point does not count as movement and presents nothing.
    f.core.OnMouseMove(100, 100);  // the start point
    EXPECT_EQ(f.view.presents, before);
    f.core.OnMouseMove(150, 150);  // first move draws
    EXPECT_EQ(f.view.presents, before + 1);
    EXPECT_EQ(f.view.presented, &f.core.ScratchImage());
    f.core.OnMouseMove(160, 160);  // second does not
    EXPECT_EQ(f.view.presents, before + 1);
    f.core.OnMouseMove(170, 170);
    EXPECT_EQ(f.view.presents, before + 2);
    // A repeated point is ignored without flipping the draw/skip alternation, so (180,180) still
    // falls on a skip turn.
    f.core.OnMouseMove(170, 170);  // same point: nothing, toggle untouched
    f.core.OnMouseMove(180, 180);
    EXPECT_EQ(f.view.presents, before + 2);
}

TEST(CoreTools, FillAndPickColorAndSendFlags)
{
    EngineFixture f;
    f.core.OnToolCommand(ID_QUADRILATERAL);
    f.Drag({100, 100}, {200, 200});
    f.link.sent.clear();
    f.core.MutableAttributes().SetColor(kAttrFillColor, 0x00FF00);
    f.core.OnToolCommand(ID_FILL);
    f.Click({150, 150});
    const CEntity& rect = *f.Entities()[0];
    EXPECT_EQ(rect.m_bFill, 1);
    EXPECT_EQ(rect.m_crFill, 0x00FF00u);
    ASSERT_EQ(f.link.sent.size(), 1u);
    // The paint message carries the fill colour in decimal: 0x00FF00 is 65280.
    EXPECT_EQ(f.link.sent[0], "paint 1 " + std::to_string(rect.m_dwId) + " 65280");
    f.core.OnToolCommand(ID_EYEDROPPER);
    f.Click({150, 150});
    // The eyedropper copies the colour under the click, here the rectangle's fill, into the pen
    // colour.
    EXPECT_EQ(f.core.Attributes().GetColor(kAttrPenColor), 0x00FF00u);
    // Without a room connection nothing is sent at all.
    f.link.room = false;
    f.link.sent.clear();
    f.core.OnToolCommand(ID_LINE);
    f.Drag({10, 10}, {50, 50});
    f.core.NewPage(0, {}, kPageWhiteboard, false, true);
    EXPECT_TRUE(f.link.sent.empty());
}

TEST(CorePages, LimitsAndMessages)
{
    EngineFixture f;
    ScriptedPrompter prompter;
    ScopedPrompter scope(prompter);
    // Asking for id 250 makes it the highest id. The next automatic page becomes 251, and a third
    // request is refused with three pages in total.
    ASSERT_TRUE(f.core.NewPage(250, {}, kPageWhiteboard, false, false));
    EXPECT_EQ(f.core.MaxPageId(), 250);
    ASSERT_TRUE(f.core.NewPage(0, {}, kPageWhiteboard, false, false));
    EXPECT_EQ(f.core.CurrentPageId(), 251);
    EXPECT_FALSE(f.core.NewPage(0, {}, kPageWhiteboard, false, false));
    EXPECT_EQ(f.core.PageCount(), 3);
    // The command form shows a warning where NewPage only returns false.
    f.core.CmdNewPage();
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].text, QStringLiteral("超出支持的最大页数！"));
    EXPECT_EQ(prompter.shown[0].caption, QStringLiteral("Slatix"));
    EXPECT_EQ(prompter.shown[0].type & MB_ICONWARNING, unsigned(MB_ICONWARNING));

    EngineFixture g;
    // The fixture starts with one page, so 49 commands reach 50. The next command is refused with
    // a different message from the id limit.
    for (int i = 1; i < 50; ++i) g.core.CmdNewPage();
    EXPECT_EQ(g.core.PageCount(), 50);
    g.core.CmdNewPage();
    EXPECT_EQ(g.core.PageCount(), 50);
    ASSERT_EQ(prompter.shown.size(), 2u);
    EXPECT_EQ(prompter.shown[1].text, QStringLiteral("超出支持的最大文档页数！"));
    // Guests cannot make pages.
    g.core.SetRole(1);
    g.core.RemovePage(50, false);
    g.core.CmdNewPage();
    EXPECT_EQ(g.core.PageCount(), 49);
}

TEST(CorePages, RequestedIdBelowHighestKeepsTheHighestPage)
{
    EngineFixture f;
    f.core.NewPage(5, {}, kPageWhiteboard, false, false);
    f.core.OnToolCommand(ID_LINE);
    f.Drag({10, 10}, {50, 50});
    // The request succeeds but adds no page: the count stays 2, page 3 does not exist, and page 5
    // stays current with its line.
    ASSERT_TRUE(f.core.NewPage(3, {}, kPageWhiteboard, false, false));
    EXPECT_EQ(f.core.CurrentPageId(), 5);
    EXPECT_EQ(f.core.Entities().GetPage(3), nullptr);
    EXPECT_EQ(f.core.PageCount(), 2);
    EXPECT_EQ(f.core.CurrentPage()->entities.size(), 1u);
}

TEST(CorePages, TheWhiteboardFolderIsMadeWithTheEngine)
{
    QTemporaryDir data;
    // Data home points at an empty temporary folder, so the board subfolder is known not to exist
    // before the engine is built.
    qputenv("SLATIX_DATA_HOME", data.path().toLocal8Bit());
    const QString folder = data.filePath(QStringLiteral("board"));
    ASSERT_FALSE(QDir(folder).exists());
    {
        CElectronicPenCore core;
        // The engine's constructor alone makes the folder.
        EXPECT_TRUE(QDir(folder).exists());
    }
    qunsetenv("SLATIX_DATA_HOME");
}

TEST(CorePages, NotificationsFollowTheSendFlag)
{
    EngineFixture f;
    f.core.NewPage(0, {}, kPageWhiteboard, false, true);
    f.core.NewPage(0, {}, kPageWhiteboard, false, false);
    f.core.NewSubPage(0, u"p", 2, kPageDocument, false, true);
    f.core.GotoPage(1, 0, true);
    f.core.ClearPage(1, 1, true);
    f.core.ClearPage(1, 1, false);
    f.core.RemovePage(2, true);
    // Only the calls passed true for sending appear, in call order. The sub page of page 2 gets id
    // 4, GotoPage yields the tab message, and the second clear is silent.
    const std::vector<std::string> expected = {"newpage 2 0 1", "newpage 4 2 2", "tab 1 0", "clear 1 1",
                                               "removepage 2"};
    EXPECT_EQ(f.link.sent, expected);
    // Removing page 2 took its sub page 4 with it, while page 3 remains.
    EXPECT_EQ(f.core.PageCount(), 2);  // 2 and its sub page 4 went together
    EXPECT_NE(f.core.Entities().GetPage(3), nullptr);
}

TEST(CorePages, ClearScreenAsksFirst)
{
    EngineFixture f;
    ScriptedPrompter prompter;
    ScopedPrompter scope(prompter);
    f.core.OnToolCommand(ID_LINE);
    f.Drag({10, 10}, {50, 50});
    // Answers are used in order: the first prompt gets No and keeps the line, the second gets Yes
    // and clears it.
    prompter.messageAnswers = {IDNO, IDYES};
    f.core.CmdClearScreen();
    EXPECT_EQ(f.Entities().size(), 1u);
    f.core.CmdClearScreen();
    EXPECT_TRUE(f.Entities().empty());
    EXPECT_EQ(prompter.shown[0].text, QStringLiteral("您确认要清除本页所有内容吗？"));
    EXPECT_EQ(prompter.shown[0].caption, QStringLiteral("提示"));
}

TEST(CoreInput, RightClickMenusAndCursors)
{
    EngineFixture f;
    f.core.OnToolCommand(ID_PICK);
    f.core.OnRButtonDown(500, 500);
    ASSERT_EQ(f.view.menus.size(), 1u);
    // The empty board and the rectangle later each bring up their own menu id. Paste is disabled
    // because nothing has been copied in this test.
    EXPECT_EQ(f.view.menus[0].menuId, 140);
    EXPECT_TRUE(f.view.menus[0].disabled.count(ID_PASTE));
    f.core.OnToolCommand(ID_QUADRILATERAL);
    EXPECT_EQ(f.view.cursor, 230);
    f.Drag({100, 100}, {200, 200});
    f.core.OnToolCommand(ID_PICK);
    f.core.OnRButtonDown(150, 150);
    ASSERT_EQ(f.view.menus.size(), 2u);
    EXPECT_EQ(f.view.menus[1].menuId, 141);
    EXPECT_TRUE(f.view.menus[1].disabled.count(32873));  // locking is for pictures only
    f.core.SetRole(1);
    f.core.OnToolCommand(ID_LINE);
    // After SetRole(1), the same drawing tool shows a different cursor.
    EXPECT_EQ(f.view.cursor, 240);
}

TEST(CoreInput, DragAllMovesEveryEntity)
{
    EngineFixture f;
    f.core.OnToolCommand(ID_QUADRILATERAL);
    f.Drag({100, 100}, {200, 200});
    f.Drag({300, 300}, {400, 350});
    f.core.OnToolCommand(ID_DRAGALL);
    // Dragging by (20,40) shifts every entity by the same amount: 100,100,200,200 becomes
    // 120,140,220,240.
    f.Drag({150, 150}, {170, 190});
    EXPECT_EQ(f.Entities()[0]->m_rcBounds, (RECT{120, 140, 220, 240}));
    EXPECT_EQ(f.Entities()[1]->m_rcBounds, (RECT{320, 340, 420, 390}));
    EXPECT_FALSE(f.core.IsTracking());
}

TEST(CoreInput, PlaybackDrawsOneEntityPerTickThenStops)
{
    EngineFixture f;
    f.core.OnToolCommand(ID_QUADRILATERAL);
    f.core.MutableAttributes().Set(kAttrFillFlag, 1);
    f.core.MutableAttributes().SetColor(kAttrFillColor, 0xFF0000);  // blue
    f.Drag({100, 100}, {200, 200});
    f.core.MutableAttributes().SetColor(kAttrFillColor, 0x00FF00);  // green, on top
    f.Drag({150, 150}, {250, 250});
    f.core.OnToolCommand(ID_PLAYBACK);
    EXPECT_EQ(f.view.timers.at(kTimerPlayback), kPlaybackIntervalMs);
    const QImage& s = f.core.ScratchImage();
    // Point (175,175) lies in both rectangles. It starts blank, and each tick draws one more
    // entity in creation order. The tick after the last entity stops the timer.
    EXPECT_EQ(s.pixel(175, 175), qRgb(255, 255, 255));
    f.core.OnTimer(kTimerPlayback);
    EXPECT_EQ(s.pixel(175, 175), qRgb(0, 0, 255));
    f.core.OnTimer(kTimerPlayback);
    EXPECT_EQ(s.pixel(175, 175), qRgb(0, 255, 0));
    EXPECT_TRUE(f.view.timers.count(kTimerPlayback));
    f.core.OnTimer(kTimerPlayback);
    EXPECT_FALSE(f.view.timers.count(kTimerPlayback));

    EngineFixture empty;
    empty.core.OnToolCommand(ID_PLAYBACK);
    // With no entities, the first tick already stops the timer.
    empty.core.OnTimer(kTimerPlayback);
    EXPECT_FALSE(empty.view.timers.count(kTimerPlayback));
}

TEST(CoreInput, PointerIsSentAtFullScale)
{
    EngineFixture f;
    f.core.OnToolCommand(ID_POINTER);
    f.core.SetZoom(200);
    f.Click({400, 300});
    ASSERT_FALSE(f.link.sent.empty());
    // At zoom 200 the click at (400,300) is halved before sending, giving page coordinates.
    EXPECT_EQ(f.link.sent.back(), "pointer 200 150");
    f.core.OnToolCommand(ID_LINE);
    // Changing tool away from the pointer tells peers to hide it.
    EXPECT_EQ(f.link.sent.back(), "hidepointer");
}

// A peer's pointer may carry any 32-bit numbers; the pointer lands at the edge of
// the range instead of wrapping round (the sanitizer build also reports overflow).
TEST(CoreInput, AReceivedPointerFarOutsideTheBoardStaysInRange)
{
    EngineFixture f;
    f.core.SetZoom(400);
    f.view.scroll = {100, 100};
    f.core.ShowPointer(1, INT_MAX, INT_MIN, false);
    // Extreme inputs come out unchanged as INT_MAX and INT_MIN, clamped rather than wrapped by the
    // zoom and scroll arithmetic.
    EXPECT_EQ(f.view.pointer, QPoint(INT_MAX, INT_MIN));
    f.core.ShowPointer(100, 50, 60, false);
    // At zoom 400, (50,60) scales to (200,240). The scroll of (100,100) is subtracted, then the
    // fixed offsets 32 and 5 are taken off.
    EXPECT_EQ(f.view.pointer, QPoint(200 - 100 - 32, 240 - 100 - 5));
}

}  // namespace
}  // namespace slatix
