#include "Slatix/engine/model/page_occlusion.h"

#include <gtest/gtest.h>

namespace slatix {
namespace {

// Boxes as QRect(x, y, width, height) on a 100 × 80 device; the last entry is
// drawn last (on top).
TEST(PageOcclusion, EntitiesWhollyUnderLaterOpaquePixelsAreLeftOut)
{
    const QRect box(20, 20, 10, 10);
    const QRect cover(10, 10, 40, 40);
    struct Case
    {
        const char* name;
        std::vector<EntityFootprint> page;
        std::vector<bool> visible;
    };
    const std::vector<Case> cases = {
        {"covered by a later fill", {{box, {}}, {cover, cover}}, {false, true}},
        {"covered by an earlier fill", {{cover, cover}, {box, {}}}, {true, true}},
        {"half covered", {{box.translated(25, 0), {}}, {cover, cover}}, {true, true}},
        {"one column past the edge", {{QRect(10, 10, 41, 40), {}}, {cover, cover}}, {true, true}},
        {"exactly the covered pixels", {{cover, {}}, {cover, cover}}, {false, true}},
        {"covered only by two fills together",
         {{QRect(20, 20, 30, 10), {}},
          {QRect(0, 0, 35, 80), QRect(0, 0, 35, 80)},
          {QRect(35, 0, 65, 80), QRect(35, 0, 65, 80)}},
         {false, true, true}},
        {"a later fill that paints but hides nothing", {{box, {}}, {cover, std::nullopt}}, {true, true}},
        {"not known what it paints", {{std::nullopt, {}}, {cover, cover}}, {true, true}},
        {"wholly off the device", {{QRect(-30, 10, 20, 20), {}}, {QRect(100, 0, 5, 5), {}}}, {false, false}},
        {"off the device but for covered pixels",
         {{QRect(-30, 10, 45, 20), {}}, {QRect(0, 0, 50, 50), QRect(0, 0, 50, 50)}},
         {false, true}},
        {"a hidden fill still hides what lies under it",
         {{box, {}}, {cover, cover}, {QRect(0, 0, 100, 80), QRect(0, 0, 100, 80)}},
         {false, false, true}},
    };
    for (const Case& c : cases) EXPECT_EQ(VisibleEntities(c.page, QSize(100, 80)), c.visible) << c.name;
}

// Coverage is kept a bit per pixel in 64-pixel words: boxes that start and end
// inside a word, and one that spans words, are told apart from their neighbours.
TEST(PageOcclusion, CoverageIsExactAcrossWordBoundaries)
{
    const QRect cover(63, 5, 66, 3);  // columns 63 to 128
    for (int left : {60, 62, 63, 64, 100, 127, 128, 129}) {
        const QRect box(left, 6, 1, 1);
        const bool inside = left >= 63 && left <= 128;
        EXPECT_EQ(VisibleEntities({{box, {}}, {cover, cover}}, QSize(200, 10))[0], !inside) << left;
    }
    EXPECT_TRUE(VisibleEntities({{QRect(63, 5, 67, 1), {}}, {cover, cover}}, QSize(200, 10))[0]);
    EXPECT_TRUE(VisibleEntities({{QRect(70, 4, 5, 2), {}}, {cover, cover}}, QSize(200, 10))[0]);
    EXPECT_FALSE(VisibleEntities({{QRect(63, 5, 66, 3), {}}, {cover, cover}}, QSize(200, 10))[0]);
}

}  // namespace
}  // namespace slatix
