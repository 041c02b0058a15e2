#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <functional>

#include "Slatix/engine/model/image_entity.h"
#include "Slatix/engine/model/shape_entities.h"
#include "Slatix/engine/model/text_entity.h"
#include "tests/Slatix/engine/engine_fixture.h"

namespace slatix {
namespace {

using testing::EngineFixture;

std::vector<std::uint32_t> Ids(EngineFixture& f)
{
    std::vector<std::uint32_t> ids;
    for (const auto& e : f.Entities()) ids.push_back(e->m_dwId);
    return ids;
}

TEST(Undo, StepsBackNewestFirstAndRedoes)
{
    EngineFixture f;
    f.core.OnToolCommand(ID_QUADRILATERAL);
    f.Drag({10, 10}, {60, 60});
    f.Drag({100, 10}, {160, 60});
    f.Drag({200, 10}, {260, 60});
    const std::vector<std::uint32_t> all = Ids(f);
    ASSERT_EQ(all.size(), 3u);
    f.link.sent.clear();
    f.core.Undo();
    EXPECT_EQ(Ids(f), std::vector<std::uint32_t>(all.begin(), all.begin() + 2));
    f.core.Undo();
    f.core.Undo();
    EXPECT_TRUE(f.Entities().empty());
    f.core.Undo();  // at the baseline: nothing changes
    EXPECT_TRUE(f.Entities().empty());
    f.core.Redo();
    f.core.Redo();
    f.core.Redo();
    EXPECT_EQ(Ids(f), all);
    f.core.Redo();  // nothing left to redo: the page stays as it is
    EXPECT_EQ(Ids(f), all);
    EXPECT_TRUE(f.link.sent.empty());  // undo and redo stay on this board
    // The board shows the restored page.
    EXPECT_EQ(f.core.BoardImage().pixel(230, 10), qRgb(255, 0, 0));
}

TEST(Undo, EditsAreStepsAndANewChangeDropsRedo)
{
    EngineFixture f;
    f.core.OnToolCommand(ID_QUADRILATERAL);
    f.Drag({100, 100}, {200, 200});
    f.core.OnToolCommand(ID_PICK);
    f.Drag({150, 150}, {190, 170});  // one move of the whole drag is one step
    EXPECT_EQ(f.Entities()[0]->m_rcBounds, (RECT{140, 120, 240, 220}));
    f.core.Undo();
    EXPECT_EQ(f.Entities()[0]->m_rcBounds, (RECT{100, 100, 200, 200}));
    EXPECT_EQ(f.core.RedoDepth(1), 1u);
    f.core.OnToolCommand(ID_LINE);
    f.Drag({300, 300}, {400, 400});
    EXPECT_EQ(f.core.RedoDepth(1), 0u);
    f.core.Redo();
    EXPECT_EQ(f.Entities().size(), 2u);
}

TEST(Undo, KeepsTheNewestElevenSteps)
{
    EngineFixture f;
    f.core.OnToolCommand(ID_LINE);
    for (int i = 0; i < 15; ++i) f.Drag({10, 10 + i * 20}, {100, 10 + i * 20});
    EXPECT_EQ(f.core.UndoDepth(1), kMaxUndoSteps);
    for (int i = 0; i < 20; ++i) f.core.Undo();
    // The oldest steps went into the baseline: the eleven kept steps lead back to
    // four lines, and the baseline (the state before the oldest kept step) is the floor.
    EXPECT_EQ(f.Entities().size(), 3u);
    EXPECT_EQ(f.core.RedoDepth(1), kMaxUndoSteps);
}

TEST(Undo, DocumentPageKeepsItsPictures)
{
    EngineFixture f;
    QTemporaryDir dir;
    QImage img(80, 60, QImage::Format_RGB32);
    img.fill(Qt::darkGreen);
    img.save(dir.filePath("page1.png"));
    f.core.NewPage(0, u"doc", kPageDocument, false, false);
    f.core.SetDocumentImport(true);
    CEntityImage* picture = f.core.AddImage(0, dir.filePath("page1.png"), true, false, false, true);
    f.core.SetDocumentImport(false);
    ASSERT_NE(picture, nullptr);
    // The import leaves its pictures as the page's baseline.
    CEntityList::Snapshot baseline;
    f.core.Entities().CopyPage(f.core.CurrentPageId(), baseline);
    f.core.Entities().Baselines()[f.core.CurrentPageId()] = std::move(baseline);
    const std::uint32_t pictureId = picture->m_dwId;

    f.core.OnToolCommand(ID_LINE);
    f.Drag({10, 10}, {100, 100});
    f.core.OnToolCommand(ID_QUADRILATERAL);
    f.Drag({200, 200}, {300, 300});
    f.core.Undo();
    f.core.Undo();
    ASSERT_EQ(f.Entities().size(), 1u);
    EXPECT_EQ(f.Entities()[0]->m_dwId, pictureId);
    EXPECT_EQ(f.Entities()[0]->m_bLocked, 1);
    f.core.Undo();
    EXPECT_EQ(f.Entities().size(), 1u);
}

// A change copies only what it touched: after filling one of three shapes the step
// shares the other two with the step before, undo keeps their live objects and
// puts the filled one back unfilled, and redo fills it again.
TEST(Undo, AStepCopiesOnlyWhatTheChangeTouched)
{
    EngineFixture f;
    f.core.OnToolCommand(ID_QUADRILATERAL);
    f.Drag({10, 10}, {60, 60});
    f.Drag({100, 10}, {160, 60});
    f.Drag({200, 10}, {260, 60});
    std::vector<const CEntity*> live;
    std::vector<const CEntity*> frozen;
    for (const auto& e : f.Entities()) {
        live.push_back(e.get());
        frozen.push_back(e->Image().get());
    }
    f.core.MutableAttributes().SetColor(kAttrFillColor, RGB(0, 255, 0));
    f.core.FillAt(130, 30);
    ASSERT_EQ(f.core.BoardImage().pixel(130, 30), qRgb(0, 255, 0));
    EXPECT_EQ(f.Entities()[0]->Image().get(), frozen[0]);
    EXPECT_NE(f.Entities()[1]->Image().get(), frozen[1]);
    EXPECT_EQ(f.Entities()[2]->Image().get(), frozen[2]);

    f.core.Undo();
    ASSERT_EQ(f.Entities().size(), 3u);
    EXPECT_EQ(f.Entities()[0].get(), live[0]) << "untouched entities stay the same objects";
    EXPECT_EQ(f.Entities()[2].get(), live[2]);
    EXPECT_EQ(f.Entities()[1]->m_bFill, 0);
    EXPECT_EQ(f.core.BoardImage().pixel(130, 30), qRgb(255, 255, 255));
    f.core.Redo();
    EXPECT_EQ(f.Entities()[1]->m_bFill, 1);
    EXPECT_EQ(f.core.BoardImage().pixel(130, 30), qRgb(0, 255, 0));
    // Undo again after the redo: the restored copies are shared, not stale.
    f.core.Undo();
    EXPECT_EQ(f.core.BoardImage().pixel(130, 30), qRgb(255, 255, 255));
}

// An undo step reuses an entity's frozen copy until the entity says it changed:
// every way of changing a finished entity must make the next step copy it again,
// or undo would put back a state the entity never had.
TEST(Undo, EveryChangeToAnEntityIsCopiedByTheNextStep)
{
    QTemporaryDir dir;
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::darkRed);
    ASSERT_TRUE(picture.save(dir.filePath("p.png")));
    struct Case
    {
        const char* name;
        std::function<CEntity*(EngineFixture&)> make;
        std::function<void(EngineFixture&, CEntity&)> change;
    };
    const auto rectangle = [](EngineFixture& f) -> CEntity* {
        f.core.OnToolCommand(ID_QUADRILATERAL);
        f.Drag({40, 40}, {140, 120});
        return f.Entities().back().get();
    };
    const auto text = [](EngineFixture& f) -> CEntity* { return f.core.AddText(0, u"Undo", false, 50, 300); };
    const auto image = [&](EngineFixture& f) -> CEntity* {
        return f.core.AddImage(0, dir.filePath("p.png"), true, false, false, false);
    };
    const std::vector<Case> cases = {
        {"move", rectangle, [](EngineFixture&, CEntity& e) { e.Move(7, -3); }},
        {"rotate", rectangle, [](EngineFixture&, CEntity& e) { e.Rotate(25); }},
        {"fill colour", rectangle, [](EngineFixture&, CEntity& e) { e.SetFillColor(RGB(9, 99, 199)); }},
        {"zoom", rectangle, [](EngineFixture&, CEntity& e) { e.ApplyScale(150); }},
        {"area eraser", rectangle,
         [](EngineFixture&, CEntity& e) {
             e.EraseRect({30, 60, 200, 80});
         }},
        {"free eraser", rectangle,
         [](EngineFixture&, CEntity& e) {
             e.EraseStroke({{40, 40}, {90, 90}, {140, 120}}, 12);
         }},
        {"fill tool", rectangle,
         [](EngineFixture& f, CEntity&) {
             f.core.MutableAttributes().SetColor(kAttrFillColor, RGB(0, 200, 0));
             f.core.FillAt(90, 80);
         }},
        {"read again", rectangle,
         [](EngineFixture&, CEntity& e) {
             CRectangle other;
             other.m_nWidth = 11;
             other.m_crPen = RGB(1, 2, 3);
             other.SetOutline(e.Outline());
             other.m_dwId = e.m_dwId;
             e.CopyFrom(other);
         }},
        {"text", text, [](EngineFixture&, CEntity& e) { static_cast<CText&>(e).SetText(u"Undone"); }},
        {"pictures locked", image,
         [](EngineFixture& f, CEntity&) { f.core.Entities().SetPicturesLocked(f.core.CurrentPageId(), true); }},
    };
    for (const Case& c : cases) {
        EngineFixture f;
        CEntity* e = c.make(f);
        ASSERT_NE(e, nullptr) << c.name;
        const std::shared_ptr<const CEntity> before = e->Image();
        c.change(f, *e);
        const std::shared_ptr<const CEntity> after = e->Image();
        ASSERT_NE(after, nullptr) << c.name;
        EXPECT_NE(after.get(), before.get()) << c.name;
        // The copy holds what the entity holds now, byte for byte as a file would.
        EXPECT_EQ(after->Clone()->SerializeToBytes(false), e->SerializeToBytes(false)) << c.name;
    }
}

// The page as files carry it, with ids and order: what undo and redo must give back.
using PageState = std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>>;
PageState StateOf(EngineFixture& f)
{
    PageState state;
    for (const auto& e : f.Entities()) state.emplace_back(e->m_dwId, e->SerializeToBytes(false));
    return state;
}

// A page of `count` shapes in a grid of 20 columns, 45 × 60 apart, drawn through the tools.
void CrowdPage(EngineFixture& f, int count)
{
    const int tools[] = {ID_QUADRILATERAL, ID_CIRCLE, ID_LINE};
    for (int i = 0; i < count; ++i) {
        f.core.OnToolCommand(tools[i % 3]);
        const int x = 10 + (i % 20) * 45;
        const int y = 10 + (i / 20) * 60;
        f.Drag({x, y}, {x + 35, y + 45}, 2);
    }
}

QPoint CellCentre(int i) { return {10 + (i % 20) * 45 + 17, 10 + (i / 20) * 60 + 22}; }

// Undo steps hold only what a change touched, so every kind of change must reach
// them: each page undo and redo give back is compared with the page as it was
// after each change, for a mix of changes to a crowded page, and again after a
// change made between undos.
TEST(Undo, MixedChangesOnACrowdedPageComeBackExactly)
{
    EngineFixture f;
    CrowdPage(f, 120);
    const int pageId = f.core.CurrentPageId();
    auto pick = [](EngineFixture& f, int cell) {
        f.core.OnToolCommand(ID_PICK);
        f.Click(CellCentre(cell));
    };
    struct Action
    {
        const char* name;
        bool ownStep;  // a peer's change is no step: it joins the page the next step starts from
        std::function<void(EngineFixture&)> run;
    };
    const std::vector<Action> actions = {
        {"draw", true,
         [](EngineFixture& f) {
             f.core.OnToolCommand(ID_LINE);
             f.Drag({15, 700}, {300, 720});
         }},
        {"move", true,
         [](EngineFixture& f) {
             f.core.OnToolCommand(ID_PICK);
             f.Drag(CellCentre(3), CellCentre(3) + QPoint(30, 20));
         }},
        {"fill", true,
         [](EngineFixture& f) {
             f.core.MutableAttributes().SetColor(kAttrFillColor, RGB(0, 200, 0));
             f.core.FillAt(CellCentre(20).x(), CellCentre(20).y());
         }},
        {"to the top", true,
         [&](EngineFixture& f) {
             pick(f, 5);
             f.core.OnEditCommand(ID_LAYER_TOP, {});
         }},
        {"peer sends one to the bottom", false,
         [&](EngineFixture& f) { f.core.LayerOperation(1, pageId, f.Entities()[60]->m_dwId, false); }},
        {"to the bottom", true,
         [&](EngineFixture& f) {
             pick(f, 41);
             f.core.OnEditCommand(ID_LAYER_BOTTOM, {});
         }},
        {"rotate", true,
         [&](EngineFixture& f) {
             pick(f, 23);
             f.core.OnEditCommand(ID_ROTATE_CW90, {});
         }},
        {"area eraser", true,
         [](EngineFixture& f) {
             f.core.OnToolCommand(ID_ERASE_AREA);
             f.Drag({0, 75}, {500, 110});
         }},
        {"free eraser", true,
         [](EngineFixture& f) {
             f.core.OnToolCommand(ID_ERASE_FREE);
             f.Drag({200, 0}, {220, 400}, 12);
         }},
        {"cut", true,
         [&](EngineFixture& f) {
             pick(f, 66);
             f.core.Cut(true);
         }},
        {"paste", true,
         [&](EngineFixture& f) {
             f.core.Paste({600, 650}, pageId, true);
         }},
    };
    ASSERT_LE(std::count_if(actions.begin(), actions.end(), [](const Action& a) { return a.ownStep; }), kMaxUndoSteps);
    std::vector<PageState> states = {StateOf(f)};
    std::vector<const char*> names = {"crowded page"};
    for (const Action& a : actions) {
        a.run(f);
        ASSERT_NE(StateOf(f), states.back()) << a.name << " changed nothing";
        if (!a.ownStep) {
            states.pop_back();
            names.pop_back();
        }
        states.push_back(StateOf(f));
        names.push_back(a.name);
    }
    const std::size_t steps = states.size() - 1;
    for (std::size_t i = steps; i > 0; --i) {
        f.core.Undo();
        EXPECT_EQ(StateOf(f), states[i - 1]) << "undo of " << names[i];
    }
    for (std::size_t i = 1; i <= steps; ++i) {
        f.core.Redo();
        EXPECT_EQ(StateOf(f), states[i]) << "redo of " << names[i];
    }
    // A change after some undos drops their redo and is itself one step.
    for (int i = 0; i < 3; ++i) f.core.Undo();
    ASSERT_EQ(StateOf(f), states[steps - 3]);
    f.core.LayerOperation(0, pageId, f.Entities()[2]->m_dwId, false);  // a peer's change first
    const PageState peerChanged = StateOf(f);
    pick(f, 100);
    f.core.Nudge(0, 9);
    const PageState nudged = StateOf(f);
    f.core.Undo();
    EXPECT_EQ(StateOf(f), peerChanged);
    f.core.Undo();
    EXPECT_EQ(StateOf(f), states[steps - 4]) << "the peer's change goes with the step it came after";
    f.core.Redo();
    f.core.Redo();
    EXPECT_EQ(StateOf(f), nudged);
    f.core.Redo();
    EXPECT_EQ(StateOf(f), nudged);
}

// What the history keeps grows with the changes made, not with the page: the same
// changes on a page ten times larger keep as many entity copies.
TEST(Undo, HistoryHoldsWhatChangedWhateverThePageHolds)
{
    std::vector<std::size_t> held;
    for (int count : {20, 200}) {
        EngineFixture f;
        CrowdPage(f, count);
        f.core.OnToolCommand(ID_PICK);
        for (int i = 0; i < 15; ++i) {
            f.Click(CellCentre(i % 3));
            f.core.Nudge(1, 0);
        }
        for (int i = 0; i < 4; ++i) f.core.Undo();
        held.push_back(f.core.UndoHeldEntities(f.core.CurrentPageId()));
        EXPECT_EQ(f.core.UndoDepth(f.core.CurrentPageId()), kMaxUndoSteps - 4) << count;
    }
    EXPECT_EQ(held[0], held[1]);
    // One moved shape per kept step: the undo and redo steps and the floor.
    EXPECT_LE(held[1], kMaxUndoSteps + 1);
}

}  // namespace
}  // namespace slatix
