/*
 * Drives InkOverlay with synthetic mouse and tablet input on a plain widget. View accepts and
 * records every mouse event it gets; the fixture creates an overlay as its child and keeps each
 * stroke the Stroke signal carries. The tests cover several things: an enabled overlay turns one
 * press, move and release into one stroke in ink units while the view still receives every mouse
 * event. They also show how enabling, buttons, pen pressure and the renderer's view transform
 * shape the stroke, check the live preview painted during a drag, and check how overlay and view
 * lifetimes depend on each other.
 */
#include "platform/ink/ink_overlay.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QScrollArea>
#include <QTabletEvent>
#include <QTest>
#include <QWidget>

namespace slatix {
namespace {

// A drawing view that takes its mouse events and remembers them, as the real
// view does.
class View : public QWidget
{
public:
    // This size keeps every test coordinate inside the widget.
    View() { resize(200, 150); }
    std::vector<QEvent::Type> seen;

protected:
    void mousePressEvent(QMouseEvent* e) override { record(e); }
    void mouseMoveEvent(QMouseEvent* e) override { record(e); }
    void mouseReleaseEvent(QMouseEvent* e) override { record(e); }

private:
    // Records each event type in arrival order and accepts the event, as a drawing view would.
    void record(QMouseEvent* e)
    {
        seen.push_back(e->type());
        e->accept();
    }
};

class InkOverlayTest : public ::testing::Test
{
protected:
    // m_view is declared first, so it exists when the overlay is created on it. On teardown
    // m_strokes goes first, then the view deletes the overlay.
    InkOverlayTest() : m_overlay(new InkOverlay(&m_view))
    {
        QObject::connect(m_overlay, &InkOverlay::Stroke,
                         [this](std::shared_ptr<InkStroke> stroke) { m_strokes.push_back(std::move(stroke)); });
    }

    // Presses at the first point, moves through every later one and releases at the last. path
    // must hold at least one point; a single point gives a press and release in place.
    void Drag(QWidget* target, std::initializer_list<QPoint> path, Qt::MouseButton button = Qt::LeftButton)
    {
        auto it = path.begin();
        QTest::mousePress(target, button, {}, *it);
        for (++it; it != path.end(); ++it) {
            QTest::mouseMove(target, *it);
        }
        QTest::mouseRelease(target, button, {}, *(path.end() - 1));
    }

    static QPointF Ink(const InkPoint& p) { return {p.x, p.y}; }

    View m_view;
    InkOverlay* m_overlay;  // owned by m_view
    std::vector<std::shared_ptr<InkStroke>> m_strokes;
};

TEST_F(InkOverlayTest, EnabledOverlayRaisesOneStrokeInInkSpaceAndTheViewStillSeesEverything)
{
    m_overlay->SetEnabled(true);
    m_overlay->DefaultDrawingAttributes().color = Qt::red;
    m_overlay->DefaultDrawingAttributes().width = 90;
    // Colour and width set on DefaultDrawingAttributes before the drag must be carried into the
    // stroke; points come back in ink units with mouse pressure 1.
    Drag(&m_view, {{10, 20}, {30, 25}, {30, 25}, {60, 40}, {90, 80}});

    ASSERT_EQ(m_strokes.size(), 1u);
    const InkStroke& stroke = *m_strokes[0];
    const std::vector<QPointF> expected = {{10, 20}, {30, 25}, {60, 40}, {90, 80}};  // the repeat adds nothing
    ASSERT_EQ(stroke.Points().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(stroke.Points()[i].x, expected[i].x() * kInkUnitsPerPixel, 1e-9);
        EXPECT_NEAR(stroke.Points()[i].y, expected[i].y() * kInkUnitsPerPixel, 1e-9);
        EXPECT_FLOAT_EQ(stroke.Points()[i].pressure, 1.0f);
    }
    EXPECT_EQ(stroke.DrawingAttributes().color, QColor(Qt::red));
    EXPECT_EQ(stroke.DrawingAttributes().width, 90);
    EXPECT_EQ(m_overlay->Ink().Count(), 0) << "the receiver adds the stroke";
    EXPECT_FALSE(m_overlay->Collecting());

    // The view gets the press, all four moves including the repeat, and the release: the overlay
    // watches events without consuming them.
    const std::vector<QEvent::Type> all = {QEvent::MouseButtonPress, QEvent::MouseMove, QEvent::MouseMove,
                                           QEvent::MouseMove,        QEvent::MouseMove, QEvent::MouseButtonRelease};
    EXPECT_EQ(m_view.seen, all);
}

TEST_F(InkOverlayTest, DisabledOverlayCollectsNothing)
{
    Drag(&m_view, {{10, 10}, {50, 50}});
    EXPECT_TRUE(m_strokes.empty()) << "collection starts disabled";

    m_overlay->SetEnabled(true);
    m_overlay->SetEnabled(false);
    Drag(&m_view, {{10, 10}, {50, 50}});
    EXPECT_TRUE(m_strokes.empty());
    // Two drags of press, move and release reach the view, six events in all, whether or not the
    // overlay was ever enabled.
    EXPECT_EQ(m_view.seen.size(), 6u);
}

TEST_F(InkOverlayTest, DisablingMidStrokeDropsIt)
{
    m_overlay->SetEnabled(true);
    QTest::mousePress(&m_view, Qt::LeftButton, {}, {10, 10});
    QTest::mouseMove(&m_view, {40, 40});
    EXPECT_TRUE(m_overlay->Collecting());
    // Disabling while Collecting() is true drops the stroke in progress, and that drag's later
    // moves and release raise nothing.
    m_overlay->SetEnabled(false);
    m_overlay->SetEnabled(true);  // re-enabling does not bring the stroke back
    QTest::mouseMove(&m_view, {60, 60});
    QTest::mouseRelease(&m_view, Qt::LeftButton, {}, {60, 60});
    EXPECT_TRUE(m_strokes.empty());

    // The fresh drag from (5,5) to (6,9) must hold only its own two points.
    Drag(&m_view, {{5, 5}, {6, 9}});
    ASSERT_EQ(m_strokes.size(), 1u);
    EXPECT_EQ(m_strokes[0]->Points().size(), 2u) << "the next stroke starts afresh";
}

TEST_F(InkOverlayTest, ClickMakesADotAndOtherButtonsDrawNothing)
{
    m_overlay->SetEnabled(true);
    // A right-button drag is ignored; only the left button draws.
    Drag(&m_view, {{30, 30}, {70, 70}}, Qt::RightButton);
    EXPECT_TRUE(m_strokes.empty());

    // A click without movement gives a one-point stroke whose Bezier form is that single point.
    QTest::mouseClick(&m_view, Qt::LeftButton, {}, {44, 33});
    ASSERT_EQ(m_strokes.size(), 1u);
    ASSERT_EQ(m_strokes[0]->Points().size(), 1u);
    EXPECT_NEAR(m_strokes[0]->Points()[0].x, 44 * kInkUnitsPerPixel, 1e-9);
    EXPECT_EQ(m_strokes[0]->BezierPoints().size(), 1u);

    // Each stroke is new, with its own id.
    QTest::mouseClick(&m_view, Qt::LeftButton, {}, {45, 33});
    ASSERT_EQ(m_strokes.size(), 2u);
    EXPECT_NE(m_strokes[0]->Id(), m_strokes[1]->Id());
}

TEST_F(InkOverlayTest, RendererViewTransformMapsCollectedPoints)
{
    // A view scrolled by (100, 40): pixel (10, 10) is ink at (110, 50) pixels' worth.
    m_overlay->Renderer().SetViewTransform(QTransform::fromTranslate(-100, -40));
    m_overlay->SetEnabled(true);
    QTest::mouseClick(&m_view, Qt::LeftButton, {}, {10, 10});
    ASSERT_EQ(m_strokes.size(), 1u);
    EXPECT_NEAR(m_strokes[0]->Points()[0].x, 110 * kInkUnitsPerPixel, 1e-9);
    EXPECT_NEAR(m_strokes[0]->Points()[0].y, 50 * kInkUnitsPerPixel, 1e-9);
}

TEST_F(InkOverlayTest, PenStrokesCarryPressureAndIgnoreTheMouseEventsMadeFromThem)
{
    // A stylus with pressure, used as the source device of the tablet events below.
    const QPointingDevice pen(QStringLiteral("test pen"), 4242, QInputDevice::DeviceType::Stylus,
                              QPointingDevice::PointerType::Pen,
                              QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 3);
    // Sends a tablet event straight to the view, with a global position derived from pos so it
    // matches the mouse event that follows.
    auto tablet = [&](QEvent::Type type, QPointF pos, qreal pressure, Qt::MouseButton button,
                      Qt::MouseButtons buttons) {
        QTabletEvent e(type, &pen, pos, m_view.mapToGlobal(pos), pressure, 0, 0, 0, 0, 0, {}, button, buttons);
        QApplication::sendEvent(&m_view, &e);
    };
    m_overlay->SetEnabled(true);
    // Each tablet event is followed by the mouse event Qt makes from it. Points must come from the
    // tablet events only, so three positions give three points.
    tablet(QEvent::TabletPress, {10, 10}, 0.2, Qt::LeftButton, Qt::LeftButton);
    QTest::mousePress(&m_view, Qt::LeftButton, {}, {10, 10});  // what Qt makes from the pen
    tablet(QEvent::TabletMove, {20, 15}, 0.6, Qt::NoButton, Qt::LeftButton);
    QTest::mouseMove(&m_view, {20, 15});
    tablet(QEvent::TabletMove, {35, 15}, 0.9, Qt::NoButton, Qt::LeftButton);
    QTest::mouseMove(&m_view, {35, 15});
    tablet(QEvent::TabletRelease, {35, 15}, 0.0, Qt::LeftButton, Qt::NoButton);
    QTest::mouseRelease(&m_view, Qt::LeftButton, {}, {35, 15});

    ASSERT_EQ(m_strokes.size(), 1u);
    const std::vector<InkPoint>& points = m_strokes[0]->Points();
    ASSERT_EQ(points.size(), 3u);
    // The pressures follow the press and the two moves; the release at the same spot with pressure
    // 0 adds no fourth point.
    EXPECT_FLOAT_EQ(points[0].pressure, 0.2f);
    EXPECT_FLOAT_EQ(points[1].pressure, 0.6f);
    EXPECT_FLOAT_EQ(points[2].pressure, 0.9f);
    EXPECT_NEAR(points[2].x, 35 * kInkUnitsPerPixel, 1e-9);
}

TEST_F(InkOverlayTest, LiveStrokeShowsWhileDrawingAndLetsTheMouseThrough)
{
    // The view must be shown and exposed so that grab() renders the live stroke.
    m_view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_view));
    m_overlay->SetEnabled(true);
    m_overlay->DefaultDrawingAttributes().color = Qt::blue;
    // Six pixels wide, so the line along y = 75 covers y from 72 to 78, while (60,90) lies 15
    // pixels off.
    m_overlay->DefaultDrawingAttributes().width = 6 * kInkUnitsPerPixel;

    QTest::mousePress(&m_view, Qt::LeftButton, {}, {20, 75});
    QTest::mouseMove(&m_view, {100, 75});
    QTest::mouseMove(&m_view, {180, 75});
    QImage during = m_view.grab().toImage();
    EXPECT_EQ(during.pixelColor(60, 75), QColor(Qt::blue));
    EXPECT_EQ(during.pixelColor(140, 76), QColor(Qt::blue));
    EXPECT_NE(during.pixelColor(60, 90), QColor(Qt::blue));
    // childAt finds no widget under the live stroke, so the stroke does not take the view's mouse
    // events at that point.
    EXPECT_EQ(m_view.childAt(60, 75), nullptr) << "the live stroke must not take the mouse";

    QTest::mouseRelease(&m_view, Qt::LeftButton, {}, {180, 75});
    ASSERT_EQ(m_strokes.size(), 1u);
    const QImage after = m_view.grab().toImage();
    EXPECT_NE(after.pixelColor(60, 75), QColor(Qt::blue)) << "the finished stroke is the receiver's to draw";

    // The next stroke does not show the last one's remains.
    QTest::mousePress(&m_view, Qt::LeftButton, {}, {20, 20});
    QTest::mouseMove(&m_view, {40, 20});
    during = m_view.grab().toImage();
    EXPECT_EQ(during.pixelColor(30, 20), QColor(Qt::blue));
    // (60,75) was blue in the previous stroke, so the preview must have been cleared at release.
    EXPECT_NE(during.pixelColor(60, 75), QColor(Qt::blue));
    QTest::mouseRelease(&m_view, Qt::LeftButton, {}, {40, 20});
}

TEST_F(InkOverlayTest, TranslucentLiveStrokeDoesNotDarkenWhereSegmentsOverlap)
{
    // A white background gives a known colour beneath the translucent preview.
    m_view.setAutoFillBackground(true);
    m_view.setPalette(QPalette(Qt::white));
    m_view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_view));
    m_overlay->SetEnabled(true);
    m_overlay->DefaultDrawingAttributes().color = QColor(0, 0, 255, 128);
    m_overlay->DefaultDrawingAttributes().width = 8 * kInkUnitsPerPixel;

    QTest::mousePress(&m_view, Qt::LeftButton, {}, {20, 20});
    QTest::mouseMove(&m_view, {60, 60});
    QTest::mouseMove(&m_view, {100, 20});
    const QImage during = m_view.grab().toImage();
    QTest::mouseRelease(&m_view, Qt::LeftButton, {}, {100, 20});

    // Alpha 128 over white leaves red at about 127. (60,58) lies near the joint at (60,60), where
    // both segments cover, and must match exactly.
    const QColor middle = during.pixelColor(40, 40);
    EXPECT_NEAR(middle.red(), 127, 2) << "half-transparent blue over white";
    EXPECT_EQ(during.pixelColor(60, 58), middle) << "the joint is no darker than the segments";
}

TEST(InkOverlayScrollAreaTest, ScrollAreaIsWatchedThroughItsViewport)
{
    // The overlay is given the scroll area but must take input from its viewport, where the mouse
    // events land.
    QScrollArea area;
    area.resize(200, 200);
    auto* overlay = new InkOverlay(&area);
    std::vector<std::shared_ptr<InkStroke>> strokes;
    QObject::connect(overlay, &InkOverlay::Stroke, [&](const std::shared_ptr<InkStroke>& s) { strokes.push_back(s); });
    overlay->SetEnabled(true);
    QTest::mouseClick(area.viewport(), Qt::LeftButton, {}, {12, 34});
    ASSERT_EQ(strokes.size(), 1u);
    EXPECT_NEAR(strokes[0]->Points()[0].y, 34 * kInkUnitsPerPixel, 1e-9);
}

TEST(InkOverlayLifetimeTest, OverlayMayGoBeforeOrAfterItsView)
{
    {
        QWidget view;
        // Deleting the overlay mid-stroke must also remove its live-stroke child. The release that
        // follows then reaches a view with no overlay left.
        auto overlay = std::make_unique<InkOverlay>(&view);
        overlay->SetEnabled(true);
        QTest::mousePress(&view, Qt::LeftButton, {}, {5, 5});
        overlay.reset();  // mid-stroke
        EXPECT_TRUE(view.findChildren<QWidget*>().isEmpty()) << "the live stroke widget goes with the overlay";
        QTest::mouseRelease(&view, Qt::LeftButton, {}, {5, 5});
    }
    {
        auto view = std::make_unique<QWidget>();
        // The view owns the overlay as a child, so deleting the view deletes it and the QPointer
        // turns null.
        QPointer<InkOverlay> overlay = new InkOverlay(view.get());
        view.reset();
        EXPECT_TRUE(overlay.isNull());
    }
}

}  // namespace
}  // namespace slatix
