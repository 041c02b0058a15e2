/*
 * Checks InkRenderer's conversions between pixels and ink units, with and without a view
 * transform, and its drawing of strokes into a white 100-by-100 image. The conversion tests
 * round-trip points and rects through several transforms. The drawing tests read pixel colours to
 * confirm width, round caps, single blending of translucent colour, dots, the view offset, and
 * that Draw leaves the painter's state as it found it.
 */
#include "platform/ink/ink_renderer.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

namespace slatix {
namespace {

TEST(InkRendererTest, PixelAndInkSpaceConvertBothWays)
{
    InkRenderer renderer;
    EXPECT_NEAR(renderer.PixelToInkSpace({96, 0}).x(), 2540.0, 1e-9) << "96 pixels are one inch, 2540 ink units";
    EXPECT_NEAR(renderer.InkSpaceToPixel({0, 2540}).y(), 96.0, 1e-9);
    // kInkUnitsPerPixel is 2540 / 96, about 26.46, so 53 ink units come to about 2.003 pixels.
    EXPECT_NEAR(renderer.InkWidthToPixels(53), 2.003, 0.001);

    const QTransform views[] = {QTransform(), QTransform::fromTranslate(-120, -35),
                                QTransform::fromScale(2, 2).translate(7, 9)};
    for (const QTransform& view : views) {
        renderer.SetViewTransform(view);
        // Under each view transform, including a scale with an offset, every point must map back
        // to itself within 1e-9.
        for (const QPointF p : {QPointF(0, 0), QPointF(13.5, -7.25), QPointF(1195, 1280)}) {
            const QPointF back = renderer.InkSpaceToPixel(renderer.PixelToInkSpace(p));
            EXPECT_NEAR(back.x(), p.x(), 1e-9);
            EXPECT_NEAR(back.y(), p.y(), 1e-9);
        }
        const QRectF pixels(10, 20, 30, 40);
        const QRectF there = renderer.InkRectToPixel(renderer.PixelRectToInkSpace(pixels));
        EXPECT_NEAR(there.left(), pixels.left(), 1e-9);
        EXPECT_NEAR(there.bottom(), pixels.bottom(), 1e-9);
    }

    // The view transform works in pixels: a scroll offset moves pixels, not ink.
    renderer.SetViewTransform(QTransform::fromTranslate(-100, 0));
    // With the view shifted 100 pixels left, ink worth 100 pixels lands on pixel 0, and pixel 0
    // reads back as that ink.
    EXPECT_NEAR(renderer.InkSpaceToPixel({100 * kInkUnitsPerPixel, 0}).x(), 0.0, 1e-9);
    EXPECT_NEAR(renderer.PixelToInkSpace({0, 0}).x(), 100 * kInkUnitsPerPixel, 1e-9);

    // A zero x-scale has no inverse, so the earlier translate must stay in place.
    renderer.SetViewTransform(QTransform::fromScale(0, 1));
    EXPECT_EQ(renderer.ViewTransform(), QTransform::fromTranslate(-100, 0)) << "a collapsing view is refused";
}

class InkRenderTest : public ::testing::Test
{
protected:
    // Each test paints on a fresh white image, so any non-white pixel came from the stroke.
    InkRenderTest() : m_image(100, 100, QImage::Format_ARGB32_Premultiplied) { m_image.fill(Qt::white); }

    // A stroke given in pixels.
    static InkStroke Stroke(std::initializer_list<QPointF> pixels, QColor color, double widthPixels, bool fit = true)
    {
        std::vector<InkPoint> points;
        for (const QPointF& p : pixels) {
            points.push_back({p.x() * kInkUnitsPerPixel, p.y() * kInkUnitsPerPixel, 1.0f});
        }
        return InkStroke(points, {color, widthPixels * kInkUnitsPerPixel, fit});
    }

    void Draw(const InkStroke& stroke)
    {
        // The painter ends when Draw returns, so pixels are final before At reads them.
        QPainter painter(&m_image);
        m_renderer.Draw(painter, stroke);
    }

    QColor At(int x, int y) const { return m_image.pixelColor(x, y); }

    QImage m_image;
    InkRenderer m_renderer;
};

TEST_F(InkRenderTest, StrokeIsDrawnAtItsWidthWithRoundCaps)
{
    // Width 10 gives a half-width of 5: (50,46) is 4 off the line and (50,44) is 6. The cap
    // reaches x = 15, so (16,50) is in and (14,50) out. (15,45) is about 7.07 from the end point,
    // where only a square cap would reach; (84,54) is about 5.66 from the other end.
    Draw(Stroke({{20, 50}, {50, 50}, {80, 50}}, Qt::blue, 10));
    EXPECT_EQ(At(50, 50), QColor(Qt::blue));
    EXPECT_EQ(At(50, 46), QColor(Qt::blue));
    EXPECT_EQ(At(50, 44), QColor(Qt::white)) << "no wider than 10 pixels";
    EXPECT_EQ(At(16, 50), QColor(Qt::blue)) << "round cap beyond the end";
    EXPECT_EQ(At(14, 50), QColor(Qt::white));
    EXPECT_EQ(At(15, 45), QColor(Qt::white)) << "the cap is round, not square";
    EXPECT_EQ(At(84, 54), QColor(Qt::white));
}

TEST_F(InkRenderTest, TransparentColourBlendsOnceEvenWhereSegmentsMeet)
{
    // A zig-zag: joints where segments overlap must not be darker.
    Draw(Stroke({{10, 10}, {50, 50}, {90, 10}}, QColor(255, 0, 0, 128), 8, false));
    const QColor middle = At(30, 30);
    const QColor joint = At(50, 48);
    EXPECT_NEAR(middle.red(), 255, 1);
    EXPECT_NEAR(middle.green(), 127, 2);
    EXPECT_EQ(joint, middle);
}

TEST_F(InkRenderTest, SinglePointIsADot)
{
    // A one-point stroke is a disc of radius 5: (40,36) is 4 away and (40,33) is 7.
    Draw(Stroke({{40, 40}}, Qt::black, 10));
    EXPECT_EQ(At(40, 40), QColor(Qt::black));
    EXPECT_EQ(At(40, 36), QColor(Qt::black));
    EXPECT_EQ(At(40, 33), QColor(Qt::white));
}

TEST_F(InkRenderTest, ViewTransformShiftsTheDrawing)
{
    // Shifting the view 30 pixels down moves the line drawn at y = 20 to y = 50.
    m_renderer.SetViewTransform(QTransform::fromTranslate(0, 30));
    Draw(Stroke({{20, 20}, {80, 20}}, Qt::green, 4));
    EXPECT_EQ(At(50, 20), QColor(Qt::white));
    EXPECT_EQ(At(50, 50), QColor(Qt::green));
}

TEST_F(InkRenderTest, DrawLeavesThePainterAsItWas)
{
    QPainter painter(&m_image);
    // Draw must hand the painter back with this pen and with antialiasing still off.
    painter.setPen(QPen(Qt::red, 3));
    painter.setRenderHint(QPainter::Antialiasing, false);
    m_renderer.Draw(painter, Stroke({{10, 10}, {20, 20}}, Qt::blue, 5));
    EXPECT_EQ(painter.pen().color(), QColor(Qt::red));
    EXPECT_FALSE(painter.testRenderHint(QPainter::Antialiasing));
}

}  // namespace
}  // namespace slatix
