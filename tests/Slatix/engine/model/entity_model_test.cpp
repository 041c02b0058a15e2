/*
 * Exercises the entity model: id allocation, the per-page entity list, frozen undo copies, scaling
 * and rotation, and the byte form that each drawn kind writes and reads back. ReadBack rebuilds an
 * entity from bytes by reading the leading type tag, building an empty entity of that kind and
 * letting its Serialize read the rest. ExpectSameBase compares the fields that every kind shares.
 * The later tests drive the engine through EngineFixture, drawing with tools or ink and then
 * inspecting the entities it holds and the bytes it sent over its link.
 */
#include <gtest/gtest.h>

#include <functional>

#include "Slatix/engine/model/entity_factory.h"
#include "Slatix/engine/model/entity_id.h"
#include "Slatix/engine/model/entity_list.h"
#include "Slatix/engine/model/ink_pen.h"
#include "Slatix/engine/model/shape_entities.h"
#include "platform/core/tick_count.h"
#include "platform/ink/ink_overlay.h"
#include "tests/Slatix/engine/engine_fixture.h"

namespace slatix {
namespace {

using testing::EngineFixture;

// Returns null if the type tag names no known kind or Serialize reports failure. The Remaining
// check makes the test fail if the reader leaves any written bytes unconsumed.
std::unique_ptr<CEntity> ReadBack(const std::vector<std::uint8_t>& bytes)
{
    Archive ar = Archive::ForLoading(bytes);
    auto e = MakeEntityForType(ar.ReadI32());
    if (!e || !e->Serialize(ar)) return nullptr;
    EXPECT_EQ(ar.Remaining(), 0u);
    return e;
}

// Only the integer part of each outline x and each point type are compared, not y. The erased
// region is compared by its raw data.
void ExpectSameBase(const CEntity& a, const CEntity& b)
{
    EXPECT_EQ(a.m_nType, b.m_nType);
    EXPECT_EQ(a.m_dwId, b.m_dwId);
    EXPECT_EQ(a.m_nPageId, b.m_nPageId);
    EXPECT_EQ(a.m_crFill, b.m_crFill);
    EXPECT_EQ(a.m_crPen, b.m_crPen);
    EXPECT_EQ(a.m_nAlpha, b.m_nAlpha);
    EXPECT_EQ(a.m_rcBounds, b.m_rcBounds);
    EXPECT_EQ(a.m_rcHit, b.m_rcHit);
    EXPECT_EQ(a.m_nDashStyle, b.m_nDashStyle);
    EXPECT_EQ(a.m_nScale, b.m_nScale);
    EXPECT_EQ(a.m_nWidth, b.m_nWidth);
    EXPECT_EQ(a.m_bFill, b.m_bFill);
    EXPECT_EQ(a.m_ValueList, b.m_ValueList);
    EXPECT_EQ(a.ErasedRegion().GetData(), b.ErasedRegion().GetData());
    ASSERT_EQ(a.Outline().PointCount(), b.Outline().PointCount());
    for (int i = 0; i < a.Outline().PointCount(); ++i) {
        EXPECT_EQ(int(a.Outline().Points()[std::size_t(i)].x), int(b.Outline().Points()[std::size_t(i)].x));
        EXPECT_EQ(a.Outline().Points()[std::size_t(i)].type, b.Outline().Points()[std::size_t(i)].type);
    }
}

TEST(EntityIds, SameMillisecondAndDuplicatesAreConsecutive)
{
    // Pinning the tick source to 5000 puts both ids in the same millisecond, where they must
    // differ by exactly one.
    SetTickCountSourceForTesting([] { return 5000u; });
    const std::uint32_t a = NextEntityId();
    const std::uint32_t b = NextEntityId();
    EXPECT_EQ(b, a + 1);
    CRectangle rect(1, 0, 0, nullptr);
    // Duplicate takes a fresh id, one above the last one handed out.
    auto d1 = rect.Duplicate();
    auto d2 = rect.Duplicate();
    ASSERT_TRUE(d1 && d2);
    EXPECT_EQ(d1->m_dwId, rect.m_dwId + 1);
    EXPECT_EQ(d2->m_dwId, d1->m_dwId + 1);
    // An empty function puts the normal tick source back.
    SetTickCountSourceForTesting({});
    // The real clock is far ahead of the pinned one: ids jump forward, never back.
    EXPECT_GT(NextEntityId(), d2->m_dwId);
}

TEST(EntityList, DuplicateIdsTopmostHitAndZOrder)
{
    CEntityList list;
    list.NewPageRecord(1, 0, kPageWhiteboard, false);
    auto lower = std::make_unique<CRectangle>(1, 0, 0, nullptr);
    lower->m_rcBounds = {0, 0, 100, 100};
    lower->Create();
    auto upper = std::make_unique<CRectangle>(1, 0, 0, nullptr);
    upper->m_rcBounds = {50, 50, 150, 150};
    upper->Create();
    const std::uint32_t lowerId = lower->m_dwId;
    const std::uint32_t upperId = upper->m_dwId;
    // Clone keeps the id, so the list must refuse this copy and still hold two entities.
    auto copy = lower->Clone();
    ASSERT_TRUE(list.AddEntity(1, std::move(lower)));
    ASSERT_TRUE(list.AddEntity(1, std::move(upper)));
    EXPECT_FALSE(list.AddEntity(1, std::move(copy)));
    EXPECT_EQ(list.EntityCount(), 2);
    // Both rectangles cover (75,75); the one added later lies above and wins the hit test.
    EXPECT_EQ(list.HitTest(1, 75, 75)->m_dwId, upperId);
    EXPECT_EQ(list.HitTest(1, 10, 10)->m_dwId, lowerId);
    EXPECT_EQ(list.HitTest(1, 400, 400), nullptr);
    EXPECT_EQ(list.HitTest(7, 75, 75), nullptr);  // unknown page
    list.MoveToIndex(1, upperId, 0);
    EXPECT_EQ(list.IndexOf(1, upperId), 0);
    list.MoveToIndex(1, upperId, 5);  // out of range: unchanged
    EXPECT_EQ(list.IndexOf(1, upperId), 0);
    // Page -1 still finds the entity that lives on page 1.
    EXPECT_EQ(list.FindEntity(-1, lowerId)->m_dwId, lowerId);
    list.RemoveEntity(1, lowerId);
    EXPECT_EQ(list.EntityCount(), 1);
}

// Undo steps hold frozen copies. An entity hands out the same copy until something
// its clone carries changes; a stale copy would make undo put back the wrong state.
TEST(Entity, FrozenCopyIsSharedUntilWhatACloneCarriesChanges)
{
    // Each case pairs a change with whether Image must return a new copy afterwards.
    struct Case
    {
        const char* name;
        std::function<void(CLine&)> change;
        bool copies;
    };
    // A selection change alone does not force a copy, and every copy is checked to carry
    // m_bSelected as 0.
    const std::vector<Case> cases = {
        {"nothing", [](CLine&) {}, false},
        {"selection", [](CLine& e) { e.m_bSelected = 1; }, false},
        {"move", [](CLine& e) { e.Move(3, 4); }, true},
        {"pen colour", [](CLine& e) { e.m_crPen = RGB(1, 2, 3); }, true},
        {"pen width", [](CLine& e) { e.m_nWidth = 9; }, true},
        {"lock", [](CLine& e) { e.m_bLocked = 1; }, true},
        {"fill", [](CLine& e) { e.SetFillColor(RGB(0, 255, 0)); }, true},
        {"value list", [](CLine& e) { e.m_ValueList.push_back(7); }, true},
        {"erased",
         [](CLine& e) {
             e.EraseRect({10, 10, 40, 40});
         },
         true},
        {"arrow ends", [](CLine& e) { e.m_nEndStyle = CLine::kArrowBoth; }, true},
    };
    for (const Case& c : cases) {
        CLine line(1, 0, 0, nullptr);
        line.m_rcBounds = {10, 10, 100, 50};
        line.Create();
        // Image returns a shared pointer to a const snapshot; the test compares pointers to tell
        // whether a new copy was made.
        const std::shared_ptr<const CEntity> first = line.Image();
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(line.Image(), first) << c.name << ": asked twice without a change";
        const RECT boundsBefore = first->m_rcBounds;
        const COLORREF penBefore = first->m_crPen;
        c.change(line);
        const std::shared_ptr<const CEntity> second = line.Image();
        EXPECT_EQ(second != first, c.copies) << c.name;
        EXPECT_EQ(second->m_dwId, line.m_dwId) << c.name;
        EXPECT_EQ(second->m_bSelected, 0) << c.name;
        // The earlier copy is frozen: what an older undo step holds stays as it was.
        EXPECT_EQ(first->m_rcBounds, boundsBefore) << c.name;
        EXPECT_EQ(first->m_crPen, penBefore) << c.name;
        EXPECT_TRUE(first->ErasedRegion().IsEmpty()) << c.name;
    }
}

// Pages 2 and 3 are created with 1 as their second argument. Page 2 links forward to 3, and
// ChainRoot(3) reports 1. Removing from page 2 drops two pages and leaves page 1 with no next page
// (0).
TEST(EntityList, ChainsLinkAndRemoveTogether)
{
    CEntityList list;
    list.NewPageRecord(1, 0, kPageDocument, false);
    list.NewPageRecord(2, 1, kPageDocument, false);
    list.NewPageRecord(3, 1, kPageDocument, false);
    EXPECT_EQ(list.GetPage(2)->nextPageId, 3);
    EXPECT_EQ(list.GetPage(3)->prevPageId, 2);
    EXPECT_EQ(list.ChainRoot(3), 1);
    EXPECT_EQ(list.RemovePageChain(2), 2);
    EXPECT_EQ(list.PageCount(), 1);
    EXPECT_EQ(list.GetPage(1)->nextPageId, 0);
}

// The rectangle was never created, so SerializeToBytes returns no bytes.
TEST(Entity, UnfinishedWritesNothing)
{
    CRectangle rect(1, 0, 0, nullptr);
    EXPECT_TRUE(rect.SerializeToBytes(false).empty());
}

// SetScale(200) doubles every coordinate, so {100,200,300,260} becomes {200,400,600,520}. Going
// back to 100 must restore the exact values.
TEST(Entity, ScaleAndRotationRestoreGeometry)
{
    CRectangle rect(1, 0, 0, nullptr);
    rect.m_rcBounds = {100, 200, 300, 260};
    rect.Create();
    const RECT before = rect.m_rcBounds;
    rect.SetScale(100);
    EXPECT_EQ(rect.m_rcBounds, before);
    rect.SetScale(200);
    EXPECT_EQ(rect.m_rcBounds, (RECT{200, 400, 600, 520}));
    rect.SetScale(100);
    EXPECT_EQ(rect.m_rcBounds, before);
    for (int i = 0; i < 4; ++i) rect.Rotate(90);
    // The angle adds up to 360 instead of wrapping to 0. The bounds may drift by up to a pixel
    // from rounding.
    EXPECT_EQ(rect.m_nAngle, 360);
    EXPECT_NEAR(rect.m_rcBounds.left, before.left, 1);
    EXPECT_NEAR(rect.m_rcBounds.top, before.top, 1);
    EXPECT_NEAR(rect.m_rcBounds.right, before.right, 1);
    EXPECT_NEAR(rect.m_rcBounds.bottom, before.bottom, 1);
}

TEST(Entity, EveryDrawnKindRoundTripsThroughItsStreamForm)
{
    EngineFixture f;
    // These attributes are set before drawing, so fill, dash style and line ends take non-default
    // values that must survive the byte form.
    f.core.MutableAttributes().SetColor(kAttrFillColor, 0x00FF00);
    f.core.MutableAttributes().Set(kAttrFillFlag, 1);
    f.core.MutableAttributes().Set(kAttrDashStyle, 3);
    f.core.MutableAttributes().Set(kAttrLineEnd, 3);
    // Six dragged tools plus the polygon give seven entities. Index 1 is the line and index 3 was
    // drawn with ID_QUADRILATERAL.
    const int tools[] = {ID_WATERCOLOR, ID_LINE, ID_TRIANGLE, ID_QUADRILATERAL, ID_CIRCLE, ID_ELLIPSE};
    for (int tool : tools) {
        f.core.OnToolCommand(tool);
        f.Drag({100, 100}, {180, 240});
    }
    // Three clicks place the vertices, and the right button ends the polygon.
    f.core.OnToolCommand(ID_POLYGON);
    f.Click({300, 300});
    f.Click({400, 310});
    f.Click({350, 420});
    f.core.OnRButtonDown(350, 420);
    ASSERT_EQ(f.Entities().size(), 7u);
    // Something erased from the rectangle travels with it.
    CEntity& rect = *f.Entities()[3];
    rect.EditErasedRegion() = Region::FromRect(QRectF(110, 110, 20, 20));
    rect.m_ValueList = {7, 8};
    for (const auto& e : f.Entities()) {
        SCOPED_TRACE(e->m_nType);
        const std::vector<std::uint8_t> bytes = e->SerializeToBytes(false);
        ASSERT_FALSE(bytes.empty());
        auto back = ReadBack(bytes);
        ASSERT_TRUE(back);
        ExpectSameBase(*e, *back);
        // Writing the rebuilt entity again must give identical bytes, which also covers fields
        // that ExpectSameBase leaves out.
        EXPECT_EQ(back->SerializeToBytes(false), bytes);
    }
    auto* line = dynamic_cast<CLine*>(ReadBack(f.Entities()[1]->SerializeToBytes(false)).release());
    ASSERT_TRUE(line);
    // Line end 3 from the attributes comes back as end style 3, and the arrow size reads back as
    // 6.
    EXPECT_EQ(line->m_nEndStyle, 3);
    EXPECT_EQ(line->m_nArrowSize, 6);
    delete line;
    // Every prefix of an entity's bytes is refused by the reader, never half-read.
    const std::vector<std::uint8_t> bytes = rect.SerializeToBytes(false);
    // The loop starts at 4 so that the 32-bit type tag is always complete and MakeEntityForType
    // gets a valid kind.
    for (std::size_t n = 4; n < bytes.size(); ++n) {
        Archive ar = Archive::ForLoading(std::span(bytes.data(), n));
        auto e = MakeEntityForType(ar.ReadI32());
        EXPECT_THROW(e->Serialize(ar), ArchiveError) << n;
    }
}

TEST(Entity, PencilStrokeTravelsAsItsSmoothedOutline)
{
    EngineFixture f;
    InkStrokes ink;
    std::vector<InkPoint> pts;
    // Points are in ink units. x runs from 100 to 300 px in steps of 10, and y repeats 200, 208,
    // 216, 224, 232.
    for (int i = 0; i <= 20; ++i)
        pts.push_back({(100 + i * 10) * kInkUnitsPerPixel, (200 + (i % 5) * 8) * kInkUnitsPerPixel, 1.0f});
    // With a vertical scroll of 40, the top at 200 px on screen becomes 240 in board space, while
    // x is left unchanged.
    f.view.scroll = QPoint(0, 40);
    f.core.OnInkStroke(ink.CreateStroke(pts, InkDrawingAttributes{}));
    ASSERT_EQ(f.Entities().size(), 1u);
    const CEntity& pen = *f.Entities()[0];
    EXPECT_EQ(pen.m_nType, kEntityPen);
    EXPECT_GT(pen.Outline().PointCount(), 3);
    // Board space: the scroll position at capture moves the stroke down.
    EXPECT_NEAR(pen.m_rcBounds.left, 100, 2);
    EXPECT_NEAR(pen.m_rcBounds.top, 240, 2);
    EXPECT_NEAR(pen.m_rcBounds.right, 300, 2);
    // It was sent, and the other side rebuilds it from the outline.
    ASSERT_EQ(f.link.entities.size(), 1u);
    auto back = ReadBack(f.link.entities[0]);
    ASSERT_TRUE(back);
    EXPECT_NE(dynamic_cast<CEntityPen*>(back.get()), nullptr);
    ExpectSameBase(pen, *back);
    // Moving the stroke moves its outline with it.
    f.Entities()[0]->InkMove(10, 5, 0, 0, 0, 0);
    EXPECT_NEAR(f.Entities()[0]->m_rcBounds.left, 110, 2);
}

}  // namespace
}  // namespace slatix
