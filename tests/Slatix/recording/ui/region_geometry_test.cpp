#include "Slatix/recording/ui/region_geometry.h"

#include <gtest/gtest.h>

#include "Slatix/recording/ui/recording_clock.h"

namespace slatix {
namespace {

TEST(RegionGeometry, FittingIntoTheScreenKeepsTheSizeOrCutsItToTheScreen)
{
    const QSize screen(1024, 768);
    struct Case
    {
        RECT in;
        RECT out;
    };
    const Case cases[] = {
        {{0, 0, 1279, 719}, {0, 0, 1023, 719}},           // wider than the screen: 0 … width − 1
        {{0, 0, 639, 799}, {0, 0, 639, 767}},             // taller
        {{-10, -5, 89, 94}, {0, 0, 99, 99}},              // out on the left and top
        {{1000, 700, 1099, 799}, {924, 668, 1023, 767}},  // out on the right and bottom
        {{99, 99, 0, 0}, {0, 0, 99, 99}},                 // given the wrong way round
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FitIntoScreen(c.in, screen), c.out) << c.in.left << "," << c.in.top;
    }
}

TEST(RegionGeometry, TheFixedRectangleFollowsThePointerAndStaysOnTheScreen)
{
    const QSize screen(1024, 768);
    const FixedPlacement place(FitIntoScreen({0, 0, 639, 479}, screen), screen);
    // The template's centre is (319, 239): edges −319, −239, +320, +240 around the pointer.
    EXPECT_EQ(place.At({500, 400}), (RECT{181, 161, 820, 640}));
    EXPECT_EQ(place.At({5, 5}), (RECT{0, 0, 639, 479}));
    EXPECT_EQ(place.At({1020, 760}), (RECT{384, 288, 1023, 767}));
    // Where the pointer is put back: the centre of what is shown.
    EXPECT_EQ(FixedPlacement::Centre(place.At({5, 5})), QPoint(319, 239));
}

TEST(RegionGeometry, CornerMarksAreFourLsOutsideTheRegion)
{
    const RECT region{100, 100, 299, 199};  // 200 × 100
    const QRegion marks = CornerMarks(region);
    // Window coordinates: the region itself starts at (8, 8).
    auto has = [&](int x, int y) { return marks.contains(QPoint(x, y)); };
    EXPECT_TRUE(has(0, 0));
    EXPECT_TRUE(has(23, 7));
    EXPECT_TRUE(has(7, 23));
    EXPECT_FALSE(has(24, 0));  // arms end at 24 pixels
    EXPECT_FALSE(has(0, 24));
    EXPECT_FALSE(has(8, 8));  // nothing inside the region
    EXPECT_FALSE(has(200, 100));
    EXPECT_TRUE(has(214, 114));  // the bottom-right mark
    EXPECT_TRUE(has(208, 0));    // top-right, outside the region's right edge
    EXPECT_FALSE(has(207, 8));
    // The outer edge is w + 15 and h + 15 wide of an inclusive region, so the
    // right and bottom marks are 7 pixels thick with arms of 27: 320 + 328 + 328 + 329.
    int area = 0;
    for (const QRect& r : marks) area += r.width() * r.height();
    EXPECT_EQ(area, 1305);
}

TEST(RegionGeometry, TheRegionBarGoesBelowAboveOrInsideTheRegion)
{
    const QSize screen(1024, 768);
    const QSize bar(200, 40);
    struct Case
    {
        RECT region;
        bool fullScreen;
        QPoint at;
    };
    const Case cases[] = {
        {{100, 100, 499, 399}, false, {307, 408}},  // below: bottom + 9, right − w + 8
        {{100, 300, 499, 747}, false, {307, 252}},  // no room below: above, top − h − 8
        {{0, 0, 1023, 767}, false, {823, 727}},     // none above either: inside the corner
        {{0, 0, 1023, 767}, true, {822, 20}},       // full-screen mode: top right
        {{100, 48, 499, 300}, false, {299, 260}},   // above exactly 0: inside the corner
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RegionBarPosition(c.region, bar, screen, c.fullScreen), c.at) << c.region.top;
    }
}

TEST(RegionGeometry, LabelNamesTheInclusiveSizeAndMovesBelowWhenThereIsNoRoomAbove)
{
    EXPECT_EQ(RegionLabel({10, 20, 649, 499}), QStringLiteral("左 : 10  顶 : 20  宽 : 640  高 : 480"));
    EXPECT_EQ(RegionLabelPosition({10, 100, 649, 499}, {300, 16}), QPoint(20, 79));
    EXPECT_EQ(RegionLabelPosition({10, 20, 649, 499}, {300, 16}), QPoint(20, 504));
}

TEST(RecordingClock, ElapsedTimeWrapsTheHoursAt24)
{
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "0:00:00"},    {21, "0:00:21"},     {3599, "0:59:59"},
        {3600, "1:00:00"}, {86399, "23:59:59"}, {86400 + 61, "0:01:01"},
    };
    for (const auto& [elapsed, text] : cases) EXPECT_EQ(FormatElapsed(elapsed), QString::fromLatin1(text)) << elapsed;
}

TEST(RecordingClock, FrameDurationsOfTheFourChoicesAndNoneOtherwise)
{
    EXPECT_EQ(FrameDurationFor(0), 2000000);
    EXPECT_EQ(FrameDurationFor(1), 666666);
    EXPECT_EQ(FrameDurationFor(2), 400000);
    EXPECT_EQ(FrameDurationFor(3), 333333);
    EXPECT_FALSE(FrameDurationFor(4));
    EXPECT_FALSE(FrameDurationFor(-1));
}

}  // namespace
}  // namespace slatix
