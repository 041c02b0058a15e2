#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "Slatix/engine/model/image_entity.h"
#include "platform/win/messages.h"
#include "tests/Slatix/engine/engine_fixture.h"

namespace slatix {
namespace {

using testing::EngineFixture;
using testing::EraseSent;
using testing::LayerSent;
using testing::LinkOperation;
using testing::OperatorDragSent;

constexpr int kCopy = 32831, kCut = 32832, kDelete = 32833, kUp = 32834, kDown = 32835, kTop = 32836, kBottom = 32837,
              kCw90 = 32862;

struct EditFixture : EngineFixture
{
    EditFixture()
    {
        core.OnToolCommand(ID_QUADRILATERAL);
        Drag({100, 100}, {300, 200});
        Drag({400, 400}, {500, 450});
        core.OnToolCommand(ID_PICK);
        link.sent.clear();
        link.entities.clear();
    }
    CEntity& At(std::size_t i) { return *Entities()[i]; }

    // A locked picture at the bottom of the page, as a document page background.
    CEntity& AddLockedPicture()
    {
        QImage img(60, 40, QImage::Format_RGB32);
        img.fill(Qt::blue);
        const QString path = dir.filePath("pic.png");
        img.save(path);
        CEntityImage* image = core.AddImage(0, path, true, false, false, true);
        EXPECT_NE(image, nullptr);
        core.Entities().MoveToIndex(core.CurrentPageId(), image->m_dwId, 0);
        image->m_bLocked = 1;
        return *image;
    }
    QTemporaryDir dir;
};

TEST(Selection, CtrlClickTogglesAndRubberBandSkipsLockedPictures)
{
    EditFixture f;
    SetKeyStateForTesting(VK_CONTROL, true);
    f.Click({150, 150});
    EXPECT_EQ(f.At(0).m_bSelected, 1);
    f.Click({150, 150});
    EXPECT_EQ(f.At(0).m_bSelected, 0);
    ClearKeyStateForTesting();

    CEntity& picture = f.AddLockedPicture();
    f.Drag({0, 0}, {350, 250});
    EXPECT_TRUE(f.core.HasMultiSelection());
    EXPECT_EQ(picture.m_bSelected, 0);
    EXPECT_EQ(f.core.Entities().FindEntity(-1, f.At(1).m_dwId)->m_bSelected, 1);
    // Moving the selection moves only what is selected; a click outside ends it.
    const RECT before = f.At(2).m_rcBounds;
    f.Drag({200, 150}, {210, 170});
    EXPECT_EQ(f.At(1).m_rcBounds, (RECT{110, 120, 310, 220}));
    EXPECT_EQ(f.At(2).m_rcBounds, before);
    f.Click({900, 900});
    EXPECT_FALSE(f.core.HasMultiSelection());
    EXPECT_TRUE(f.link.sent.empty());
}

TEST(Selection, ResizeByEachHandle)
{
    struct Case
    {
        int handle;
        POINT delta;
        bool keepsAspect;
    };
    const Case cases[] = {
        {CTracker::kHitTopLeft, {-40, -10}, true},   {CTracker::kHitTopRight, {30, -20}, true},
        {CTracker::kHitBottomRight, {50, 10}, true}, {CTracker::kHitBottomLeft, {-10, 40}, true},
        {CTracker::kHitTop, {0, -30}, false},        {CTracker::kHitRight, {40, 0}, false},
        {CTracker::kHitBottom, {0, 25}, false},      {CTracker::kHitLeft, {-35, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handle);
        EditFixture f;
        CEntity& rect = f.At(0);
        const RECT b = rect.m_rcBounds;  // 100,100,300,200
        f.core.HandleDragStep(rect, c.handle, {0, 0}, c.delta);
        const RECT n = rect.m_rcBounds;
        // The side opposite the handle stays put; the handle's sides move outwards.
        const bool left = c.handle == 0 || c.handle == 3 || c.handle == 7;
        const bool right = c.handle == 1 || c.handle == 2 || c.handle == 5;
        const bool top = c.handle == 0 || c.handle == 1 || c.handle == 4;
        const bool bottom = c.handle == 2 || c.handle == 3 || c.handle == 6;
        if (left) {
            EXPECT_LT(n.left, b.left);
            EXPECT_EQ(n.right, b.right);
        }
        if (right) {
            EXPECT_GT(n.right, b.right);
            EXPECT_EQ(n.left, b.left);
        }
        if (top) {
            EXPECT_LT(n.top, b.top);
            EXPECT_EQ(n.bottom, b.bottom);
        }
        if (bottom) {
            EXPECT_GT(n.bottom, b.bottom);
            EXPECT_EQ(n.top, b.top);
        }
        if (!left && !right) {
            EXPECT_EQ(n.left, b.left);
            EXPECT_EQ(n.right, b.right);
        }
        if (!top && !bottom) {
            EXPECT_EQ(n.top, b.top);
            EXPECT_EQ(n.bottom, b.bottom);
        }
        if (c.keepsAspect) {
            EXPECT_NEAR(double(n.width()) / n.height(), 2.0, 0.05);
        }
    }
}

TEST(Selection, DragAHandleWithTheMouse)
{
    EditFixture f;
    f.Click({200, 150});  // select: tracker round the hit bounds 99,99,301,201
    ASSERT_EQ(f.core.CurrentEntity(), &f.At(0));
    const RECT h = f.core.Tracker().HandleRect(CTracker::kHitBottomRight);
    const QPoint grab((h.left + h.right) / 2, (h.top + h.bottom) / 2);
    f.Drag(grab, grab + QPoint(100, 50));
    EXPECT_EQ(f.At(0).m_rcBounds.left, 100);
    EXPECT_EQ(f.At(0).m_rcBounds.top, 100);
    EXPECT_NEAR(f.At(0).m_rcBounds.right, 400, 4);
    EXPECT_NEAR(f.At(0).m_rcBounds.bottom, 250, 4);
    EXPECT_TRUE(f.link.sent.empty());  // local resizes are not sent
}

TEST(Selection, RotateModeShearAndFixedRotations)
{
    EditFixture f;
    CEntity& rect = f.At(0);
    // Right edge dragged down by 50: stretched by 20, then sheared by 50 / old width.
    f.core.RotateDrag(rect, CTracker::kHitRight, {301, 150}, {321, 200}, true);
    const auto& pts = rect.Outline().Points();
    ASSERT_EQ(pts.size(), 4u);
    EXPECT_NEAR(pts[0].y, 100, 0.5);  // the left edge stays
    EXPECT_NEAR(pts[1].x - pts[0].x, 200 * 222.0 / 202, 0.5);
    EXPECT_NEAR(pts[1].y - pts[0].y, (pts[1].x - pts[0].x) * 50.0 / 202, 0.5);
    ASSERT_EQ(f.link.commands.size(), 1u);
    EXPECT_EQ(f.link.commands[0], OperatorDragSent(kOperatorRotateDrag, rect.m_dwId, 1, {301, 150}, {321, 200}, 5));

    EditFixture g;
    g.Click({450, 425});
    const RECT before = g.At(1).m_rcBounds;
    for (int i = 0; i < 4; ++i) g.core.OnEditCommand(kCw90, {});
    EXPECT_EQ(g.At(1).m_nAngle, 360);
    EXPECT_NEAR(g.At(1).m_rcBounds.left, before.left, 1);
    EXPECT_NEAR(g.At(1).m_rcBounds.bottom, before.bottom, 1);
    EXPECT_EQ(g.link.commands.size(), 4u);
}

TEST(Selection, ZOrderClipboardAndNudge)
{
    EditFixture f;
    CEntity& picture = f.AddLockedPicture();
    const std::uint32_t upper = f.At(2).m_dwId;
    f.Click({450, 425});
    f.core.OnEditCommand(kBottom, {});  // stays above the locked picture
    EXPECT_EQ(f.core.Entities().IndexOf(1, upper), 1);
    f.core.OnEditCommand(kUp, {});
    EXPECT_EQ(f.core.Entities().IndexOf(1, upper), 2);
    f.core.OnEditCommand(kDown, {});
    EXPECT_EQ(f.core.Entities().IndexOf(1, upper), 1);
    f.core.OnEditCommand(kTop, {});
    EXPECT_EQ(f.core.Entities().IndexOf(1, upper), 2);
    EXPECT_EQ(f.core.Entities().IndexOf(1, picture.m_dwId), 0);
    ASSERT_EQ(f.link.commands.size(), 4u);
    EXPECT_EQ(f.link.commands[0], LayerSent(kLayerBottom, 1, upper));

    // Nudge moves the selected entity one pixel and sends nothing.
    f.link.commands.clear();
    f.core.Nudge(1, 0);
    f.core.Nudge(0, -1);
    EXPECT_EQ(f.core.Entities().FindEntity(1, upper)->m_rcBounds, (RECT{401, 399, 501, 449}));

    // Copy, scroll, paste: the copy lands centred under the cursor with a new id.
    f.core.OnEditCommand(kCopy, {});
    f.view.scroll = QPoint(0, 300);
    f.core.OnEditCommand(ID_PASTE, QPoint(100, 100));
    const CEntity& pasted = *f.core.CurrentPage()->entities.back();
    const std::uint32_t pastedId = pasted.m_dwId;  // the cut below destroys the entity
    EXPECT_NE(pastedId, upper);
    EXPECT_EQ((pasted.m_rcHit.left + pasted.m_rcHit.right) / 2, 100);
    EXPECT_EQ((pasted.m_rcHit.top + pasted.m_rcHit.bottom) / 2, 400);
    EXPECT_EQ(f.link.entities.size(), 1u);

    // Cut removes and tells the room; delete removes silently.
    f.core.OnEditCommand(kCut, {});
    EXPECT_EQ(f.core.Entities().FindEntity(1, pastedId), nullptr);
    ASSERT_EQ(f.link.commands.size(), 1u);
    EXPECT_EQ(f.link.commands[0], LayerSent(kLayerDelete, 1, pastedId));
    f.view.scroll = QPoint();
    f.Click({200, 150});
    ASSERT_NE(f.core.CurrentEntity(), nullptr);
    EXPECT_EQ(f.core.CurrentEntity()->m_rcBounds, (RECT{100, 100, 300, 200}));
    f.core.OnEditCommand(kDelete, {});
    EXPECT_EQ(f.Entities().size(), 2u);
    EXPECT_EQ(f.link.commands.size(), 1u);

    // Paste with an empty clipboard does nothing.
    EditFixture g;
    g.core.OnEditCommand(ID_PASTE, QPoint(10, 10));
    EXPECT_EQ(g.Entities().size(), 2u);
}

TEST(Erase, FreeEraseChangesOnlyWhatItTouchesAndSendsOnce)
{
    EditFixture f;
    CEntity& picture = f.AddLockedPicture();
    f.core.OnToolCommand(ID_ERASE_FREE);
    // Far from everything: nothing changes, nothing is sent.
    f.Drag({800, 900}, {900, 1000}, 7);
    for (const auto& e : f.Entities()) EXPECT_TRUE(e->ErasedRegion().IsEmpty());
    EXPECT_TRUE(f.link.commands.empty());
    // Across the first rectangle and the locked picture.
    f.Drag({20, 20}, {200, 160}, 41);
    EXPECT_FALSE(f.At(1).ErasedRegion().IsEmpty());
    EXPECT_TRUE(picture.ErasedRegion().IsEmpty());
    EXPECT_TRUE(f.At(2).ErasedRegion().IsEmpty());
    ASSERT_EQ(f.link.commands.size(), 1u);
    const LinkOperation& erase = f.link.commands[0];
    EXPECT_EQ(erase.kind, LinkOperation::kErase);
    // Kind 0 on page 1, with the eraser's record: its width and the points it passed.
    EXPECT_EQ(erase.operation, 0);
    EXPECT_EQ(erase.pageId, 1);
    EXPECT_EQ(erase.width, 20);
    EXPECT_FALSE(erase.points.empty());
    // Same area again: nothing new is erased, nothing is sent.
    f.Drag({20, 20}, {200, 160}, 41);
    EXPECT_EQ(f.link.commands.size(), 1u);
    // The erased area stays white on the page.
    // Where the stroke crossed the rectangle's top edge the pen is gone; elsewhere it stays.
    const QImage page = f.core.RenderPage(1);
    EXPECT_EQ(page.pixel(123, 100), qRgb(255, 255, 255));
    EXPECT_EQ(page.pixel(250, 100), qRgb(255, 0, 0));
}

TEST(Erase, AreaEraseOnceAndReceivedErasesApplyTheSame)
{
    EditFixture f;
    f.core.OnToolCommand(ID_ERASE_AREA);
    f.Drag({150, 50}, {250, 150}, 3);
    EXPECT_FALSE(f.At(0).ErasedRegion().IsEmpty());
    ASSERT_EQ(f.link.commands.size(), 1u);
    EXPECT_EQ(f.link.commands[0], EraseSent(1, 1, {150, 50}, {250, 150}, 20, {}));
    f.Drag({150, 50}, {250, 150}, 3);
    EXPECT_EQ(f.link.commands.size(), 1u);
    // Another board applying the same erase gets the same erased region.
    EditFixture other;
    other.core.ApplyErase(1, 1, {150, 50}, {250, 150}, {}, 20, false);
    EXPECT_EQ(other.At(0).ErasedRegion().GetData(), f.At(0).ErasedRegion().GetData());
    EXPECT_TRUE(other.link.commands.empty());
}

}  // namespace
}  // namespace slatix
