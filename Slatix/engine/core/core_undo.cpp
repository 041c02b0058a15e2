#include "Slatix/engine/core/electronic_pen_core.h"

namespace slatix {

// Undo works on whole-page snapshots. A snapshot of the page is taken before every
// change the user makes; Ctrl+Z puts the newest back, Ctrl+R undoes that. Both
// stacks keep at most kMaxUndoSteps snapshots per page: the oldest undo snapshot
// becomes the page's baseline, the floor undo can reach. Nothing here is sent.

CEntityList::Snapshot CElectronicPenCore::snapshotOf(int pageId) const
{
    CEntityList::Snapshot copy;
    const PageRecord* page = m_EntityList.GetPage(pageId);
    if (!page) return copy;
    for (const auto& e : page->entities) {
        // Half-drawn shapes are not part of the page yet.
        if (!e->m_bCreated) continue;
        if (auto clone = e->Clone()) {
            clone->m_dwId = e->m_dwId;  // the same entity to other boards
            clone->m_bSelected = 0;
            copy.push_back(std::move(clone));
        }
    }
    return copy;
}

void CElectronicPenCore::PushUndoSnapshot()
{
    if (!CurrentPage()) return;
    PageHistory& h = m_History[m_nCurPageId];
    h.undo.push_back(snapshotOf(m_nCurPageId));
    if (h.undo.size() > kMaxUndoSteps) {
        m_EntityList.Baselines()[m_nCurPageId] = std::move(h.undo.front());
        h.undo.pop_front();
    }
    h.redo.clear();
}

void CElectronicPenCore::undoableOnce()
{
    if (m_bDragSnapshotTaken) return;
    m_bDragSnapshotTaken = true;
    PushUndoSnapshot();
}

void CElectronicPenCore::RestorePage(const CEntityList::Snapshot& list)
{
    PageRecord* page = CurrentPage();
    if (!page) return;
    m_pCurEntity = nullptr;
    m_bPolygonInProgress = false;
    m_bMultiActive = false;
    m_Tracker.m_rect = {};
    m_BigMultiTracker.m_rect = {};
    page->entities.clear();
    for (const auto& e : list) {
        auto clone = e->Clone();
        if (!clone) continue;
        clone->m_dwId = e->m_dwId;
        if (clone->m_nType == kEntityImage && clone->m_bLocked) clone->m_bLocked = 1;
        page->entities.push_back(std::move(clone));
    }
    Redraw(true);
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

void CElectronicPenCore::Undo()
{
    AbortUnfinished();
    PageRecord* page = CurrentPage();
    if (!page) return;
    PageHistory& h = m_History[m_nCurPageId];
    if (!h.undo.empty()) {
        h.redo.push_back(snapshotOf(m_nCurPageId));
        if (h.redo.size() > kMaxUndoSteps) h.redo.pop_front();
        CEntityList::Snapshot state = std::move(h.undo.back());
        h.undo.pop_back();
        RestorePage(state);
        return;
    }
    // Nothing recorded: back to the page's baseline (empty for a whiteboard page,
    // the imported pictures for a document page), once.
    static const CEntityList::Snapshot kEmpty;
    auto it = m_EntityList.Baselines().find(m_nCurPageId);
    const CEntityList::Snapshot& baseline = it == m_EntityList.Baselines().end() ? kEmpty : it->second;
    if (sameContent(baseline, page->entities)) return;
    h.redo.push_back(snapshotOf(m_nCurPageId));
    if (h.redo.size() > kMaxUndoSteps) h.redo.pop_front();
    RestorePage(baseline);
}

void CElectronicPenCore::Redo()
{
    AbortUnfinished();
    if (!CurrentPage()) return;
    PageHistory& h = m_History[m_nCurPageId];
    if (h.redo.empty()) return;
    h.undo.push_back(snapshotOf(m_nCurPageId));
    if (h.undo.size() > kMaxUndoSteps) {
        m_EntityList.Baselines()[m_nCurPageId] = std::move(h.undo.front());
        h.undo.pop_front();
    }
    CEntityList::Snapshot state = std::move(h.redo.back());
    h.redo.pop_back();
    RestorePage(state);
}

std::size_t CElectronicPenCore::UndoDepth(int pageId) const
{
    auto it = m_History.find(pageId);
    return it == m_History.end() ? 0 : it->second.undo.size();
}

std::size_t CElectronicPenCore::RedoDepth(int pageId) const
{
    auto it = m_History.find(pageId);
    return it == m_History.end() ? 0 : it->second.redo.size();
}

}  // namespace slatix
