/*
 * Exercises Region, a region kept as a tree of combine steps over rectangle and path leaves. The
 * tests build regions with FromRect, FromPath, Infinite and the combine calls. They check the
 * covered area through IsVisible, ToPath, IsEmpty and GetBounds, and the tree's shape through
 * operator== and the GetData bytes that u32At reads. The last test runs the erase step end to end
 * and checks painted pixels against exact segment distances: a widened polyline is made into a
 * region, cut to a box, excluded from a clip and filled into a QImage.
 */
#include "platform/gdi/region.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace slatix {
namespace {

// kA spans [0,100) on both axes and kB spans [50,150), so they overlap in the square from 50 to
// 100; kNeither at (125,25) lies right of kA and above kB.
const QRectF kA(0, 0, 100, 100);
const QRectF kB(50, 50, 100, 100);
// Sample points: only in A, only in B, in both, in neither.
const QPointF kOnlyA(25, 25), kOnlyB(125, 125), kBoth(75, 75), kNeither(125, 25);

// Reads the little-endian 32-bit word at byte offset at, so bytes 04 00 00 00 give 4; the caller
// must keep at + 3 inside d.
std::uint32_t u32At(const std::vector<std::uint8_t>& d, std::size_t at)
{
    return std::uint32_t(d[at]) | std::uint32_t(d[at + 1]) << 8 | std::uint32_t(d[at + 2]) << 16 |
           std::uint32_t(d[at + 3]) << 24;
}

// Each region below is checked on the area it covers. A disjoint intersection, a rect minus the
// infinite region and a rect xor itself must all be empty, though each is built from non-empty
// operands.
TEST(RegionTest, EmptinessFollowsTheAreaNotJustTheNode)
{
    Region emptyUnion;
    emptyUnion.Union(Region());
    Region disjoint = Region::FromRect(QRectF(0, 0, 10, 10));
    disjoint.Intersect(Region::FromRect(QRectF(20, 20, 10, 10)));
    Region excludedAll = Region::FromRect(kA);
    excludedAll.Exclude(Region::Infinite());
    Region selfXor = Region::FromRect(kA);
    selfXor.Combine(Region::FromRect(kA), CombineMode::Xor);
    Region overlap = Region::FromRect(kA);
    overlap.Intersect(Region::FromRect(kB));
    Region holed = Region::Infinite();
    holed.Exclude(Region::FromRect(kA));
    Region cleared = Region::FromRect(kA);
    cleared.MakeEmpty();

    struct Case
    {
        // name labels failures; empty and infinite are the answers IsEmpty and IsInfinite must
        // give.
        const char* name;
        Region region;
        bool empty;
        bool infinite;
    } cases[] = {
        {"default", Region(), true, false},
        {"infinite", Region::Infinite(), false, true},
        {"zero-width rect", Region::FromRect(QRectF(5, 5, 0, 10)), true, false},
        {"empty path", Region::FromPath(GdiPath()), true, false},
        {"union of empties", emptyUnion, true, false},
        {"disjoint intersection", disjoint, true, false},
        {"rect minus infinite", excludedAll, true, false},
        {"rect xor itself", selfXor, true, false},
        {"overlapping intersection", overlap, false, false},
        {"infinite with a hole", holed, false, false},
        {"MakeEmpty", cleared, true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.region.IsEmpty(), c.empty) << c.name;
        EXPECT_EQ(c.region.IsInfinite(), c.infinite) << c.name;
    }
    // A union with the infinite region makes the result infinite. MakeInfinite then replaces the
    // whole tree, so u equals a fresh Infinite() even under the structural ==.
    Region u = Region::FromRect(kA);
    u.Union(Region::Infinite());
    EXPECT_TRUE(u.IsInfinite());
    u.MakeInfinite();
    EXPECT_EQ(u, Region::Infinite());
}

TEST(RegionTest, CombineModesSelectTheRightParts)
{
    struct Case
    {
        // Each row gives the expected membership of the four probe points after combining A with
        // B: Replace keeps only B, Exclude keeps A minus B and Complement keeps B minus A.
        CombineMode mode;
        bool onlyA, onlyB, both, neither;
    } cases[] = {
        {CombineMode::Replace, false, true, true, false},  {CombineMode::Intersect, false, false, true, false},
        {CombineMode::Union, true, true, true, false},     {CombineMode::Xor, true, true, false, false},
        {CombineMode::Exclude, true, false, false, false}, {CombineMode::Complement, false, true, false, false},
    };
    for (const Case& c : cases) {
        Region r = Region::FromRect(kA);
        // B is given as a GdiPath, so the path overload of Combine is used.
        GdiPath b;
        b.AddRectangle(kB);
        r.Combine(b, c.mode);
        // Both IsVisible and ToPath are checked, so the two ways of evaluating the tree must
        // agree.
        const QPainterPath area = r.ToPath();
        const std::pair<QPointF, bool> probes[] = {
            {kOnlyA, c.onlyA}, {kOnlyB, c.onlyB}, {kBoth, c.both}, {kNeither, c.neither}};
        for (const auto& [pt, inside] : probes) {
            EXPECT_EQ(r.IsVisible(pt), inside) << int(c.mode) << " at " << pt.x() << "," << pt.y();
            EXPECT_EQ(area.contains(pt), inside) << int(c.mode) << " path at " << pt.x() << "," << pt.y();
        }
    }
}

TEST(RegionTest, InfiniteAndEmptyOperandsBehaveAsTheWholePlaneAndNothing)
{
    struct Case
    {
        // left is combined with right in mode; inA and outside are the expected membership of
        // kOnlyA and of a point far from both rects.
        Region left;
        CombineMode mode;
        Region right;
        bool inA, outside;
    } cases[] = {
        {Region::Infinite(), CombineMode::Exclude, Region::FromRect(kA), false, true},
        {Region::FromRect(kA), CombineMode::Complement, Region::Infinite(), false, true},
        {Region::Infinite(), CombineMode::Intersect, Region::FromRect(kA), true, false},
        {Region::Infinite(), CombineMode::Xor, Region::FromRect(kA), false, true},
        {Region(), CombineMode::Union, Region::FromRect(kA), true, false},
        {Region(), CombineMode::Complement, Region::FromRect(kA), true, false},
    };
    // The far point lies outside kA and kB but within 4194304 of the origin, inside the bounds
    // Infinite() reports, so it probes the unbounded part of each result.
    const QPointF far(-1e6, 3e6);
    for (const Case& c : cases) {
        Region r = c.left;
        r.Combine(c.right, c.mode);
        const QPainterPath area = r.ToPath();
        EXPECT_EQ(r.IsVisible(kOnlyA), c.inA) << int(c.mode);
        EXPECT_EQ(r.IsVisible(far), c.outside) << int(c.mode);
        EXPECT_EQ(area.contains(kOnlyA), c.inA) << int(c.mode);
        EXPECT_EQ(area.contains(far), c.outside) << int(c.mode);
    }
}

TEST(RegionTest, CombineKeepsTheTreeAsBuilt)
{
    Region ab = Region::FromRect(kA);
    ab.Union(Region::FromRect(kB));
    Region ba = Region::FromRect(kB);
    ba.Union(Region::FromRect(kA));
    EXPECT_FALSE(ab == ba);  // same area, different tree
    // Building the same union in the same order gives an equal region.
    Region ab2 = Region::FromRect(kA);
    ab2.Union(Region::FromRect(kB));
    EXPECT_TRUE(ab == ab2);

    // Union with the empty region still adds a node: GetData grows, as in GDI+.
    Region grown = ab;
    // ab has three nodes: the union and two rect leaves. Adding a union node and an empty leaf
    // makes five, so the count word goes from 2 to 4.
    grown.Union(Region());
    EXPECT_FALSE(grown == ab);
    EXPECT_EQ(u32At(grown.GetData(), 12), 4u);  // node count − 1

    // Replace drops the whole earlier tree, so the result equals a bare kB rect rather than a
    // union that holds one.
    Region replaced = ab;
    replaced.Combine(Region::FromRect(kB), CombineMode::Replace);
    EXPECT_EQ(replaced, Region::FromRect(kB));

    // self is its own operand. The result holds a union node plus two copies of ab's three nodes,
    // seven in all, so offset 12 reads 6; the operand is therefore read as it stood before the
    // combine.
    Region self = ab;
    self.Combine(self, CombineMode::Union);
    EXPECT_EQ(u32At(self.GetData(), 12), 6u);
}

TEST(RegionTest, TransformKeepsAxisAlignedRectsAndTurnsOthersIntoPaths)
{
    // For a region built by one FromRect, the word at byte 16 of GetData is its leaf's type.
    // Transforms that keep the rect axis-aligned must give kRect; a 45-degree turn or a shear must
    // give kPath.
    const std::uint32_t kRect = 0x10000000, kPath = 0x10000001;
    struct Case
    {
        const char* name;
        QTransform m;
        std::uint32_t leafType;
    } cases[] = {
        {"translate", QTransform::fromTranslate(5, -3), kRect}, {"scale", QTransform::fromScale(2, 0.5), kRect},
        {"mirror", QTransform::fromScale(-1, 1), kRect},        {"quarter turn", QTransform().rotate(90), kRect},
        {"45 degrees", QTransform().rotate(45), kPath},         {"shear", QTransform().shear(0.3, 0), kPath},
    };
    // (90,10) is inside kA and (110,10) is just past its right edge. Mapping both through the same
    // transform checks that the region moved with them; the mirror, for example, sends them to
    // (-90,10) and (-110,10).
    const QPointF inside(90, 10);
    for (const Case& c : cases) {
        Region r = Region::FromRect(kA);
        r.Transform(c.m);
        EXPECT_EQ(u32At(r.GetData(), 16), c.leafType) << c.name;
        EXPECT_TRUE(r.IsVisible(c.m.map(inside))) << c.name;
        EXPECT_FALSE(r.IsVisible(c.m.map(QPointF(110, 10)))) << c.name;
    }
    Region moved = Region::FromRect(kA);
    moved.Translate(10.5f, -2);
    // A fractional offset must give exactly the rect built at the shifted place, so Translate
    // keeps a rect leaf as a rect.
    EXPECT_EQ(moved, Region::FromRect(QRectF(10.5, -2, 100, 100)));
}

TEST(RegionTest, RotatingFourQuarterTurnsRestoresTheRegion)
{
    GdiPath stroke;
    stroke.AddEllipse(QRectF(30, 40, 70, 20));
    // The region mixes a rect, an ellipse path and an excluded square, so rect leaves, path leaves
    // and an exclude node all go through the four turns.
    Region r = Region::FromRect(QRectF(10, 20, 50, 60));
    r.Union(Region::FromPath(stroke));
    r.Exclude(Region::FromRect(QRectF(35, 45, 5, 5)));
    const QRectF start = r.GetBounds();
    QTransform turn;
    // QTransform applies these to points right to left: shift by (-50,-50), turn 90 degrees, shift
    // back. Each call therefore rotates about (50,50).
    turn.translate(50, 50).rotate(90).translate(-50, -50);
    for (int i = 0; i < 4; ++i) r.Transform(turn);
    const QRectF end = r.GetBounds();
    // The tolerance allows for rounding built up over four rotations.
    EXPECT_NEAR(end.left(), start.left(), 1e-3);
    EXPECT_NEAR(end.top(), start.top(), 1e-3);
    EXPECT_NEAR(end.right(), start.right(), 1e-3);
    EXPECT_NEAR(end.bottom(), start.bottom(), 1e-3);
    // (37,47) lies in the excluded 5x5 hole. (95,50) lies only in the ellipse, 30 units right of
    // its centre (65,50) and within its 35-unit half-width.
    EXPECT_FALSE(r.IsVisible(QPointF(37, 47)));
    EXPECT_TRUE(r.IsVisible(QPointF(95, 50)));
}

TEST(RegionTest, RectanglesHoldTheirTopLeftEdgesOnly)
{
    // The rect spans x in [10.5, 40.5) and y in [-20, 20). The top-left corner is inside; points
    // on the right edge x = 40.5, on the bottom edge y = 20, or just left of x = 10.5 are not.
    const Region r = Region::FromRect(QRectF(10.5, -20, 30, 40));
    const std::pair<QPointF, bool> probes[] = {
        {{10.5, -20}, true}, {{40.49, 19.99}, true}, {{40.5, 0}, false}, {{20, 20}, false}, {{10.49, 0}, false}};
    for (const auto& [pt, inside] : probes) EXPECT_EQ(r.IsVisible(pt), inside) << pt.x() << "," << pt.y();
}

TEST(RegionTest, BoundsOfEmptyInfiniteAndCombinedRegions)
{
    // An empty region has a null bounding rect. The infinite one reports a fixed square starting
    // at -4194304 with side 8388608, so it is centred on the origin.
    EXPECT_TRUE(Region().GetBounds().isNull());
    EXPECT_EQ(Region::Infinite().GetBounds(), QRectF(-4194304, -4194304, 8388608, 8388608));
    Region u = Region::FromRect(kA);
    u.Union(Region::FromRect(kB));
    // Union bounds are the box around both rects; intersection bounds are just their 50-by-50
    // overlap.
    EXPECT_EQ(u.GetBounds(), QRectF(0, 0, 150, 150));
    Region i = Region::FromRect(kA);
    i.Intersect(Region::FromRect(kB));
    EXPECT_EQ(i.GetBounds(), QRectF(50, 50, 50, 50));
}

TEST(RegionTest, LongUnionChainsEvaluateCopyAndRoundTrip)
{
    // One union per erase: a long lesson leaves a left-deep chain like this one.
    constexpr int kDepth = 100000;
    // IsVisible, IsEmpty, ToPath, GetData/FromData, equality and copying must each handle a chain
    // 100000 unions deep and still find the one rect at its end.
    Region r;
    for (int i = 0; i < kDepth; ++i) r.Union(Region());
    r.Union(Region::FromRect(QRectF(0, 0, 10, 10)));
    EXPECT_TRUE(r.IsVisible(QPointF(5, 5)));
    EXPECT_FALSE(r.IsEmpty());
    EXPECT_TRUE(r.ToPath().contains(QPointF(5, 5)));
    // The round trip must succeed and give a region equal to r under the structural ==.
    const std::optional<Region> back = Region::FromData(r.GetData());
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE(*back == r);
    // The copy is independent: after it moves by (1,1), the point (10.5,10.5) is inside its [1,11)
    // square but outside the original's [0,10).
    Region copy = r;
    copy.Translate(1, 1);
    EXPECT_TRUE(copy.IsVisible(QPointF(10.5, 10.5)));
    EXPECT_FALSE(r.IsVisible(QPointF(10.5, 10.5)));
}

TEST(RegionTest, ManyErasedStrokesUniteToTheirCombinedArea)
{
    Region r;
    // Stroke i sits in column i % 30 and row i / 30. It runs from (10*col, 20*row) to 15 right and
    // 5 down and is widened to 6 units, so 300 strokes fill 30 columns by 10 rows.
    for (int i = 0; i < 300; ++i) {
        GdiPath stroke;
        stroke.AddLine(float(i % 30) * 10, float(i / 30) * 20, float(i % 30) * 10 + 15, float(i / 30) * 20 + 5);
        r.Union(Region::FromPath(GdiPath::FromPainterPath(stroke.Widen(6))));
    }
    const QPainterPath area = r.ToPath();
    // (7.5,2.5) is the midpoint of the first stroke and (297.5,182.5) that of the last, in column
    // 29, row 9. (5,12) falls in the gap between row 0, which reaches about y = 8, and row 1,
    // which starts near y = 17.
    EXPECT_TRUE(area.contains(QPointF(7.5, 2.5)));
    EXPECT_TRUE(area.contains(QPointF(297.5, 182.5)));
    EXPECT_FALSE(area.contains(QPointF(5, 12)));
}

// Distance from p to the segment ab.
double segmentDistance(QPointF p, QPointF a, QPointF b)
{
    // Projects p onto the line through a and b and clamps t to [0,1], so points beyond an end
    // measure to that end; a zero-length segment measures to a. For p (5,5), a (0,0) and b (10,0),
    // t is 0.5 and the distance is 5.
    const QPointF ab = b - a;
    const double len2 = QPointF::dotProduct(ab, ab);
    const double t = len2 > 0 ? std::clamp(QPointF::dotProduct(p - a, ab) / len2, 0.0, 1.0) : 0.0;
    const QPointF d = p - (a + t * ab);
    return std::hypot(d.x(), d.y());
}

// The erase step end to end: a widened polyline, as a region, intersected with the
// entity's box, excluded from the clip of a fill. Pixels clearly inside the erased
// area keep the background; pixels clearly outside it are painted.
TEST(RegionTest, ErasedAreaIsExactlyWhatTheClipLeavesOut)
{
    // The widened stroke reaches kWidth / 2 = 9 units from the polyline. Pixels within 1.5 units
    // of that edge or of the box edge go unchecked, so antialiasing at the boundary cannot decide
    // the result.
    constexpr int kSize = 240;
    constexpr float kWidth = 18;
    const QRectF box(30, 40, 170, 150);
    // A fixed seed gives the same polylines on every run.
    std::mt19937 rng(20240611);
    std::uniform_real_distribution<double> coord(0, kSize);
    for (int round = 0; round < 12; ++round) {
        // Rounds cycle through 2 to 5 points, so polylines have 1 to 4 segments.
        std::vector<QPointF> pts(2 + round % 4);
        for (QPointF& p : pts) p = QPointF(coord(rng), coord(rng));
        GdiPath polyline;
        polyline.AddLines(pts);
        Region erased = Region::FromPath(GdiPath::FromPainterPath(polyline.Widen(kWidth)));
        erased.Intersect(Region::FromRect(box));

        QImage img(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::white);
        {
            // The painter lives in its own scope, so painting has ended before pixels are read
            // below.
            QPainter painter(&img);
            // The clip is the whole image minus the erased area, so red should appear everywhere
            // except there.
            Region clip = Region::FromRect(QRectF(0, 0, kSize, kSize));
            clip.Exclude(erased);
            painter.setClipPath(clip.ToPath());
            painter.fillRect(img.rect(), Qt::red);
        }
        int checkedIn = 0, checkedOut = 0;
        // Every third pixel is sampled at its centre; d becomes the distance to the nearest
        // segment.
        for (int y = 0; y < kSize; y += 3) {
            for (int x = 0; x < kSize; x += 3) {
                const QPointF c(x + 0.5, y + 0.5);
                double d = INFINITY;
                for (std::size_t i = 0; i + 1 < pts.size(); ++i)
                    d = std::min(d, segmentDistance(c, pts[i], pts[i + 1]));
                const bool deepInBox = box.adjusted(1.5, 1.5, -1.5, -1.5).contains(c);
                const bool outOfBox = !box.adjusted(-1.5, -1.5, 1.5, 1.5).contains(c);
                const bool painted = img.pixel(x, y) == QColor(Qt::red).rgba();
                // A pixel counts as erased only when it lies at least 1.5 units inside both the
                // box and the stroke edge. It counts as kept when it lies 1.5 units outside
                // either; the rest are skipped. The painted image and erased.IsVisible must agree
                // on both kinds.
                if (deepInBox && d < kWidth / 2 - 1.5) {
                    ++checkedIn;
                    ASSERT_FALSE(painted) << "round " << round << " at " << x << "," << y;
                    ASSERT_TRUE(erased.IsVisible(c));
                } else if (outOfBox || d > kWidth / 2 + 1.5) {
                    ++checkedOut;
                    ASSERT_TRUE(painted) << "round " << round << " at " << x << "," << y;
                    ASSERT_FALSE(erased.IsVisible(c));
                }
            }
        }
        // The box sits at least 30 pixels in from each image edge, so every round finds kept
        // pixels. When the erased area is empty, no pixel may count as erased.
        EXPECT_GT(checkedOut, 0);
        if (erased.IsEmpty()) {
            EXPECT_EQ(checkedIn, 0);
        }
    }
}

}  // namespace
}  // namespace slatix
