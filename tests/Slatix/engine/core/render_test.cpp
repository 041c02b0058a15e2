#include <gtest/gtest.h>

#include <QPainter>
#include <QTemporaryDir>
#include <functional>

#include "Slatix/engine/model/page_occlusion.h"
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

// A drag preview puts the board back only where the last preview drew: a preview
// that shrinks must leave no trail of the larger one, and the board stays clean.
TEST(DragPreview, AShrinkingPreviewLeavesNoTrail)
{
    EngineFixture f;
    f.core.MutableAttributes().Set(kAttrPenWidth, 6);
    f.core.OnToolCommand(ID_QUADRILATERAL);
    f.core.OnLButtonDown(100, 100);
    for (int d : {0, 2, 4}) f.core.OnMouseMove(500 + d, 500 + d);
    const QRgb red = qRgb(255, 0, 0);
    const QImage& scratch = f.core.ScratchImage();
    ASSERT_TRUE(Near(scratch.pixel(300, 100), red)) << "the large preview's top edge";
    for (int d : {0, 2, 4}) f.core.OnMouseMove(200 + d, 200 + d);
    EXPECT_TRUE(Near(scratch.pixel(150, 100), red)) << "the small preview's top edge";
    for (const QPoint p : {QPoint(300, 100), QPoint(502, 300), QPoint(300, 502), QPoint(504, 504)}) {
        EXPECT_EQ(scratch.pixel(p), qRgb(255, 255, 255)) << p.x() << "," << p.y();
    }
    EXPECT_EQ(f.core.BoardImage().pixel(150, 100), qRgb(255, 255, 255)) << "previews stay off the board";
    EXPECT_EQ(f.view.presented, &scratch);
    f.core.OnLButtonUp(204, 204);
    EXPECT_TRUE(Near(f.core.BoardImage().pixel(150, 100), red));
}

// The stroke's area is kept per entity; a change of the outline or of the pen must
// show on the next redraw exactly as a freshly made copy of the entity draws it.
TEST(RenderPage, RedrawAfterAChangeMatchesAFreshCopy)
{
    struct Case
    {
        const char* name;
        std::function<void(CEntity&)> change;
    };
    const std::vector<Case> cases = {
        {"move", [](CEntity& e) { e.Move(40, 25); }},
        {"wider pen", [](CEntity& e) { e.m_nWidth = 12; }},
        {"pen colour", [](CEntity& e) { e.m_crPen = RGB(0, 128, 0); }},
        {"dashed", [](CEntity& e) { e.m_nDashStyle = 1; }},
        {"rotate", [](CEntity& e) { e.Rotate(30); }},
    };
    for (const Case& c : cases) {
        EngineFixture f;
        f.core.MutableAttributes().Set(kAttrPenWidth, 4);
        for (int tool : {ID_QUADRILATERAL, ID_CIRCLE, ID_TRIANGLE, ID_WATERCOLOR}) {
            f.core.OnToolCommand(tool);
            f.Drag({100, 100 + 150 * (tool % 4)}, {260, 200 + 150 * (tool % 4)});
        }
        ASSERT_EQ(f.Entities().size(), 4u);
        const int page = f.core.CurrentPageId();
        f.core.RenderPage(page);  // every entity now has its stroke kept
        for (const auto& e : f.Entities()) c.change(*e);
        const QImage changed = f.core.RenderPage(page);

        EngineFixture fresh;
        for (const auto& e : f.Entities()) {
            auto copy = e->Clone();
            copy->m_nPageId = fresh.core.CurrentPageId();
            fresh.core.Entities().AddEntity(fresh.core.CurrentPageId(), std::move(copy));
        }
        EXPECT_EQ(changed, fresh.core.RenderPage(fresh.core.CurrentPageId())) << c.name;
    }
}

// A mixed page (filled and open shapes, a rotated one, a dashed one, text, a
// picture, an erased band through several of them) is redrawn in full after each
// kind of change: the board must match, pixel for pixel, a page freshly made from
// copies of the same entities, whatever the board kept from the draws before.
TEST(RenderPage, FullRebuildOfAMixedPageMatchesAFreshPage)
{
    QTemporaryDir dir;
    QImage picture(90, 70, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    for (int x = 0; x < 90; x += 10) picture.setPixelColor(x, 35, Qt::yellow);
    ASSERT_TRUE(picture.save(dir.filePath("p.png")));

    const auto build = [&](EngineFixture& f) {
        CAttributeTable& attrs = f.core.MutableAttributes();
        attrs.Set(kAttrPenWidth, 5);
        attrs.Set(kAttrFillFlag, 1);
        attrs.SetColor(kAttrFillColor, RGB(250, 200, 40));
        int i = 0;
        for (int tool : {ID_QUADRILATERAL, ID_CIRCLE, ID_TRIANGLE, ID_LINE, ID_WATERCOLOR, ID_ELLIPSE}) {
            attrs.SetColor(kAttrPenColor, RGB(40 * i, 20, 200 - 30 * i));
            attrs.Set(kAttrAlpha, i == 2 ? 140 : 255);
            attrs.Set(kAttrDashStyle, i == 5 ? 3 : 0);
            f.core.OnToolCommand(tool);
            f.Drag({60 + 110 * i, 80 + 25 * i}, {150 + 110 * i, 170 + 20 * i});
            ++i;
        }
        f.core.AddText(0, u"Mixed page", false, 120, 400);
        f.core.AddImage(0, dir.filePath("p.png"), false, false, false, false);
        f.core.Entities().FindEntity(f.core.CurrentPageId(), f.Entities()[2]->m_dwId)->Rotate(35);
        // An erased band across the first four shapes and the text.
        for (std::size_t k = 0; k < f.Entities().size(); ++k) {
            if (k < 4 || f.Entities()[k]->m_nType == kEntityText) f.Entities()[k]->EraseRect({0, 120, 1195, 135});
        }
    };
    struct Case
    {
        const char* name;
        std::function<void(EngineFixture&)> change;
    };
    const std::vector<Case> cases = {
        {"nothing", [](EngineFixture&) {}},
        {"move all",
         [](EngineFixture& f) {
             for (const auto& e : f.Entities()) e->Move(-30, 45);
         }},
        {"rotate",
         [](EngineFixture& f) {
             f.Entities()[1]->Rotate(20);
             f.Entities()[0]->Rotate(-15);
         }},
        {"erase more",
         [](EngineFixture& f) {
             for (const auto& e : f.Entities()) e->EraseRect({100, 60, 130, 700});
         }},
        {"colours and fill",
         [](EngineFixture& f) {
             f.Entities()[0]->m_crPen = RGB(0, 160, 0);
             f.Entities()[1]->SetFillColor(RGB(20, 20, 20));
             f.Entities()[3]->m_nWidth = 9;
         }},
        {"reorder",
         [](EngineFixture& f) { f.core.Entities().MoveToIndex(f.core.CurrentPageId(), f.Entities()[0]->m_dwId, 5); }},
    };
    for (const Case& c : cases) {
        EngineFixture f;
        build(f);
        const int page = f.core.CurrentPageId();
        f.core.Redraw(true);
        f.core.Redraw(true);  // whatever a draw keeps is in place now
        c.change(f);
        f.core.Redraw(true);

        EngineFixture fresh;
        for (const auto& e : f.Entities()) {
            auto copy = e->Clone();
            copy->m_nPageId = fresh.core.CurrentPageId();
            fresh.core.Entities().AddEntity(fresh.core.CurrentPageId(), std::move(copy));
        }
        fresh.core.Redraw(true);
        EXPECT_EQ(f.core.BoardImage(), fresh.core.BoardImage()) << c.name;
        EXPECT_EQ(f.core.BoardImage(), f.core.RenderPage(page)) << c.name;

        // Drawn once into an opaque image, as an export is: the same pixels. What
        // that draw let go of is built again by the board's next two redraws.
        QImage once(f.core.BoardImage().size(), QImage::Format_RGB32);
        once.fill(Qt::white);
        {
            QPainter painter(&once);
            f.core.Entities().DrawPageOnce(page, painter);
        }
        EXPECT_EQ(once, f.core.RenderPage(page).convertToFormat(QImage::Format_RGB32)) << c.name;
        // In bands at once: the picture cannot be copied for a second band, so the
        // page goes as one; without it, each band draws its own copies.
        const auto banded = [&](int bands) {
            QImage image(once.size(), QImage::Format_RGB32);
            image.fill(Qt::white);
            f.core.Entities().DrawPageOnceInBands(page, image, bands);
            return image;
        };
        EXPECT_EQ(banded(3), once) << c.name;
        auto picture = f.core.Entities().TakeEntity(page, f.Entities()[7]->m_dwId);
        ASSERT_TRUE(picture && picture->m_nType == kEntityImage) << c.name;
        QImage withoutPicture(once.size(), QImage::Format_RGB32);
        withoutPicture.fill(Qt::white);
        {
            QPainter painter(&withoutPicture);
            f.core.Entities().DrawPageOnce(page, painter);
        }
        for (int bands : {1, 2, 3, 7}) EXPECT_EQ(banded(bands), withoutPicture) << c.name << ", " << bands << " bands";
        f.core.Entities().AddEntity(page, std::move(picture));
        f.core.Redraw(true);
        f.core.Redraw(true);
        EXPECT_EQ(f.core.BoardImage(), fresh.core.BoardImage()) << c.name << ", redrawn after a draw once";
    }
}

// A page drawn once leaves out entities by what they say of themselves: no kind
// may paint outside its PaintedPixels, and an opaque fill's OpaquePixels must show
// the fill whatever lay beneath.
TEST(RenderPage, EntitiesPaintOnlyWhereTheySay)
{
    struct Case
    {
        const char* name;
        int tool;  // 0: a text
        QPoint from, to;
        int width, dash, lineEnd, fill, alpha, rotate;
        bool opaque;
    };
    const Case cases[] = {
        {"rectangle", ID_QUADRILATERAL, {100, 100}, {180, 160}, 2, 0, 0, 1, 255, 0, true},
        {"wide dashed rectangle", ID_QUADRILATERAL, {100, 100}, {300, 140}, 15, 1, 0, 1, 255, 0, true},
        {"thin rectangle", ID_QUADRILATERAL, {100, 100}, {104, 300}, 1, 0, 0, 1, 255, 0, true},
        {"translucent rectangle", ID_QUADRILATERAL, {100, 100}, {180, 160}, 2, 0, 0, 1, 200, 0, false},
        {"open rectangle", ID_QUADRILATERAL, {100, 100}, {180, 160}, 2, 0, 0, 0, 255, 0, false},
        {"turned rectangle", ID_QUADRILATERAL, {100, 100}, {180, 160}, 2, 0, 0, 1, 255, 30, false},
        {"square turned a right angle", ID_QUADRILATERAL, {100, 100}, {180, 180}, 2, 0, 0, 1, 255, 90, true},
        {"needle triangle", ID_TRIANGLE, {100, 100}, {106, 400}, 6, 0, 0, 1, 255, 0, false},
        {"flat triangle", ID_TRIANGLE, {100, 300}, {400, 303}, 6, 0, 0, 0, 255, 0, false},
        {"circle", ID_CIRCLE, {300, 300}, {360, 340}, 4, 2, 0, 1, 255, 0, false},
        {"tiny ellipse", ID_ELLIPSE, {200, 200}, {203, 201}, 8, 0, 0, 0, 255, 0, false},
        {"line with arrows", ID_LINE, {200, 200}, {420, 260}, 5, 0, 3, 0, 255, 0, false},
        {"line with round ends", ID_LINE, {200, 200}, {201, 420}, 9, 0, 0, 0, 255, 0, false},
        {"watercolour", ID_WATERCOLOR, {200, 200}, {420, 260}, 2, 0, 0, 0, 255, 0, false},
        {"text", 0, {200, 200}, {}, 2, 0, 0, 0, 255, 0, false},
    };
    const auto background = [](int seed) {
        QImage image(600, 600, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, qRgb((x * 7 + seed) % 256, (y * 5) % 256, seed));
        }
        return image;
    };
    for (const Case& c : cases) {
        EngineFixture f;
        CAttributeTable& attrs = f.core.MutableAttributes();
        attrs.Set(kAttrPenWidth, c.width);
        attrs.Set(kAttrDashStyle, c.dash);
        attrs.Set(kAttrLineEnd, c.lineEnd);
        attrs.Set(kAttrFillFlag, c.fill);
        attrs.Set(kAttrAlpha, c.alpha);
        attrs.SetColor(kAttrPenColor, RGB(200, 30, 60));
        attrs.SetColor(kAttrFillColor, RGB(20, 180, 90));
        if (c.tool == 0) {
            f.core.AddText(0, u"Wgjy", false, c.from.x(), c.from.y());
        } else {
            f.core.OnToolCommand(c.tool);
            f.Drag(c.from, c.to);
        }
        ASSERT_EQ(f.Entities().size(), 1u) << c.name;
        CEntity& e = *f.Entities()[0];
        if (c.rotate != 0) e.Rotate(c.rotate);
        const auto painted = e.PaintedPixels();
        ASSERT_TRUE(painted) << c.name;
        const auto draw = [&](int seed) {
            QImage image = background(seed);
            QPainter painter(&image);
            f.core.Entities().DrawPageOnce(f.core.CurrentPageId(), painter);
            return image;
        };
        const QImage under = background(0);
        const QImage drawn = draw(0);
        int changed = 0;
        for (int y = 0; y < under.height(); ++y) {
            for (int x = 0; x < under.width(); ++x) {
                if (drawn.pixel(x, y) == under.pixel(x, y)) continue;
                ++changed;
                ASSERT_TRUE(painted->contains(x, y)) << c.name << ": painted at " << x << "," << y;
            }
        }
        EXPECT_GT(changed, 0) << c.name;

        const auto opaque = e.OpaquePixels();
        ASSERT_EQ(opaque.has_value(), c.opaque) << c.name;
        if (!opaque) continue;
        const QImage other = draw(160);
        for (int y = opaque->top(); y <= opaque->bottom(); ++y) {
            for (int x = opaque->left(); x <= opaque->right(); ++x) {
                ASSERT_EQ(drawn.pixel(x, y), other.pixel(x, y)) << c.name << ": see-through at " << x << "," << y;
            }
        }
    }
}

// A page with a later opaque rectangle over a circle it covers, a triangle it half
// covers, a line along its edge and, above it, a translucent fill over the circle's
// place: only the covered circle is left out, and the pixels are those of drawing
// every entity.
TEST(RenderPage, AnOpaqueFillHidesOnlyWhatItWhollyCovers)
{
    EngineFixture f;
    CAttributeTable& attrs = f.core.MutableAttributes();
    attrs.Set(kAttrPenWidth, 3);
    attrs.SetColor(kAttrPenColor, RGB(0, 0, 160));
    f.core.OnToolCommand(ID_ELLIPSE);
    f.Drag({150, 150}, {250, 230});
    f.core.OnToolCommand(ID_TRIANGLE);
    f.Drag({350, 150}, {450, 250});
    f.core.OnToolCommand(ID_LINE);
    f.Drag({80, 100}, {300, 100});
    attrs.Set(kAttrFillFlag, 1);
    attrs.SetColor(kAttrFillColor, RGB(250, 220, 0));
    f.core.OnToolCommand(ID_QUADRILATERAL);
    f.Drag({100, 100}, {400, 400});
    attrs.Set(kAttrAlpha, 120);
    f.Drag({120, 120}, {280, 260});
    ASSERT_EQ(f.Entities().size(), 5u);

    std::vector<EntityFootprint> footprints;
    for (const auto& e : f.Entities()) footprints.push_back({e->PaintedPixels(), e->OpaquePixels()});
    EXPECT_EQ(VisibleEntities(footprints, QSize(1195, 1280)), (std::vector<bool>{false, true, true, true, true}));

    const int page = f.core.CurrentPageId();
    QImage every(1195, 1280, QImage::Format_RGB32);
    every.fill(Qt::white);
    {
        QPainter painter(&every);
        f.core.Entities().DrawPageOnce(page, painter);
    }
    for (int bands : {1, 2}) {
        QImage image(every.size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        f.core.Entities().DrawPageOnceInBands(page, image, bands);
        EXPECT_EQ(image, every) << bands << " bands";
    }
}

}  // namespace
}  // namespace slatix
