#include "Slatix/engine/core/core_undo.h"

#include <algorithm>
#include <unordered_map>

#include "Slatix/engine/core/core_input.h"
#include "Slatix/engine/core/electronic_pen_core.h"

namespace slatix {

// Undo works on page snapshots. A snapshot of the page is taken before every
// change the user makes; Ctrl+Z puts the newest back, Ctrl+R undoes that. Both
// stacks keep at most kMaxUndoSteps snapshots per page: the oldest undo snapshot
// becomes the page's baseline, the floor undo can reach. Nothing here is sent.
//
// A snapshot holds each entity's frozen copy (CEntity::Image), which the entity
// keeps until it changes: a step copies only what changed since the last one, and
// the rest is shared between steps, baselines and the live page.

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

void CoreUndo::pushUndo(int pageId, PageHistory& h, CEntityList::Snapshot state)
{
    h.undo.push_back(std::move(state));
    if (h.undo.size() > kMaxUndoSteps) {
        m_core.Entities().Baselines()[pageId] = std::move(h.undo.front());
        h.undo.pop_front();
    }
}

void CoreUndo::Push()
{
    if (!m_core.CurrentPage()) return;
    Record(SnapshotOf(m_core.CurrentPageId()));
}

void CoreUndo::Record(CEntityList::Snapshot before)
{
    const int pageId = m_core.CurrentPageId();
    PageHistory& h = m_history[pageId];
    pushUndo(pageId, h, std::move(before));
    h.redo.clear();
}

void CoreUndo::PushOncePerDrag()
{
    if (m_dragSnapshotTaken) return;
    m_dragSnapshotTaken = true;
    Push();
}

void CoreUndo::RestorePage(const CEntityList::Snapshot& list)
{
    PageRecord* page = m_core.CurrentPage();
    if (!page) return;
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
    m_core.Redraw(true);
}

namespace {
bool sameContent(const CEntityList::Snapshot& a, const std::vector<std::unique_ptr<CEntity>>& b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i]->m_dwId != b[i]->m_dwId) return false;
    }
    return true;
}
}  // namespace

void CoreUndo::Undo()
{
    m_core.AbortUnfinished();
    PageRecord* page = m_core.CurrentPage();
    if (!page) return;
    const int pageId = m_core.CurrentPageId();
    PageHistory& h = m_history[pageId];
    if (!h.undo.empty()) {
        h.redo.push_back(SnapshotOf(pageId));
        if (h.redo.size() > kMaxUndoSteps) h.redo.pop_front();
        CEntityList::Snapshot state = std::move(h.undo.back());
        h.undo.pop_back();
        RestorePage(state);
        return;
    }
    // Nothing recorded: back to the page's baseline (empty for a whiteboard page,
    // the imported pictures for a document page), once.
    static const CEntityList::Snapshot kEmpty;
    const auto& baselines = m_core.Entities().Baselines();
    auto it = baselines.find(pageId);
    const CEntityList::Snapshot& baseline = it == baselines.end() ? kEmpty : it->second;
    if (sameContent(baseline, page->entities)) return;
    h.redo.push_back(SnapshotOf(pageId));
    if (h.redo.size() > kMaxUndoSteps) h.redo.pop_front();
    RestorePage(baseline);
}

void CoreUndo::Redo()
{
    m_core.AbortUnfinished();
    if (!m_core.CurrentPage()) return;
    const int pageId = m_core.CurrentPageId();
    PageHistory& h = m_history[pageId];
    if (h.redo.empty()) return;
    pushUndo(pageId, h, SnapshotOf(pageId));
    CEntityList::Snapshot state = std::move(h.redo.back());
    h.redo.pop_back();
    RestorePage(state);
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
