#include "Slatix/engine/core/core_undo.h"

#include <QtGlobal>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>

#include "Slatix/engine/core/core_input.h"
#include "Slatix/engine/core/electronic_pen_core.h"

namespace slatix {

// Undo works on page states. A step is made before every change the user makes;
// Ctrl+Z puts the newest back, Ctrl+R undoes that. Both stacks keep at most
// kMaxUndoSteps steps per page: the oldest undo step pushed out becomes the page's
// floor, which undo can reach once. Nothing here is sent.
//
// Only the live page is whole. Every step is a PageDelta telling its state relative
// to its neighbour nearer the live page (the newest undo and redo steps relative to
// the live page itself), so a step holds the frozen copies of what its change
// touched and nothing else. What changed comes from the page's journal: the steps
// next to the live page take it in at every boundary (fold). Undo and redo redraw
// the whole page anyway, so they rebuild whole states and tell the new neighbours
// by comparing them.
//
// With SLATIX_UNDO_CHECK=1 in the environment every step also keeps the whole page
// it stands for, and each boundary compares it with what the deltas rebuild; a
// change that reached the page without its journal hearing of it aborts the program
// naming the entity. The test runs of the engine, the board and the frame turn it on.

namespace {

using Snapshot = CEntityList::Snapshot;

Snapshot applyDelta(const Snapshot& from, const PageDelta& delta)
{
    if (delta.empty()) return from;
    std::unordered_map<std::uint32_t, const PageChange*> byId;
    byId.reserve(delta.size());
    std::vector<const PageChange*> placed;
    for (const PageChange& c : delta) {
        byId.emplace(c.id, &c);
        if (c.moved && c.image) placed.push_back(&c);
    }
    std::sort(placed.begin(), placed.end(),
              [](const PageChange* a, const PageChange* b) { return a->index < b->index; });
    Snapshot kept;
    kept.reserve(from.size());
    for (const auto& image : from) {
        auto it = byId.find(image->m_dwId);
        if (it == byId.end()) {
            kept.push_back(image);
        } else if (!it->second->moved && it->second->image) {
            kept.push_back(it->second->image);
        }
    }
    Snapshot out;
    out.reserve(kept.size() + placed.size());
    std::size_t k = 0;
    std::size_t p = 0;
    while (k < kept.size() || p < placed.size()) {
        if (p < placed.size() && (placed[p]->index <= int(out.size()) || k == kept.size())) {
            out.push_back(placed[p++]->image);
        } else {
            out.push_back(kept[k++]);
        }
    }
    return out;
}

// Positions (into `seq`) of a longest strictly increasing run of `seq`.
std::vector<std::size_t> longestRising(const std::vector<std::size_t>& seq)
{
    std::vector<std::size_t> tails;  // index into seq of the smallest tail of each length
    std::vector<std::size_t> parent(seq.size(), SIZE_MAX);
    for (std::size_t i = 0; i < seq.size(); ++i) {
        auto it = std::lower_bound(tails.begin(), tails.end(), seq[i],
                                   [&seq](std::size_t t, std::size_t v) { return seq[t] < v; });
        if (it != tails.begin()) parent[i] = *(it - 1);
        if (it == tails.end()) {
            tails.push_back(i);
        } else {
            *it = i;
        }
    }
    std::vector<std::size_t> run;
    for (std::size_t i = tails.empty() ? SIZE_MAX : tails.back(); i != SIZE_MAX; i = parent[i]) run.push_back(i);
    std::reverse(run.begin(), run.end());
    return run;
}

// The delta that rebuilds `to` from `from`.
PageDelta diffOf(const Snapshot& from, const Snapshot& to)
{
    std::unordered_map<std::uint32_t, std::size_t> place;
    place.reserve(to.size());
    for (std::size_t i = 0; i < to.size(); ++i) place.emplace(to[i]->m_dwId, i);
    PageDelta delta;
    std::vector<bool> inFrom(to.size(), false);
    std::vector<std::size_t> common;  // places in `to`, in the order of `from`
    for (const auto& image : from) {
        auto it = place.find(image->m_dwId);
        if (it == place.end()) {
            delta.push_back({image->m_dwId, nullptr, -1, true});
            continue;
        }
        inFrom[it->second] = true;
        common.push_back(it->second);
    }
    // The entities of a longest run in the same order stay; the others are placed.
    std::vector<bool> stays(to.size(), false);
    for (std::size_t i : longestRising(common)) stays[common[i]] = true;
    for (std::size_t i = 0; i < to.size(); ++i) {
        if (!inFrom[i] || !stays[i]) {
            delta.push_back({to[i]->m_dwId, to[i], int(i), true});
        }
    }
    for (const auto& image : from) {
        auto it = place.find(image->m_dwId);
        if (it == place.end() || !stays[it->second]) continue;
        if (to[it->second] != image) delta.push_back({image->m_dwId, to[it->second], -1, false});
    }
    return delta;
}

bool sameImage(const std::shared_ptr<const CEntity>& a, const std::shared_ptr<const CEntity>& b)
{
    return a == b || (a && b && a->SameState(*b));
}

bool sameContent(const Snapshot& a, const std::vector<std::unique_ptr<CEntity>>& b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i]->m_dwId != b[i]->m_dwId) return false;
    }
    return true;
}

}  // namespace

CoreUndo::CoreUndo(CElectronicPenCore& core)
    : m_core(core), m_checking(qEnvironmentVariableIntValue("SLATIX_UNDO_CHECK") != 0)
{
}

CEntityList::Snapshot CoreUndo::SnapshotOf(int pageId) const
{
    CEntityList::Snapshot copy;
    const PageRecord* page = m_core.Entities().GetPage(pageId);
    if (!page) return copy;
    copy.reserve(page->entities.size());
    for (const auto& e : page->entities) {
        // Half-drawn shapes are not part of the page yet.
        if (!e->m_bCreated) continue;
        if (auto image = e->Image()) copy.push_back(std::move(image));
    }
    return copy;
}

CoreUndo::Step CoreUndo::stepFrom(PageDelta delta, CEntityList::Snapshot whole) const
{
    Step step;
    step.delta = std::move(delta);
    if (m_checking) step.whole = std::move(whole);
    return step;
}

void CoreUndo::check(const CEntityList::Snapshot& rebuilt, const Step& step, const char* what) const
{
    if (!m_checking) return;
    const CEntityList::Snapshot& want = step.whole;
    for (std::size_t i = 0; i < std::max(rebuilt.size(), want.size()); ++i) {
        const CEntity* got = i < rebuilt.size() ? rebuilt[i].get() : nullptr;
        const CEntity* expected = i < want.size() ? want[i].get() : nullptr;
        if (got && expected && got->m_dwId == expected->m_dwId && sameImage(rebuilt[i], want[i])) continue;
        const CEntity* named = expected ? expected : got;
        std::fprintf(stderr,
                     "undo check (%s): entity %u (kind %d) at place %zu of %zu is not what the step stands for "
                     "(%s); a change reached the page without its journal\n",
                     what, unsigned(named->m_dwId), named->m_nType, i, want.size(),
                     !got                              ? "missing"
                     : !expected                       ? "extra"
                     : got->m_dwId != expected->m_dwId ? "order"
                                                       : "content");
        std::abort();
    }
}

void CoreUndo::checkNeighbours(int pageId, const PageHistory& h, bool redoGoes) const
{
    if (!m_checking) return;
    const CEntityList::Snapshot live = SnapshotOf(pageId);
    if (!h.undo.empty()) {
        check(applyDelta(live, h.undo.back().delta), h.undo.back(), "newest undo step");
    } else if (h.floor) {
        check(applyDelta(live, h.floor->delta), *h.floor, "oldest step");
    }
    if (!redoGoes && !h.redo.empty()) check(applyDelta(live, h.redo.back().delta), h.redo.back(), "newest redo step");
}

void CoreUndo::fold(PageRecord& page, int pageId, PageHistory& h, bool redoGoes)
{
    const PageDelta changes = page.journal->Seal();
    if (!changes.empty()) {
        std::optional<CEntityList::Snapshot> live;
        auto foldInto = [&](Step& step) {
            // A step made at the last boundary is that boundary's page: the journal's record.
            if (step.delta.empty()) {
                step.delta = changes;
                return;
            }
            if (!live) live = SnapshotOf(pageId);
            step.delta = diffOf(*live, applyDelta(applyDelta(*live, changes), step.delta));
        };
        if (!h.undo.empty()) {
            foldInto(h.undo.back());
        } else if (h.floor) {
            foldInto(*h.floor);
        }
        if (!redoGoes && !h.redo.empty()) foldInto(h.redo.back());
    }
    checkNeighbours(pageId, h, redoGoes);
}

void CoreUndo::pushUndo(PageHistory& h, Step step)
{
    h.undo.push_back(std::move(step));
    if (h.undo.size() > kMaxUndoSteps) {
        h.floor = std::move(h.undo.front());
        h.undo.pop_front();
    }
}

void CoreUndo::pushRedo(PageHistory& h, Step step)
{
    h.redo.push_back(std::move(step));
    if (h.redo.size() > kMaxUndoSteps) h.redo.pop_front();
}

void CoreUndo::Push()
{
    PageRecord* page = m_core.CurrentPage();
    if (!page) return;
    const int pageId = m_core.CurrentPageId();
    PageHistory& h = m_history[pageId];
    fold(*page, pageId, h, true);
    pushUndo(h, stepFrom({}, m_checking ? SnapshotOf(pageId) : CEntityList::Snapshot{}));
    h.redo.clear();
}

void CoreUndo::Mark()
{
    PageRecord* page = m_core.CurrentPage();
    if (!page) return;
    const int pageId = m_core.CurrentPageId();
    fold(*page, pageId, m_history[pageId], false);
    if (m_checking) m_markWhole = SnapshotOf(pageId);
}

void CoreUndo::RecordSinceMark()
{
    PageRecord* page = m_core.CurrentPage();
    if (!page) return;
    const int pageId = m_core.CurrentPageId();
    PageHistory& h = m_history[pageId];
    pushUndo(h, stepFrom(page->journal->Seal(), std::move(m_markWhole)));
    m_markWhole.clear();
    h.redo.clear();
    checkNeighbours(pageId, h, true);
}

void CoreUndo::PushOncePerDrag()
{
    if (m_dragSnapshotTaken) return;
    m_dragSnapshotTaken = true;
    Push();
}

void CoreUndo::RestorePage(const CEntityList::Snapshot& list) { restore(list, false); }

void CoreUndo::restore(const CEntityList::Snapshot& list, bool fromHistory)
{
    PageRecord* page = m_core.CurrentPage();
    if (!page) return;
    // Put back by undo or redo, the page is the state its steps are told against;
    // put back from elsewhere, it is a change like any other.
    if (!fromHistory) page->journal->Leaving(page->entities, [](const CEntity&) { return true; });
    m_core.setCurrentEntity(nullptr);
    m_core.input().SetPolygonInProgress(false);
    m_core.setMultiActive(false);
    m_core.tracker().m_rect = {};
    m_core.multiTracker().m_rect = {};
    // Entities that still are what the snapshot holds stay as they are; only the
    // others are copied back from their frozen copies.
    std::unordered_map<const CEntity*, std::unique_ptr<CEntity>> unchanged;
    for (auto& e : page->entities) {
        if (const CEntity* image = e->CurrentImage()) unchanged.emplace(image, std::move(e));
    }
    page->entities.clear();
    page->entities.reserve(list.size());
    for (const auto& image : list) {
        if (auto it = unchanged.find(image.get()); it != unchanged.end()) {
            it->second->m_bSelected = 0;
            page->idCeiling = std::max(page->idCeiling, image->m_dwId);
            page->entities.push_back(std::move(it->second));
            unchanged.erase(it);
            continue;
        }
        auto clone = image->Clone();
        if (!clone) continue;
        clone->m_dwId = image->m_dwId;
        if (clone->m_nType == kEntityImage && clone->m_bLocked) clone->m_bLocked = 1;
        clone->AdoptImage(image);
        page->idCeiling = std::max(page->idCeiling, clone->m_dwId);
        page->entities.push_back(std::move(clone));
    }
    unchanged.clear();
    if (fromHistory) {
        page->journal->Reset(page->entities);
    } else {
        for (const auto& e : page->entities) page->journal->Added(*e);
    }
    m_core.Redraw(true);
}

void CoreUndo::Undo()
{
    m_core.AbortUnfinished();
    PageRecord* page = m_core.CurrentPage();
    if (!page) return;
    const int pageId = m_core.CurrentPageId();
    PageHistory& h = m_history[pageId];
    fold(*page, pageId, h, false);
    const CEntityList::Snapshot live = SnapshotOf(pageId);
    if (!h.undo.empty()) {
        const Step step = std::move(h.undo.back());
        h.undo.pop_back();
        const CEntityList::Snapshot state = applyDelta(live, step.delta);
        check(state, step, "undo");
        pushRedo(h, stepFrom(diffOf(state, live), live));
        restore(state, true);
        return;
    }
    // Nothing recorded: back to the page's floor (the oldest step the limit kept, or
    // else the baseline: empty for a whiteboard page, the imported pictures for a
    // document page), once.
    CEntityList::Snapshot floor;
    if (h.floor) {
        floor = applyDelta(live, h.floor->delta);
        check(floor, *h.floor, "undo to the oldest step");
    } else {
        const auto& baselines = m_core.Entities().Baselines();
        if (auto it = baselines.find(pageId); it != baselines.end()) floor = it->second;
    }
    if (sameContent(floor, page->entities)) return;
    pushRedo(h, stepFrom(diffOf(floor, live), live));
    restore(floor, true);
    // The live page is the floor now.
    if (h.floor) *h.floor = stepFrom({}, floor);
}

void CoreUndo::Redo()
{
    m_core.AbortUnfinished();
    PageRecord* page = m_core.CurrentPage();
    if (!page) return;
    const int pageId = m_core.CurrentPageId();
    PageHistory& h = m_history[pageId];
    if (h.redo.empty()) return;
    fold(*page, pageId, h, false);
    const CEntityList::Snapshot live = SnapshotOf(pageId);
    const Step step = std::move(h.redo.back());
    h.redo.pop_back();
    const CEntityList::Snapshot state = applyDelta(live, step.delta);
    check(state, step, "redo");
    pushUndo(h, stepFrom(diffOf(state, live), live));
    restore(state, true);
}

std::size_t CoreUndo::HeldEntities(int pageId) const
{
    auto it = m_history.find(pageId);
    if (it == m_history.end()) return 0;
    std::size_t n = 0;
    auto count = [&n](const Step& step) {
        for (const PageChange& c : step.delta) n += c.image ? 1 : 0;
    };
    for (const Step& step : it->second.undo) count(step);
    for (const Step& step : it->second.redo) count(step);
    if (it->second.floor) count(*it->second.floor);
    return n;
}

std::size_t CoreUndo::UndoDepth(int pageId) const
{
    auto it = m_history.find(pageId);
    return it == m_history.end() ? 0 : it->second.undo.size();
}

std::size_t CoreUndo::RedoDepth(int pageId) const
{
    auto it = m_history.find(pageId);
    return it == m_history.end() ? 0 : it->second.redo.size();
}

}  // namespace slatix
