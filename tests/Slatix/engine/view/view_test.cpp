/*
 * Exercises CMainView's drawing, zoom, scrolling, host keys and canvas margin with synthetic input
 * on a shown 800×600 view whose core sends through a RecordingLink. SetUp clears link.sent after
 * the initial update, so each test sees only the messages it causes. TearDown resets any key state
 * a test faked. DragOnViewport produces a press, five moves and a release, which is how both
 * drawing tools and the ink overlay get a stroke.
 */
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include "Slatix/engine/view/main_view.h"
#include "platform/ink/ink_overlay.h"
#include "tests/Slatix/engine/engine_fixture.h"

namespace slatix {
namespace {

class ViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        view.resize(800, 600);
        view.Core().SetLink(&link);
        view.show();
        view.OnInitialUpdate();
        link.sent.clear();
    }
    void TearDown() override { ClearKeyStateForTesting(); }

    void DragOnViewport(QPoint from, QPoint to)
    {
        QWidget* vp = view.viewport();
        QTest::mousePress(vp, Qt::LeftButton, {}, from);
        // Five equal steps. From (50,50) to (150,120), the moves land at (70,64), (90,78),
        // (110,92), (130,106) and (150,120).
        for (int i = 1; i <= 5; ++i) QTest::mouseMove(vp, from + (to - from) * i / 5);
        QTest::mouseRelease(vp, Qt::LeftButton, {}, to);
    }
    std::size_t EntityCount() { return view.Core().CurrentPage()->entities.size(); }

    testing::RecordingLink link;
    CMainView view;
};

// A quadrilateral dragged from (50,50) to (150,120) keeps those points as its bounds. After
// SetRole(2), drags add nothing.
TEST_F(ViewTest, TeacherDrawsGuestOnlyWatches)
{
    view.OnCommand(ID_QUADRILATERAL);
    DragOnViewport({50, 50}, {150, 120});
    ASSERT_EQ(EntityCount(), 1u);
    EXPECT_EQ(view.Core().CurrentPage()->entities[0]->m_rcBounds, (RECT{50, 50, 150, 120}));
    view.Core().SetRole(2);
    DragOnViewport({300, 300}, {400, 400});
    EXPECT_EQ(EntityCount(), 1u);
}

// The pencil turns the overlay on, and its stroke becomes a pen entity with several points and
// bounds within 3 pixels of the drag. Picking the line tool turns the overlay off again.
TEST_F(ViewTest, PencilStrokesComeThroughTheInkOverlay)
{
    view.OnCommand(ID_PENCIL);
    EXPECT_TRUE(view.Overlay()->Enabled());
    DragOnViewport({100, 100}, {260, 180});
    ASSERT_EQ(EntityCount(), 1u);
    const CEntity& pen = *view.Core().CurrentPage()->entities[0];
    EXPECT_EQ(pen.m_nType, kEntityPen);
    EXPECT_GT(pen.Outline().PointCount(), 1);
    EXPECT_NEAR(pen.m_rcBounds.left, 100, 3);
    EXPECT_NEAR(pen.m_rcBounds.right, 260, 3);
    view.OnCommand(ID_LINE);
    EXPECT_FALSE(view.Overlay()->Enabled());
}

// Zoom stops at 50 and at 200, and CanZoomIn/CanZoomOut report those limits. The refused third
// zoom-out changes nothing. The kAttrScale attribute follows the page's zoom.
TEST_F(ViewTest, ZoomLevelsCanvasSizesAndButtons)
{
    QSignalSpy spy(&view, &CMainView::zoomChanged);
    view.OnZoomOut();
    EXPECT_EQ(view.Core().CanvasWidth(), 896);
    EXPECT_EQ(view.Core().CanvasHeight(), 960);
    view.OnZoomOut();
    EXPECT_EQ(view.Core().CurrentPage()->zoom, 50);
    EXPECT_FALSE(view.CanZoomOut());
    view.OnZoomOut();
    EXPECT_EQ(view.Core().CurrentPage()->zoom, 50);
    for (int i = 0; i < 6; ++i) view.OnZoomIn();
    EXPECT_EQ(view.Core().CurrentPage()->zoom, 200);
    EXPECT_FALSE(view.CanZoomIn());
    EXPECT_TRUE(view.CanZoomOut());
    EXPECT_EQ(view.Core().Attributes().GetInt(kAttrScale), 200);
    EXPECT_EQ(spy.count(), 7);
}

// Entity bounds scale with the zoom. At 150, (100,100,200,150) becomes (150,150,300,225), and
// zooming back gives the drawn rectangle exactly.
TEST_F(ViewTest, EntitiesFollowTheZoomAndStayWhereDrawn)
{
    view.OnCommand(ID_QUADRILATERAL);
    DragOnViewport({100, 100}, {200, 150});
    view.OnZoomIn();  // 125
    view.OnZoomIn();  // 150
    EXPECT_EQ(view.Core().CurrentPage()->entities[0]->m_rcBounds, (RECT{150, 150, 300, 225}));
    view.OnZoomOut();
    view.OnZoomOut();
    EXPECT_EQ(view.Core().CurrentPage()->entities[0]->m_rcBounds, (RECT{100, 100, 200, 150}));
}

// Scroll is stored at full scale: a bar value of 300 at 150 is kept as 300 × 100 / 150 = 200. The
// new page opens at full-scale width 1195 with scroll 0. Returning to the page that was set up
// first restores both its zoom width and the bar value of 300.
TEST_F(ViewTest, PagesRememberZoomAndScrollAtFullScale)
{
    view.OnZoomIn();
    view.OnZoomIn();  // 150
    view.verticalScrollBar()->setValue(300);
    EXPECT_EQ(view.Core().CurrentPage()->scrollY, 200);
    view.Core().NewPage(0, {}, kPageWhiteboard, false, false);
    EXPECT_EQ(view.Core().CanvasWidth(), 1195);
    EXPECT_EQ(view.verticalScrollBar()->value(), 0);
    view.Core().GotoPage(1, 0, false);
    EXPECT_EQ(view.Core().CanvasWidth(), 1195 * 150 / 100);
    EXPECT_EQ(view.verticalScrollBar()->value(), 300);
}

// Ten bar moves send nothing at once. After the wait, a single message carries the last position.
TEST_F(ViewTest, ScrollMessagesAreCoalesced)
{
    link.room = true;
    for (int i = 1; i <= 10; ++i) view.verticalScrollBar()->setValue(i * 20);
    EXPECT_TRUE(link.sent.empty());
    QTest::qWait(700);
    EXPECT_EQ(link.sent, std::vector<std::string>{"scroll 0 200 1"});
    // Guests do not tell the room where they look.
    view.Core().SetRole(1);
    view.verticalScrollBar()->setValue(20);
    QTest::qWait(700);
    EXPECT_EQ(link.sent.size(), 1u);
}

// Host keys arrive as posted messages and are read while events are processed. Ctrl, faked with
// SetKeyStateForTesting, makes N add a page. F5 makes the canvas exactly as wide as the viewport,
// and the escape message returns it to 1195.
TEST_F(ViewTest, HostKeysArriveAsMessages)
{
    SetKeyStateForTesting(VK_CONTROL, true);
    ASSERT_TRUE(PostMessage(view.Handle(), kMsgHostKey, WM_KEYDOWN, 'N'));
    QCoreApplication::processEvents();
    EXPECT_EQ(view.Core().PageCount(), 2);
    SetKeyStateForTesting(VK_CONTROL, false);
    PostMessage(view.Handle(), kMsgHostKey, WM_KEYDOWN, 'N');  // plain N does nothing
    PostMessage(view.Handle(), kMsgHostKey, WM_KEYDOWN, VK_F5);
    QCoreApplication::processEvents();
    EXPECT_EQ(view.Core().PageCount(), 2);
    EXPECT_TRUE(view.IsFullBoard());
    EXPECT_EQ(view.Core().CanvasWidth(), view.viewport()->width());
    PostMessage(view.Handle(), kMsgHostEscape, 0, 0);
    QCoreApplication::processEvents();
    EXPECT_FALSE(view.IsFullBoard());
    EXPECT_EQ(view.Core().CanvasWidth(), 1195);
}

// At 50 percent the canvas is narrower than the 1400-wide view. A point near the left shows the
// white canvas, and one near the right edge shows the margin colour.
TEST_F(ViewTest, MarginOutsideTheCanvas)
{
    view.resize(1400, 600);
    view.OnZoomOut();
    view.OnZoomOut();  // 50 %: canvas 597 wide
    QCoreApplication::processEvents();
    const QImage shot = view.viewport()->grab().toImage();
    EXPECT_EQ(shot.pixel(100, 100), qRgb(255, 255, 255));
    EXPECT_EQ(shot.pixel(shot.width() - 20, 100), qRgb(0x90, 0x99, 0xAE));
}

}  // namespace
}  // namespace slatix
