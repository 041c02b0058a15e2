#include <gtest/gtest.h>

#include <functional>

#include "tests/Slatix/engine/engine_fixture.h"

namespace slatix {
namespace {

using testing::EngineFixture;

bool Near(QRgb a, QRgb b, int tolerance = 6)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

TEST(RenderPage, FillPenAlphaAndErasedArea)
{
    EngineFixture f;
    CAttributeTable& attrs = f.core.MutableAttributes();
    attrs.SetColor(kAttrPenColor, RGB(0, 0, 255));     // blue pen
    attrs.SetColor(kAttrFillColor, RGB(255, 255, 0));  // yellow fill
    attrs.Set(kAttrFillFlag, 1);
    attrs.Set(kAttrPenWidth, 10);
    f.core.OnToolCommand(ID_QUADRILATERAL);
    f.Drag({100, 100}, {300, 300});
    // A translucent red rectangle to the right.
    attrs.SetColor(kAttrFillColor, RGB(255, 0, 0));
    attrs.Set(kAttrAlpha, 128);
    f.Drag({400, 100}, {500, 200});

    // Erase a band through the first rectangle: a widened line intersected with its area.
    CEntity& first = *f.Entities()[0];
    GdiPath stroke;
    stroke.AddLine(50, 200, 350, 200);
    Region erased = Region::FromRect(QRectF(0, 0, 1195, 1280));
    QPainterPath widened = stroke.Widen(20);
    erased.Intersect(
        Region::FromRect(QRectF(first.m_rcHit.left, first.m_rcHit.top, first.m_rcHit.width(), first.m_rcHit.height())));
    erased.Intersect(Region::FromRect(widened.boundingRect()));
    first.EditErasedRegion() = erased;

    const QImage page = f.core.RenderPage(f.core.CurrentPageId());
    ASSERT_EQ(page.size(), QSize(1195, 1280));
    EXPECT_TRUE(Near(page.pixel(150, 150), qRgb(255, 255, 0)));       // fill
    EXPECT_TRUE(Near(page.pixel(100, 150), qRgb(0, 0, 255)));         // pen on the left edge
    EXPECT_TRUE(Near(page.pixel(150, 200), qRgb(255, 255, 255)));     // erased band
    EXPECT_TRUE(Near(page.pixel(100, 200), qRgb(255, 255, 255)));     // the pen is erased too
    EXPECT_TRUE(Near(page.pixel(450, 150), qRgb(255, 127, 127), 8));  // half-transparent red on white
    EXPECT_TRUE(Near(page.pixel(700, 700), qRgb(255, 255, 255)));
}

TEST(RenderPage, ErasedPathRegionExcludesExactlyItsArea)
{
    EngineFixture f;
    f.core.MutableAttributes().Set(kAttrFillFlag, 1);
    f.core.MutableAttributes().SetColor(kAttrFillColor, RGB(0, 0, 0));
    f.core.OnToolCommand(ID_QUADRILATERAL);
    f.Drag({100, 100}, {300, 300});
    CEntity& rect = *f.Entities()[0];
    // A diagonal eraser stroke, widened to 30 pixels, limited to the rectangle.
    GdiPath eraser;
    eraser.AddLine(0, 0, 400, 400);
    QPainterPath area = eraser.Widen(30);
    std::vector<PathPoint> pts;
    for (const QPolygonF& poly : area.toFillPolygons()) {
        for (int i = 0; i < poly.size(); ++i) {
            pts.push_back({float(poly[i].x()), float(poly[i].y()),
                           std::uint8_t(i == 0 ? PathPointTypeStart : PathPointTypeLine)});
        }
        pts.back().type |= PathPointTypeCloseSubpath;
    }
    Region erased = Region::FromPath(GdiPath::FromPoints(pts));
    erased.Intersect(Region::FromRect(QRectF(100, 100, 200, 200)));
    rect.EditErasedRegion() = erased;
    // Round trip through the stored form first: what a file would carry.
    auto restored = Region::FromData(erased.GetData());
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->GetData(), erased.GetData());
    rect.EditErasedRegion() = *restored;

    const QImage page = f.core.RenderPage(f.core.CurrentPageId());
    EXPECT_TRUE(Near(page.pixel(200, 200), qRgb(255, 255, 255)));  // on the diagonal
    EXPECT_TRUE(Near(page.pixel(150, 150), qRgb(255, 255, 255)));
    EXPECT_TRUE(Near(page.pixel(250, 150), qRgb(0, 0, 0)));  // off it
    EXPECT_TRUE(Near(page.pixel(150, 250), qRgb(0, 0, 0)));
    EXPECT_TRUE(Near(page.pixel(205, 195), qRgb(255, 255, 255)));  // 7 pixels off the line: inside the half width
    EXPECT_TRUE(Near(page.pixel(214, 186), qRgb(0, 0, 0)));        // 20 pixels off: outside it
}

TEST(RenderPage, ThumbnailShowsTheWholePageWhateverZoomItWasLeftAt)
{
    EngineFixture f;
    CAttributeTable& attrs = f.core.MutableAttributes();
    attrs.SetColor(kAttrFillColor, RGB(0, 128, 0));
    attrs.Set(kAttrFillFlag, 1);
    f.core.OnToolCommand(ID_QUADRILATERAL);
    f.Drag({200, 300}, {800, 1000});
    const int page = f.core.CurrentPageId();
    const QSize edge(120, 120);
    // 1195 × 1280 fitted into 120 × 120: 112 wide, centred, 0.09375 per board pixel.
    const QPoint inside(4 + 500 * 120 / 1280, 650 * 120 / 1280);
    const QPoint outside(4 + 1000 * 120 / 1280, 1200 * 120 / 1280);
    auto check = [&](const char* when) {
        const QImage t = f.core.RenderThumbnail(page, edge);
        ASSERT_EQ(t.size(), edge) << when;
        EXPECT_TRUE(Near(t.pixel(inside), qRgb(0, 128, 0))) << when;
        EXPECT_TRUE(Near(t.pixel(outside), qRgb(255, 255, 255))) << when;
        EXPECT_EQ(qAlpha(t.pixel(1, 60)), 0) << when;  // beside the sheet
    };
    check("at 100 %");
    // Zoomed to 200 %: the entities' geometry doubles with the canvas.
    f.core.Entities().GetPage(page)->zoom = 200;
    f.core.InitCanvas(2 * kCanvasWidth, 2 * kCanvasHeight, 0, 200);
    check("current at 200 %");
    // Left at 200 % for another page: the stored zoom tells the scale.
    ASSERT_TRUE(f.core.NewPage(0, {}, kPageWhiteboard, false, false));
    check("left at 200 %");
    EXPECT_TRUE(f.core.RenderThumbnail(99, edge).isNull());
}

TEST(RenderPage, RevisionsCountWhatChangesAPagesLook)
{
    EngineFixture f;
    ASSERT_TRUE(f.core.NewPage(0, {}, kPageWhiteboard, false, false));
    ASSERT_TRUE(f.core.GotoPage(1, 0, false));
    f.core.OnToolCommand(ID_LINE);
    f.Drag({10, 10}, {300, 300});
    std::unique_ptr<CEntity> copy = f.Entities()[0]->Clone();
    copy->m_nPageId = 2;
    const struct
    {
        const char* what;
        std::function<void()> change;
        bool page1;
        bool page2;
    } cases[] = {
        {"a line drawn on the current page",
         [&] {
             f.Drag({20, 400}, {300, 500});
         },
         true, false},
        {"an entity received for another page", [&] { ASSERT_TRUE(f.core.Entities().AddEntity(2, std::move(copy))); },
         false, true},
        {"an erase on another page",
         [&] {
             ASSERT_TRUE(f.core.ApplyErase(1, 2, {0, 0}, {400, 400}, {}, 20, false));
         },
         false, true},
        {"an erase that touches nothing",
         [&] {
             f.core.ApplyErase(1, 2, {900, 900}, {950, 950}, {}, 20, false);
         },
         false, false},
    };
    for (const auto& c : cases) {
        const std::uint32_t before1 = f.core.Entities().GetPage(1)->revision;
        const std::uint32_t before2 = f.core.Entities().GetPage(2)->revision;
        c.change();
        EXPECT_EQ(f.core.Entities().GetPage(1)->revision != before1, c.page1) << c.what;
        EXPECT_EQ(f.core.Entities().GetPage(2)->revision != before2, c.page2) << c.what;
    }
}

}  // namespace
}  // namespace slatix
