/*
 * Tests GdiPath, a list of points each tagged with GDI+-style type flags (start, line, Bézier,
 * close and marker bits). Paths are built by figure-adding calls and converted to and from
 * QPainterPath. Type sequences are checked through typesOf, rectangles with a tolerance through
 * expectRectNear, and filling by drawing the converted path with Raster and sampling pixels. The
 * cases cover how figures start, continue and close, exact round trips of points and unknown
 * flags, and winding fill. They also cover tight Bézier bounds, transforms, and widening with pen
 * caps.
 */
#include "platform/gdi/gdi_path.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <vector>

namespace slatix {
namespace {

std::vector<std::uint8_t> typesOf(const GdiPath& p)
{
    std::vector<std::uint8_t> t;
    for (const PathPoint& pt : p.Points()) t.push_back(pt.type);
    return t;
}

void expectRectNear(const QRectF& actual, const QRectF& expected, double tol)
{
    EXPECT_NEAR(actual.left(), expected.left(), tol);
    EXPECT_NEAR(actual.top(), expected.top(), tol);
    EXPECT_NEAR(actual.right(), expected.right(), tol);
    EXPECT_NEAR(actual.bottom(), expected.bottom(), tol);
}

// Fills the path black on white at 1:1 and reads a pixel back.
class Raster
{
public:
    explicit Raster(const QPainterPath& path, QSize size = QSize(200, 200))
        : m_image(size, QImage::Format_ARGB32_Premultiplied)
    {
        m_image.fill(Qt::white);
        QPainter painter(&m_image);
        painter.fillPath(path, Qt::black);
    }
    // Anti-aliased edge pixels count as filled only when darker than mid-grey.
    bool filled(int x, int y) const { return qGray(m_image.pixel(x, y)) < 128; }

private:
    QImage m_image;
};

TEST(GdiPathTest, EllipseIsThirteenPointsOfFourBeziersBoundedByItsRect)
{
    for (const QRectF r : {QRectF(10, 20, 100, 50), QRectF(-30.5, 7.25, 61, 3.5), QRectF(0, 0, 1, 1)}) {
        GdiPath p;
        p.AddEllipse(r);
        // A start point plus four Bézier segments of three points each.
        ASSERT_EQ(p.PointCount(), 13);
        std::vector<std::uint8_t> expected(13, PathPointTypeBezier);
        expected.front() = PathPointTypeStart;
        expected.back() |= PathPointTypeCloseSubpath;
        EXPECT_EQ(typesOf(p), expected);
        EXPECT_EQ(p.Points().front().x, p.Points().back().x);
        EXPECT_EQ(p.Points().front().y, p.Points().back().y);
        // Bounds match the rectangle exactly, including the negative, fractional and 1x1 cases.
        EXPECT_EQ(p.GetBounds(), r);
    }
}

TEST(GdiPathTest, EllipseFillsItsInsideOnly)
{
    GdiPath p;
    p.AddEllipse(QRectF(20, 40, 160, 120));
    const Raster img(p.ToPainterPath());
    EXPECT_TRUE(img.filled(100, 100));
    // The box spans x 20-180 and y 40-160. (25, 100) sits near the left edge at mid-height and is
    // inside, while (30, 50) gives (70/80)² + (50/60)² ≈ 1.46 > 1 and is outside.
    EXPECT_TRUE(img.filled(25, 100));
    EXPECT_TRUE(img.filled(100, 45));
    EXPECT_FALSE(img.filled(30, 50));  // corner of the box, outside the curve
    EXPECT_FALSE(img.filled(175, 155));
}

TEST(GdiPathTest, RectangleIsFourPointsClockwiseFromTopLeftAndClosed)
{
    GdiPath p;
    p.AddRectangle(QRectF(1, 2, 30, 40));
    const std::vector<PathPoint> expected = {
        {1, 2, PathPointTypeStart},
        {31, 2, PathPointTypeLine},
        {31, 42, PathPointTypeLine},
        {1, 42, PathPointTypeLine | PathPointTypeCloseSubpath},
    };
    // 30 wide and 40 tall from (1, 2) puts the far corners at 31 and 42, and the last point
    // carries the close flag.
    EXPECT_EQ(p.Points(), expected);
    EXPECT_EQ(p.GetBounds(), QRectF(1, 2, 30, 40));
}

TEST(GdiPathTest, FiguresContinueOrStartAsGdiPlusDoes)
{
    const QPointF three[] = {{0, 0}, {5, 5}, {10, 0}};
    const QPointF bez[] = {{0, 0}, {1, 1}, {2, 1}, {3, 0}};
    const std::uint8_t S = PathPointTypeStart, L = PathPointTypeLine, B = PathPointTypeBezier,
                       C = PathPointTypeCloseSubpath;
    struct Case
    {
        const char* name;
        void (*build)(GdiPath&, std::span<const QPointF>, std::span<const QPointF>);
        std::vector<std::uint8_t> types;
    };
    const Case cases[] = {
        {"two lines join one figure",
         [](GdiPath& p, auto, auto) {
             // Each AddLine adds both ends as line points onto the open figure, so the second
             // call's start does not begin a new figure.
             p.AddLine(0, 0, 1, 1);
             p.AddLine(2, 2, 3, 3);
         },
         {S, L, L, L}},
        {"StartFigure splits",
         [](GdiPath& p, auto, auto) {
             p.AddLine(0, 0, 1, 1);
             // StartFigure makes the next point a start.
             p.StartFigure();
             p.AddLine(2, 2, 3, 3);
         },
         {S, L, S, L}},
        {"CloseFigure flags and splits",
         [](GdiPath& p, auto, auto) {
             p.AddLine(0, 0, 1, 1);
             p.CloseFigure();
             p.AddLine(2, 2, 3, 3);
         },
         {S, std::uint8_t(L | C), S, L}},
        {"Béziers continue an open figure",
         [](GdiPath& p, auto, auto b) {
             p.AddLine(-1, 0, 0, 0);
             // The Bézier run's first point joins the open figure as a line point, and the other
             // three are Bézier points.
             p.AddBeziers(b);
         },
         {S, L, L, B, B, B}},
        {"lines after a rectangle start anew",
         [](GdiPath& p, auto t, auto) {
             p.AddRectangle(QRectF(0, 0, 1, 1));
             // The rectangle is closed, so the lines begin a new figure.
             p.AddLines(t);
         },
         {S, L, L, std::uint8_t(L | C), S, L, L}},
        {"polygon is its own closed figure",
         [](GdiPath& p, auto t, auto) {
             p.AddLine(0, 0, 1, 1);
             // The polygon opens its own figure and closes it, so the line after it starts anew
             // too.
             p.AddPolygon(t);
             p.AddLine(2, 2, 3, 3);
         },
         {S, L, S, L, std::uint8_t(L | C), S, L}},
        {"Bézier count not 1 + 3n adds nothing", [](GdiPath& p, auto t, auto) { p.AddBeziers(t); }, {}},
        {"polygon under three points adds nothing", [](GdiPath& p, auto t, auto) { p.AddPolygon(t.first(2)); }, {}},
    };
    for (const Case& c : cases) {
        GdiPath p;
        c.build(p, std::span<const QPointF>(three), std::span<const QPointF>(bez));
        EXPECT_EQ(typesOf(p), c.types) << c.name;
    }
}

TEST(GdiPathTest, AddPathConnectsOnlyWhenAskedAndTheFigureIsOpen)
{
    GdiPath tail;
    tail.AddLine(10, 10, 20, 20);
    const std::uint8_t S = PathPointTypeStart, L = PathPointTypeLine, C = PathPointTypeCloseSubpath;
    struct Case
    {
        bool closeFirst;
        bool connect;
        std::vector<std::uint8_t> types;
    } cases[] = {
        {false, true, {S, L, L, L}},
        {false, false, {S, L, S, L}},
        {true, true, {S, std::uint8_t(L | C), S, L}},
    };
    for (const Case& c : cases) {
        GdiPath p;
        p.AddLine(0, 0, 1, 1);
        if (c.closeFirst) p.CloseFigure();
        // Connecting turns the tail's start point into a line only when the current figure is
        // still open.
        p.AddPath(tail, c.connect);
        EXPECT_EQ(typesOf(p), c.types) << c.closeFirst << c.connect;
        // The appended figure stays open: a further line continues it.
        p.AddLine(30, 30, 40, 40);
        EXPECT_EQ(p.Points()[4].type, L);
    }
}

TEST(GdiPathTest, PointsRoundTripExactlyIncludingUnknownFlags)
{
    const std::vector<PathPoint> pts = {
        {0.1f, -7.3f, PathPointTypeStart},
        {1e6f, 3.25f, PathPointTypeLine | PathPointTypePathMarker},
        {2, 2, PathPointTypeBezier | PathPointTypeDashMode},
        {3, 3, PathPointTypeBezier},
        {4, 4, PathPointTypeBezier | PathPointTypeCloseSubpath | PathPointTypePathMarker},
        {-5, 5, 0x47},  // an unknown type: kept, drawn as a line point
    };
    const GdiPath p = GdiPath::FromPoints(pts);
    // Marker, dash and unknown bits are kept as given, and float coordinates come back exactly.
    EXPECT_EQ(p.Points(), pts);
    GdiPath copy = p;
    // A zero translation leaves every point equal to its original.
    copy.Translate(0, 0);
    EXPECT_EQ(copy.Points(), pts);
}

TEST(GdiPathTest, PainterPathRoundTripKeepsGdiPlusPoints)
{
    GdiPath p;
    p.AddEllipse(QRectF(3, 4, 50, 20));
    p.AddRectangle(QRectF(-10, -10, 5, 7));
    const QPointF poly[] = {{0, 0}, {10, 0}, {5, 8}};
    p.AddPolygon(poly);
    p.AddLine(100, 100, 120, 130);  // open figure
    // Converting to QPainterPath and back restores the same points and type flags for closed and
    // open figures alike.
    EXPECT_EQ(GdiPath::FromPainterPath(p.ToPainterPath()).Points(), p.Points());
}

TEST(GdiPathTest, ToPainterPathFillsWithWindingAndClosesOpenFigures)
{
    GdiPath p;
    p.AddRectangle(QRectF(10, 10, 180, 180));
    p.AddRectangle(QRectF(60, 60, 80, 80));  // same orientation: no hole under winding
    const QPointF open[] = {{10, 195}, {190, 195}, {100, 199}};
    p.AddLines(open);
    const QPainterPath qp = p.ToPainterPath();
    EXPECT_EQ(qp.fillRule(), Qt::WindingFill);
    const Raster img(qp);
    // The inner square stays filled because winding counts both squares, where an even-odd fill
    // would cut a hole.
    EXPECT_TRUE(img.filled(100, 100));
    EXPECT_TRUE(img.filled(20, 20));
    EXPECT_FALSE(img.filled(5, 5));
    EXPECT_TRUE(img.filled(100, 196));  // inside the implicitly closed triangle
    EXPECT_TRUE(p.IsVisible(QPointF(100, 100)));
    // IsVisible tests fill containment: x 195 lies outside the outer square, which ends at 190.
    EXPECT_FALSE(p.IsVisible(QPointF(195, 100)));
}

TEST(GdiPathTest, MalformedPointArraysStillConvert)
{
    // No start point, a Bézier run cut short, and a line after a closed figure.
    const std::vector<PathPoint> pts = {
        {0, 0, PathPointTypeLine},       {100, 0, PathPointTypeBezier},
        {100, 100, PathPointTypeBezier}, {0, 100, PathPointTypeLine | PathPointTypeCloseSubpath},
        {200, 200, PathPointTypeLine},   {210, 200, PathPointTypeLine},
    };
    const QPainterPath qp = GdiPath::FromPoints(pts).ToPainterPath();
    ASSERT_EQ(qp.elementCount(), 7);  // 4 + implicit close line + a new figure of 2
    // The first point becomes a move even though it is typed as a line.
    EXPECT_TRUE(qp.elementAt(0).isMoveTo());
    // After the closed figure, the plain line point at (200, 200) starts a new figure.
    EXPECT_TRUE(qp.elementAt(5).isMoveTo());
    EXPECT_EQ(QPointF(qp.elementAt(5)), QPointF(200, 200));
    EXPECT_TRUE(qp.contains(QPointF(50, 50)));
}

TEST(GdiPathTest, BoundsAreTightAroundBeziers)
{
    GdiPath p;
    const QPointF arch[] = {{0, 0}, {0, 100}, {100, 100}, {100, 0}};
    p.AddBeziers(arch);
    // The curve peaks at 3/4 of its control height; control points reach 100.
    expectRectNear(p.GetBounds(), QRectF(0, 0, 100, 75), 1e-4);

    GdiPath s;
    const QPointF wave[] = {{0, 0}, {50, -60}, {50, 60}, {100, 0}};
    // The control points reach ±60, but the curve's y is 180·t(1−t)(2t−1), which peaks near ±17.3,
    // so the tight height is about 34.6.
    s.AddBeziers(wave);
    const QRectF b = s.GetBounds();
    const QRectF fromQt = s.ToPainterPath().boundingRect();
    expectRectNear(b, fromQt, 1e-3);
    EXPECT_LT(b.height(), 120);

    // An empty path has null bounds.
    EXPECT_TRUE(GdiPath().GetBounds().isNull());
}

TEST(GdiPathTest, FourQuarterTurnsReturnToTheStartingBounds)
{
    GdiPath p;
    p.AddEllipse(QRectF(13.5, 27, 211, 97));
    const QPointF poly[] = {{300, 20}, {320.25, 70}, {280, 90}};
    p.AddPolygon(poly);
    const QRectF start = p.GetBounds();
    const QPointF c = start.center();
    QTransform turn;
    // Rotates 90 degrees about the bounds' centre, so width and height swap.
    turn.translate(c.x(), c.y()).rotate(90).translate(-c.x(), -c.y());
    p.Transform(turn);
    const QRectF quarter = p.GetBounds();
    EXPECT_NEAR(quarter.width(), start.height(), 1e-3);
    EXPECT_NEAR(quarter.height(), start.width(), 1e-3);
    // Three more turns complete a full circle and restore the starting bounds within rounding.
    for (int i = 0; i < 3; ++i) p.Transform(turn);
    expectRectNear(p.GetBounds(), start, 1e-3);
}

TEST(GdiPathTest, WidenCoversThePenAreaAndTapsBecomeDots)
{
    GdiPath line;
    line.AddLine(20, 50, 180, 50);
    // Width 20 reaches 10 on each side: 9 below the line is covered, 11 is not.
    EXPECT_TRUE(line.IsOutlineVisible(QPointF(100, 59), 20));
    EXPECT_FALSE(line.IsOutlineVisible(QPointF(100, 61), 20));
    EXPECT_TRUE(line.IsOutlineVisible(QPointF(12, 50), 20));  // round cap
    // With flat caps the stroke stops at x 20, so a point 8 before the start is uncovered.
    EXPECT_FALSE(line.Widen(20, Qt::FlatCap).contains(QPointF(12, 50)));
    // Zero width gives an empty outline.
    EXPECT_TRUE(line.Widen(0).isEmpty());

    // A single start point is a tap with no length.
    GdiPath tap = GdiPath::FromPoints({{60, 60, PathPointTypeStart}});
    // A round cap of radius 10 covers (68, 60), which is 8 away, but not (68, 68), which is about
    // 11.3 away.
    EXPECT_TRUE(tap.Widen(20).contains(QPointF(68, 60)));
    EXPECT_FALSE(tap.Widen(20).contains(QPointF(68, 68)));  // round, not square
    // A square cap reaches 10 along both axes, covering the corner offset of 8, 8.
    EXPECT_TRUE(tap.Widen(20, Qt::SquareCap).contains(QPointF(68, 68)));
    // Flat caps give a zero-length stroke no area.
    EXPECT_TRUE(tap.Widen(20, Qt::FlatCap).isEmpty());

    // A stroke that crosses itself stays fully covered where it overlaps.
    GdiPath loop;
    const QPointF zig[] = {{20, 20}, {180, 180}, {180, 20}, {20, 180}};
    loop.AddLines(zig);
    const Raster img(loop.Widen(16));
    // (100, 100) is where the two diagonals cross, and (180, 100) lies on the vertical leg.
    EXPECT_TRUE(img.filled(100, 100));
    EXPECT_TRUE(img.filled(180, 100));
    // (100, 60) is about 28 from either diagonal and 80 from the vertical leg, beyond the half
    // width of 8.
    EXPECT_FALSE(img.filled(100, 60));
}

}  // namespace
}  // namespace slatix
