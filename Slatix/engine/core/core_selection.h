#pragma once
// The engine's selection: the current entity and its tracker, the multiple
// selection, the clipboard, and what the user does to them (handle drags,
// rotation, layers, cut, copy, paste, delete, nudge, locking). Owned by the
// core; UI thread only.

#include <QPoint>
#include <cstdint>
#include <memory>

#include "Slatix/engine/model/tracker.h"
#include "lib/core/wintypes.h"

namespace slatix {

class CElectronicPenCore;
class CEntity;

class CoreSelection
{
public:
    explicit CoreSelection(CElectronicPenCore& core);
    ~CoreSelection();
    CoreSelection(const CoreSelection&) = delete;
    CoreSelection& operator=(const CoreSelection&) = delete;

    // The entity being drawn or the one selected; observes an entity of the current page.
    CEntity* Current() const { return m_current; }
    void SetCurrent(CEntity* entity) { m_current = entity; }
    CTracker& Tracker() { return m_tracker; }
    const CTracker& Tracker() const { return m_tracker; }
    // The multiple selection: its rectangle and the tracker drawn around it.
    CTracker& MultiTracker() { return m_multiTracker; }
    RECT& MultiRect() { return m_multiRect; }
    bool MultiActive() const { return m_multiActive; }
    void SetMultiActive(bool active) { m_multiActive = active; }
    // The tracker handle the press hit (-1 none), and whether a drag of it is under way.
    int HitHandle() const { return m_hitHandle; }
    void SetHitHandle(int handle) { m_hitHandle = handle; }
    bool IsTracking() const { return m_tracking; }
    void SetTracking(bool tracking) { m_tracking = tracking; }
    bool HasClipboard() const { return m_clip != nullptr; }

    // Pick mode with the mouse (board space): a press selects, toggles with Ctrl or
    // grabs the multiple selection; a drag from `from` to `p` moves, resizes or
    // rubber-bands from `start`; the release ends it. PickRelease is true when it
    // applied a last drag step at `p`.
    void PickPress(POINT p);
    void PickDrag(POINT start, POINT from, POINT p);
    bool PickRelease(POINT start, POINT from, POINT p);
    // Selects the entity under the point, or nothing.
    void SelectAt(POINT p);

    bool IsOnCurrentPage(const CEntity* entity) const;
    void SetTrackerFor(const CEntity& entity);
    void HandleDragStep(CEntity& entity, int handle, POINT from, POINT to);
    void RotateDrag(CEntity& entity, int handle, POINT start, POINT end, bool send);
    void RotateByAngle(CEntity& entity, float value, bool send);
    void LayerOperation(int operation, int pageId, std::uint32_t entityId, bool send);
    void Copy();
    void Cut(bool send);
    void Paste(POINT at, int pageId, bool send);
    void DeleteSelection();
    void Nudge(int dx, int dy);
    void ToggleLockCurrent();
    void SetAllPicturesLocked(bool locked);
    void DrawSelectionMarks();
    bool OnEditCommand(int command, QPoint clientPos);

private:
    CElectronicPenCore& m_core;
    CEntity* m_current = nullptr;
    std::unique_ptr<CEntity> m_clip;
    CTracker m_tracker;
    CTracker m_multiTracker;
    RECT m_multiRect{};
    bool m_multiActive = false;
    int m_hitHandle = -1;
    bool m_tracking = false;
};

}  // namespace slatix
