#pragma once
// The engine's undo history, per page: each step holds only what a change touched,
// told relative to its neighbour nearer the live page. Owned by the core; UI thread only.

#include <cstddef>
#include <deque>
#include <map>
#include <optional>

#include "Slatix/engine/model/entity_list.h"
#include "Slatix/engine/model/page_journal.h"

namespace slatix {

class CElectronicPenCore;

class CoreUndo
{
public:
    explicit CoreUndo(CElectronicPenCore& core);
    CoreUndo(const CoreUndo&) = delete;
    CoreUndo& operator=(const CoreUndo&) = delete;

    // Frozen copies of the page's finished entities, unselected, with their ids.
    CEntityList::Snapshot SnapshotOf(int pageId) const;
    // A step before a change the user makes to the current page.
    void Push();
    // A change that may do nothing: Mark before it, and RecordSinceMark once it did
    // change the page makes it one step.
    void Mark();
    void RecordSinceMark();
    // One drag is one undo step: the first step of a drag pushes, the others do not.
    void BeginDrag() { m_dragSnapshotTaken = false; }
    void PushOncePerDrag();
    void RestorePage(const CEntityList::Snapshot& list);
    void Undo();
    void Redo();
    std::size_t UndoDepth(int pageId) const;
    std::size_t RedoDepth(int pageId) const;
    // Entities the page's steps hold a copy of (undo, redo and the baseline they
    // reach): what the history costs in memory.
    std::size_t HeldEntities(int pageId) const;
    // The page is gone: so is its history.
    void Forget(int pageId) { m_history.erase(pageId); }
    void Clear() { m_history.clear(); }

private:
    struct Step
    {
        PageDelta delta;
        // With checking on, the whole page the step stands for, compared with what
        // the delta rebuilds.
        CEntityList::Snapshot whole;
    };
    struct PageHistory
    {
        std::deque<Step> undo;
        std::deque<Step> redo;
        // The oldest step the limit pushed out: where undo stops.
        std::optional<Step> floor;
    };
    // Takes the page's journal into the steps next to the live page.
    void restore(const CEntityList::Snapshot& list, bool fromHistory);
    void fold(PageRecord& page, int pageId, PageHistory& h, bool redoGoes);
    void pushUndo(PageHistory& h, Step step);
    void pushRedo(PageHistory& h, Step step);
    Step stepFrom(PageDelta delta, CEntityList::Snapshot whole) const;
    void check(const CEntityList::Snapshot& rebuilt, const Step& step, const char* what) const;
    void checkNeighbours(int pageId, const PageHistory& h, bool redoGoes) const;

    CElectronicPenCore& m_core;
    std::map<int, PageHistory> m_history;
    bool m_dragSnapshotTaken = false;
    bool m_checking = false;
    CEntityList::Snapshot m_markWhole;
};

}  // namespace slatix
