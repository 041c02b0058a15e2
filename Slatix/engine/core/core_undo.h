#pragma once
// The engine's undo history: page snapshots that share unchanged entities, per page. Owned by the core;
// UI thread only.

#include <cstddef>
#include <deque>
#include <map>

#include "Slatix/engine/model/entity_list.h"

namespace slatix {

class CElectronicPenCore;

class CoreUndo
{
public:
    explicit CoreUndo(CElectronicPenCore& core) : m_core(core) {}
    CoreUndo(const CoreUndo&) = delete;
    CoreUndo& operator=(const CoreUndo&) = delete;

    // Frozen copies of the page's finished entities, unselected, with their ids.
    CEntityList::Snapshot SnapshotOf(int pageId) const;
    // A snapshot of the current page before a change the user makes.
    void Push();
    // Records a snapshot of the current page taken before a change that did happen.
    void Record(CEntityList::Snapshot before);
    // One drag is one undo step: the first step of a drag pushes, the others do not.
    void BeginDrag() { m_dragSnapshotTaken = false; }
    void PushOncePerDrag();
    void RestorePage(const CEntityList::Snapshot& list);
    void Undo();
    void Redo();
    std::size_t UndoDepth(int pageId) const;
    std::size_t RedoDepth(int pageId) const;
    // The page is gone: so is its history.
    void Forget(int pageId) { m_history.erase(pageId); }
    void Clear() { m_history.clear(); }

private:
    struct PageHistory
    {
        std::deque<CEntityList::Snapshot> undo;
        std::deque<CEntityList::Snapshot> redo;
    };
    void pushUndo(int pageId, PageHistory& h, CEntityList::Snapshot state);

    CElectronicPenCore& m_core;
    std::map<int, PageHistory> m_history;
    bool m_dragSnapshotTaken = false;
};

}  // namespace slatix
