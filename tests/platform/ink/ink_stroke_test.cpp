/*
 * Tests FitBezier, which turns raw ink points into a chain of cubic Bezier segments through the
 * points it keeps, and BezierBounds, plus the InkStroke and InkStrokes types built on them. The
 * helpers evaluate one segment (CubicAt), find a curve's box by sampling (SampledBox) and place
 * points on a circle (Arc), so fitted curves are checked against independent maths. The later
 * tests cover stroke ids, bounding boxes, Move, Rotate, ScaleTransform and ScaleToRectangle, and
 * the collection's add, lookup and remove by id.
 */
#include "platform/ink/ink_stroke.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "platform/ink/ink_smoothing.h"

namespace slatix {
namespace {

// Segment s uses b[3s] to b[3s+3] and shares its end point with the next segment. This is the
// cubic Bernstein form, so t = 0 gives p0 and t = 1 gives p3.
QPointF CubicAt(const std::vector<QPointF>& b, std::size_t segment, double t)
{
    const QPointF& p0 = b[3 * segment];
    const QPointF& c1 = b[3 * segment + 1];
    const QPointF& c2 = b[3 * segment + 2];
    const QPointF& p3 = b[3 * segment + 3];
    const double u = 1 - t;
    return u * u * u * p0 + 3 * u * u * t * c1 + 3 * u * t * t * c2 + t * t * t * p3;
}

// The curve's box found by brute force, to check the exact one against.
QRectF SampledBox(const std::vector<QPointF>& b)
{
    // Starting from b[0] gives a zero-size box for a one-point curve. With 401 samples per segment
    // the box can fall slightly short of the true extremes, hence the 0.05 tolerance where it is
    // used.
    QPointF lo = b[0];
    QPointF hi = b[0];
    for (std::size_t s = 0; 3 * s + 3 < b.size(); ++s) {
        for (int k = 0; k <= 400; ++k) {
            const QPointF p = CubicAt(b, s, k / 400.0);
            lo = QPointF(std::min(lo.x(), p.x()), std::min(lo.y(), p.y()));
            hi = QPointF(std::max(hi.x(), p.x()), std::max(hi.y(), p.y()));
        }
    }
    return QRectF(lo, hi);
}

std::vector<InkPoint> Arc(int n, double radius, double turns, QPointF centre = {0, 0})
{
    std::vector<InkPoint> points;
    for (int i = 0; i < n; ++i) {
        // Dividing by n - 1 puts the first and last points at angles 0 and turns * 2π, so n must
        // be at least 2; Arc(9, r, 0.8), for example, spaces its points 36 degrees apart.
        const double a = 2 * std::numbers::pi * turns * i / (n - 1);
        points.push_back({centre.x() + radius * std::cos(a), centre.y() + radius * std::sin(a), 1.0f});
    }
    return points;
}

void ExpectNear(const QPointF& a, const QPointF& b, double tolerance = 1e-6)
{
    EXPECT_NEAR(a.x(), b.x(), tolerance);
    EXPECT_NEAR(a.y(), b.y(), tolerance);
}

void ExpectNear(const QRectF& a, const QRectF& b, double tolerance = 1e-6)
{
    ExpectNear(a.topLeft(), b.topLeft(), tolerance);
    ExpectNear(a.bottomRight(), b.bottomRight(), tolerance);
}

TEST(InkSmoothingTest, CurvePassesThroughTheKeptPointsWithContinuousTangents)
{
    const std::vector<InkPoint> points = {{0, 0, 1},     {300, 40, 1},   {500, 400, 1},
                                          {520, 900, 1}, {100, 1000, 1}, {-200, 700, 1}};
    const std::vector<QPointF> b = FitBezier(points, kInkUnitsPerPixel);
    // Six points give five segments, so 1 + 3 * 5 = 16 control points, and every third one lands
    // on an input point.
    ASSERT_EQ(b.size(), 1 + 3 * (points.size() - 1));
    for (std::size_t i = 0; i < points.size(); ++i) {
        ExpectNear(b[3 * i], QPointF(points[i].x, points[i].y));
    }
    // At every inner joint the incoming and outgoing controls lie on one line
    // through the joint, on opposite sides: no kinks.
    for (std::size_t i = 1; i + 1 < points.size(); ++i) {
        const QPointF in = b[3 * i] - b[3 * i - 1];
        const QPointF out = b[3 * i + 1] - b[3 * i];
        // The cross product over the product of the lengths is the sine of the angle between the
        // controls, so near 0 means parallel; a positive dot rules out opposite directions.
        const double cross = in.x() * out.y() - in.y() * out.x();
        const double dot = in.x() * out.x() + in.y() * out.y();
        EXPECT_NEAR(cross / (std::hypot(in.x(), in.y()) * std::hypot(out.x(), out.y())), 0.0, 1e-9) << "joint " << i;
        EXPECT_GT(dot, 0.0) << "joint " << i;
    }
}

TEST(InkSmoothingTest, CurveFollowsTheShapeTheInputSamples)
{
    const double radius = 5000;
    // 48 points cover one full turn of radius 5000, and each segment is sampled at three inner t
    // values against that radius.
    const std::vector<QPointF> b = FitBezier(Arc(48, radius, 1.0), kInkUnitsPerPixel);
    double worst = 0;
    for (std::size_t s = 0; 3 * s + 3 < b.size(); ++s) {
        for (double t : {0.25, 0.5, 0.75}) {
            const QPointF p = CubicAt(b, s, t);
            worst = std::max(worst, std::abs(std::hypot(p.x(), p.y()) - radius));
        }
    }
    // Well under a pixel (26 ink units) on a circle 380 pixels across; the end
    // segments, which only see one neighbour, deviate most.
    EXPECT_LT(worst, 10.0);
}

TEST(InkSmoothingTest, JitterCloserThanAPixelIsDroppedButTheEndsStay)
{
    struct Case
    {
        const char* name;
        std::vector<InkPoint> points;
        std::vector<QPointF> kept;
    };
    // px, one pixel in ink units, is the distance below which points count as jitter.
    const double px = kInkUnitsPerPixel;
    // In the third case px/4 is dropped but px/2 stays as the end. In the last, 2.5px lies within
    // a pixel of 2px and is dropped; the final point equals 2px, so the stroke ends there without
    // a zero-length segment.
    const Case cases[] = {
        {"single point", {{10, 20, 1}}, {{10, 20}}},
        {"all the same point", {{10, 20, 1}, {10, 20, 1}, {10, 20, 1}}, {{10, 20}}},
        {"short jitter keeps both ends", {{0, 0, 1}, {px / 4, 0, 1}, {px / 2, 0, 1}}, {{0, 0}, {px / 2, 0}}},
        {"close last point replaces the previous kept one",
         {{0, 0, 1}, {2 * px, 0, 1}, {4 * px, 0, 1}, {4.5 * px, 0, 1}},
         {{0, 0}, {2 * px, 0}, {4.5 * px, 0}}},
        {"a stroke back to its start",
         {{0, 0, 1}, {2 * px, 0, 1}, {2.5 * px, 0, 1}, {0, 0.0, 1}},
         {{0, 0}, {2 * px, 0}, {0, 0}}},
        {"returning to the previous kept point",
         {{0, 0, 1}, {2 * px, 0, 1}, {2.5 * px, 0, 1}, {2 * px, 0, 1}},
         {{0, 0}, {2 * px, 0}}},
    };
    for (const Case& c : cases) {
        const std::vector<QPointF> b = FitBezier(c.points, px);
        ASSERT_EQ(b.size(), 1 + 3 * (c.kept.size() - 1)) << c.name;
        for (std::size_t i = 0; i < c.kept.size(); ++i) {
            ExpectNear(b[3 * i], c.kept[i]);
        }
        // No two consecutive joints may coincide, since that would make a zero-length segment.
        for (std::size_t i = 0; i + 3 < b.size(); i += 3) {
            EXPECT_NE(b[i], b[i + 3]) << c.name << ": zero-length segment " << i / 3;
        }
    }
}

TEST(InkSmoothingTest, BoundingBoxIsTheCurvesTightBox)
{
    // Curved, cornered and straight input, each with its fitted box checked against sampling.
    const std::vector<std::vector<InkPoint>> inputs = {
        Arc(9, 3000, 0.8, {100, -50}),
        {{0, 0, 1}, {1000, 0, 1}, {1000, 1000, 1}, {0, 1000, 1}, {0, 100, 1}},
        {{0, 0, 1}, {500, 500, 1}},
    };
    for (const auto& points : inputs) {
        const std::vector<QPointF> b = FitBezier(points, kInkUnitsPerPixel);
        ExpectNear(BezierBounds(b), SampledBox(b), 0.05);
    }
}

TEST(InkStrokeTest, StrokesGetDistinctIdsAndKeepRawPoints)
{
    const std::vector<InkPoint> points = {{0, 0, 0.5f}, {1000, 0, 0.7f}};
    InkDrawingAttributes red;
    red.color = Qt::red;
    InkStroke a(points, red);
    // Even built from the same points with default attributes, the two strokes get different ids.
    InkStroke b(points, {});
    EXPECT_NE(a.Id(), b.Id());
    ASSERT_EQ(a.Points().size(), 2u);
    EXPECT_FLOAT_EQ(a.Points()[1].pressure, 0.7f);
    EXPECT_EQ(a.DrawingAttributes().color, QColor(Qt::red));
    // A two-point stroke is a straight segment, so its box has zero height.
    ExpectNear(a.GetBoundingBox(), QRectF(0, 0, 1000, 0));

    // A single point keeps one Bezier point and a zero-size box at that point.
    InkStroke dot({{7, 8, 1}}, {});
    ASSERT_EQ(dot.BezierPoints().size(), 1u);
    ExpectNear(dot.GetBoundingBox(), QRectF(7, 8, 0, 0));
}

TEST(InkStrokeTest, TransformsMovePointsAndCurveTogether)
{
    const std::vector<InkPoint> input = {{0, 0, 1}, {800, 200, 1}, {1500, 900, 1}, {1200, 1600, 1}};
    InkStroke stroke(input, {});
    const QRectF box = stroke.GetBoundingBox();

    stroke.Move(100, -50);
    ExpectNear(stroke.GetBoundingBox(), box.translated(100, -50));
    // Point 2 was (1500,900) and moves to (1600,850).
    ExpectNear(QPointF(stroke.Points()[2].x, stroke.Points()[2].y), QPointF(1600, 850));

    // A quarter turn clockwise about the box's centre swaps the box's sides about it.
    const QPointF c = stroke.GetBoundingBox().center();
    const QRectF before = stroke.GetBoundingBox();
    stroke.Rotate(90, c);
    const QRectF quarter = stroke.GetBoundingBox();
    EXPECT_NEAR(quarter.width(), before.height(), 1e-6);
    EXPECT_NEAR(quarter.height(), before.width(), 1e-6);
    ExpectNear(quarter.center(), c);
    // On screen (y down) clockwise takes the point right of the centre below it.
    InkStroke probe({{10, 0, 1}}, {});
    probe.Rotate(90, {0, 0});
    ExpectNear(QPointF(probe.Points()[0].x, probe.Points()[0].y), QPointF(0, 10));

    // Three more quarter turns complete a full turn, so the box and every raw point return to
    // where Move left them.
    for (int i = 0; i < 3; ++i) {
        stroke.Rotate(90, c);
    }
    ExpectNear(stroke.GetBoundingBox(), before, 1e-6);
    for (std::size_t i = 0; i < input.size(); ++i) {
        ExpectNear(QPointF(stroke.Points()[i].x, stroke.Points()[i].y), QPointF(input[i].x + 100, input[i].y - 50));
    }

    // ScaleTransform scales about the origin, not the box centre, so left and width are multiplied
    // by 2 and top and height by 0.5.
    stroke.ScaleTransform(2, 0.5);
    ExpectNear(stroke.GetBoundingBox(),
               QRectF(before.left() * 2, before.top() * 0.5, before.width() * 2, before.height() * 0.5));
}

TEST(InkStrokeTest, ScaleToRectangleGivesExactlyThatBox)
{
    struct Case
    {
        const char* name;
        std::vector<InkPoint> points;
        QRectF target;
        QRectF expected;
    };
    // A zero-height line cannot be stretched to the target height, so it is centred at y = 50. A
    // dot goes to the target's centre, (100 + 20, 200 + 30).
    const Case cases[] = {
        {"curve shrunk below the jitter distance",
         {{0, 0, 1}, {900, 300, 1}, {2000, 100, 1}, {2600, 1900, 1}},
         QRectF(10, 20, 30, 15),
         QRectF(10, 20, 30, 15)},
        {"curve stretched", Arc(20, 400, 0.6), QRectF(-5000, 100, 20000, 7000), QRectF(-5000, 100, 20000, 7000)},
        {"horizontal line is centred vertically",
         {{0, 50, 1}, {1000, 50, 1}},
         QRectF(0, 0, 300, 100),
         QRectF(0, 50, 300, 0)},
        {"dot goes to the centre", {{3, 4, 1}}, QRectF(100, 200, 40, 60), QRectF(120, 230, 0, 0)},
    };
    for (const Case& c : cases) {
        InkStroke stroke(c.points, {});
        // The box after scaling must equal the target exactly, even when the curve shrinks to less
        // than a pixel.
        stroke.ScaleToRectangle(c.target);
        SCOPED_TRACE(c.name);
        ExpectNear(stroke.GetBoundingBox(), c.expected, 1e-6);
    }
}

TEST(InkStrokesTest, CollectionAddsOnceFindsAndRemovesById)
{
    InkStrokes ink;
    // CreateStroke adds the new stroke itself, so the count is already 1 before any Add.
    auto made = ink.CreateStroke({{0, 0, 1}, {100, 100, 1}}, {});
    EXPECT_EQ(ink.Count(), 1);
    ink.Add(made);  // already there
    // Adding null is ignored too, so the count stays 1.
    ink.Add(nullptr);
    EXPECT_EQ(ink.Count(), 1);

    auto other = std::make_shared<InkStroke>(std::vector<InkPoint>{{5, 5, 1}}, InkDrawingAttributes{});
    ink.Add(other);
    EXPECT_EQ(ink.Count(), 2);
    // Item is zero-based in adding order and gives null for an index past the end or below zero.
    EXPECT_EQ(ink.Item(1), other);
    EXPECT_EQ(ink.Item(2), nullptr);
    EXPECT_EQ(ink.Item(-1), nullptr);
    EXPECT_EQ(ink.FindById(made->Id()), made);

    // Remove reports whether a stroke with that id was present; afterwards the later stroke shifts
    // down to index 0.
    EXPECT_TRUE(ink.Remove(made->Id()));
    EXPECT_FALSE(ink.Remove(made->Id()));
    EXPECT_EQ(ink.FindById(made->Id()), nullptr);
    EXPECT_EQ(ink.Item(0), other);
}

}  // namespace
}  // namespace slatix
