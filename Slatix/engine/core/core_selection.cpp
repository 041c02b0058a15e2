/*
 * Handles pick mode with the mouse and the edit commands on the current entity and the multiple
 * selection. A press goes to PickPress, each move to PickDrag (which gets the previous point, so
 * steps add up), and the release to PickRelease, which either applies a last step or turns a
 * rubber band into a multiple selection. m_current only observes an entity of the current page, so
 * callers check it with IsOnCurrentPage before use, and m_clip owns an independent duplicate.
 * Edits push an undo snapshot before changing entities, then redraw, and send to the room only
 * when the core allows it.
 */
#include "Slatix/engine/core/core_selection.h"

#include <QPainter>
#include <algorithm>

#include "Slatix/engine/core/core_undo.h"
#include "Slatix/engine/core/electronic_pen_core.h"
#include "Slatix/engine/core/entity_transforms.h"
#include "Slatix/engine/model/image_entity.h"
#include "platform/win/messages.h"

namespace slatix {

namespace {
constexpr QRgb kRubberBandColor = 0xFF141432;  // COLORREF 0x321414
constexpr QRgb kMarkForeground = 0xFFFFFFFF;
constexpr QRgb kMarkBackground = 0xFF00A2E8;
}  // namespace

CoreSelection::CoreSelection(CElectronicPenCore& core) : m_core(core) {}

CoreSelection::~CoreSelection() = default;

void CoreSelection::PickPress(POINT p)
{
    CEntityList& list = m_core.Entities();
    const int pageId = m_core.CurrentPageId();
    // With Ctrl held, the hit entity's selected flag flips and the current entity stays as it is.
    if (IsKeyDown(VK_CONTROL)) {
        if (CEntity* hit = list.HitTest(pageId, p.x, p.y)) {
            hit->m_bSelected = hit->m_bSelected ? 0 : 1;
            DrawSelectionMarks();
        }
        return;
    }
    if (m_multiActive) {
        // A press inside the multiple selection's rectangle keeps it for moving. A press outside
        // drops it and falls through to a single selection.
        if (m_multiRect.normalized().contains(p.x, p.y)) {
            if (IBoardView* view = m_core.View()) view->SetCursorResource(kCursorMove);
            list.SelectInRect(pageId, m_multiRect);
            return;
        }
        m_multiActive = false;
        list.ClearSelection(pageId);
        m_multiTracker.m_rect = {};
        m_core.Redraw(true);
    }
    SelectAt(p);
}

void CoreSelection::SelectAt(POINT p)
{
    const int pageId = m_core.CurrentPageId();
    CEntity* hit = m_core.Entities().HitTest(pageId, p.x, p.y);
    // A miss clears the current entity and its tracker, so a following drag becomes a rubber band.
    if (!hit) {
        m_hitHandle = -1;
        m_tracker.m_rect = {};
        m_current = nullptr;
        m_tracking = false;
        m_core.Redraw(false);
        return;
    }
    m_core.Entities().ClearSelection(pageId);
    hit->m_bSelected = 1;
    // The board is redrawn only when the hit entity changes, which erases the previous tracker.
    if (hit != m_current) m_core.Redraw(false);
    m_current = hit;
    m_tracker.m_rect = hit->m_rcHit;
    // Movable and resizable entities get resize handles. Movable-only entities get a hatched
    // border. All others, resizable or not, get a plain tracker.
    if (hit->m_bMovable && hit->m_bResizable) {
        m_tracker.m_nStyle = CTracker::kResizeOutside | CTracker::kHatchedBorder;
    } else if (hit->m_bMovable) {
        m_tracker.m_nStyle = CTracker::kHatchedBorder;
    } else {
        m_tracker.m_nStyle = 0;
    }
    m_core.drawTrackerOnScratch(m_tracker);
    // A press on a handle (index 0 or more) starts tracking; -1 means the press missed every
    // handle.
    m_hitHandle = m_tracker.HitTest(p.x, p.y);
    m_tracking = m_hitHandle >= 0;
}

void CoreSelection::PickDrag(POINT start, POINT from, POINT p)
{
    // The step runs from the previous point, not from the press: from (10,10) to (13,8) it is
    // (3,-2).
    const int dx = p.x - from.x;
    const int dy = p.y - from.y;
    if (m_multiActive) {
        // PushOncePerDrag is called only for real movement, so a click without a drag leaves the
        // undo stack alone.
        if (dx != 0 || dy != 0) m_core.undo().PushOncePerDrag();
        if (PageRecord* page = m_core.CurrentPage()) {
            for (auto& e : page->entities) {
                if (!e->m_bSelected) continue;
                if (e->m_nType == kEntityPen) {
                    // Pen strokes are moved with both points, the others by the offset alone.
                    e->InkMove(dx, dy, p.x, p.y, from.x, from.y);
                } else {
                    e->Move(dx, dy);
                }
            }
        }
        m_core.Redraw(true);
        m_multiRect = m_multiRect.offset(dx, dy);
        m_multiTracker.m_rect = m_multiRect;
        DrawSelectionMarks();
    } else if (m_current) {
        // The current entity changes only when the press hit one of its handles.
        if (m_hitHandle >= 0 && (dx != 0 || dy != 0)) {
            m_core.undo().PushOncePerDrag();
            HandleDragStep(*m_current, m_hitHandle, from, p);
            m_core.Redraw(true);
            SetTrackerFor(*m_current);
        }
    } else {
        // The rubber band is drawn on a fresh copy of the board in the scratch image, so the
        // previous band disappears. The rectangle is normalized, so dragging up or left works too.
        m_core.presentScratchFromBoard();
        {
            QPainter painter(&m_core.scratch());
            painter.setPen(QPen(QColor::fromRgba(kRubberBandColor), 1, Qt::DotLine));
            painter.setBrush(Qt::NoBrush);
            const RECT r = RECT{start.x, start.y, p.x, p.y}.normalized();
            painter.drawRect(QRect(r.left, r.top, r.width(), r.height()));
        }
        m_core.present(m_core.scratch());
    }
}

bool CoreSelection::PickRelease(POINT start, POINT from, POINT p)
{
    // Ctrl clicks and moves of the multiple selection have nothing to finish here.
    if (IsKeyDown(VK_CONTROL) || m_multiActive) return false;
    if (m_current) {
        // The step is applied once more at the release point.
        PickDrag(start, from, p);
        m_tracking = false;
        return true;
    }
    const int pageId = m_core.CurrentPageId();
    m_core.Entities().ClearSelection(pageId);
    m_core.Redraw(true);
    m_multiRect = RECT{start.x, start.y, p.x, p.y}.normalized();
    // The multiple selection becomes active only if the rectangle selected something. The marks
    // are drawn either way, which clears the rubber band.
    if (m_core.Entities().SelectInRect(pageId, m_multiRect)) {
        m_multiTracker.m_rect = m_multiRect;
        m_multiActive = true;
    }
    DrawSelectionMarks();
    return false;
}

bool CoreSelection::IsOnCurrentPage(const CEntity* entity) const
{
    const PageRecord* page = m_core.CurrentPage();
    if (!page || !entity) return false;
    // Compares pointers only, so the entity is never dereferenced while it is checked.
    for (const auto& e : page->entities) {
        if (e.get() == entity) return true;
    }
    return false;
}

void CoreSelection::SetTrackerFor(const CEntity& entity)
{
    m_tracker.m_rect = entity.m_rcHit;
    m_core.drawTrackerOnScratch(m_tracker);
}

void CoreSelection::HandleDragStep(CEntity& e, int handle, POINT from, POINT to) { DragHandle(e, handle, from, to); }

void CoreSelection::RotateDrag(CEntity& e, int handle, POINT S, POINT E, bool send)
{
    // A drag of zero length, or one without a handle, does nothing. So does one that
    // RotateDragHandle refuses; then there is no redraw and nothing is sent.
    if (S == E || handle < 0) return;
    if (!RotateDragHandle(e, handle, S, E)) return;
    m_core.Redraw(true);
    // The entity may be on another page, for example when the room drives it, so the tracker
    // follows only on the current page.
    if (IsOnCurrentPage(&e)) SetTrackerFor(e);
    if (m_core.sendAllowed(send)) {
        m_core.Link().SendOperatorDrag(kOperatorRotateDrag, e.m_dwId, e.m_nPageId, S, E, handle);
    }
}

void CoreSelection::RotateByAngle(CEntity& e, float value, bool send)
{
    if (value == 0) return;
    // The angle is truncated and negated for Rotate: 45.7 rotates by -45. The room is sent the
    // value as given.
    e.Rotate(-static_cast<int>(value));
    m_core.Redraw(true);
    if (IsOnCurrentPage(&e)) SetTrackerFor(e);
    if (m_core.sendAllowed(send)) m_core.Link().SendOperatorAngle(e.m_dwId, e.m_nPageId, value);
}

void CoreSelection::LayerOperation(int op, int pageId, std::uint32_t id, bool send)
{
    CEntityList& list = m_core.Entities();
    PageRecord* page = list.GetPage(pageId);
    CEntity* entity = list.FindEntity(pageId, id);
    if (!page || !entity) return;
    const int count = int(page->entities.size());
    const int index = list.IndexOf(pageId, id);
    // A locked picture at the bottom stays the page's background.
    const CEntity& bottom = *page->entities.front();
    // A locked picture at the bottom raises the lowest index to 1, unless it is the entity being
    // moved, in which case the floor is 0.
    const int floor = (bottom.m_nType == kEntityImage && bottom.m_bLocked && bottom.m_dwId != id) ? 1 : 0;
    switch (op) {
        case kLayerTop:
            list.MoveToIndex(pageId, id, count - 1);
            break;
        case kLayerBottom:
            list.MoveToIndex(pageId, id, floor);
            break;
        case kLayerUp:
            // Up and down move one place, clamped to the top index and to the floor.
            list.MoveToIndex(pageId, id, std::min(index + 1, count - 1));
            break;
        case kLayerDown:
            list.MoveToIndex(pageId, id, std::max(index - 1, floor));
            break;
        case kLayerDelete:
            // The current pointer is cleared before removal so it does not outlive the entity.
            // Setting entity to null then keeps the tracker from being redrawn.
            if (m_current == entity) m_current = nullptr;
            list.RemoveEntity(pageId, id);
            entity = nullptr;
            break;
        default:
            // An unknown operation changes nothing and sends nothing.
            return;
    }
    // Only a change on the shown page is redrawn.
    if (pageId == m_core.CurrentPageId()) {
        m_core.Redraw(true);
        if (entity && entity == m_current) SetTrackerFor(*entity);
    }
    if (m_core.sendAllowed(send)) m_core.Link().SendLayerOperation(op, pageId, id);
}

void CoreSelection::Copy()
{
    const int mode = m_core.Mode();
    // Copy and cut act only in pick or rotate mode, and only on a current entity of the shown
    // page. A new copy replaces the clipboard.
    if ((mode != kModePick && mode != kModeRotate) || !IsOnCurrentPage(m_current)) return;
    m_clip = m_current->Duplicate();
}

void CoreSelection::Cut(bool send)
{
    const int mode = m_core.Mode();
    if ((mode != kModePick && mode != kModeRotate) || !IsOnCurrentPage(m_current)) return;
    // The snapshot comes before the removal, and the duplicate is taken while the entity still
    // exists.
    m_core.PushUndoSnapshot();
    m_clip = m_current->Duplicate();
    const std::uint32_t id = m_current->m_dwId;
    const int pageId = m_core.CurrentPageId();
    m_current = nullptr;
    m_tracker.m_rect = {};
    m_core.Entities().RemoveEntity(pageId, id);
    m_core.Redraw(true);
    // The room hears a cut as a layer delete of that entity.
    if (m_core.sendAllowed(send)) m_core.Link().SendLayerOperation(kLayerDelete, pageId, id);
}

void CoreSelection::Paste(POINT at, int pageId, bool send)
{
    if (!m_clip || !m_core.Entities().GetPage(pageId)) return;
    const bool onCurrentPage = pageId == m_core.CurrentPageId();
    // Only a local paste onto the shown page takes an undo snapshot.
    if (onCurrentPage && send) m_core.PushUndoSnapshot();
    std::unique_ptr<CEntity> copy = m_clip->Duplicate();
    if (!copy) return;
    copy->m_nPageId = pageId;
    const RECT h = copy->m_rcHit;
    // Centers the copy's hit rectangle on the point. A rectangle (0,0,20,10) pasted at (100,50)
    // moves by (90,45).
    MoveEntity(*copy, at.x - (h.left + h.right) / 2, at.y - (h.top + h.bottom) / 2);
    CEntity* pasted = copy.get();
    if (!m_core.Entities().AddEntity(pageId, std::move(copy))) return;
    if (onCurrentPage) {
        m_current = pasted;
        // Only the new entity is drawn onto the board image, with no full redraw.
        QPainter painter(&m_core.board());
        pasted->Draw(painter, kDrawNormal);
        painter.end();
        m_core.present(m_core.board());
    }
    if (send) {
        pasted->Send(0, false);
        // A picture also sends its path and bounds, but only when a room connection exists.
        if (auto* image = dynamic_cast<CEntityImage*>(pasted); image && m_core.Link().HasRoomConnection()) {
            m_core.Link().SendImage(image->m_dwId, pageId, image->m_strPath.toStdU16String(), false, image->m_rcBounds);
        }
    }
}

void CoreSelection::DeleteSelection()
{
    PageRecord* page = m_core.CurrentPage();
    if (!page) return;
    const bool any =
        std::any_of(page->entities.begin(), page->entities.end(), [](const auto& e) { return e->m_bSelected != 0; });
    // A snapshot is pushed only if something is selected. The selection state is reset either way.
    if (any) m_core.PushUndoSnapshot();
    m_core.Entities().DeleteSelected(m_core.CurrentPageId());
    m_current = nullptr;
    m_tracker.m_rect = {};
    m_multiRect = {};
    m_multiTracker.m_rect = {};
    m_multiActive = false;
    m_core.Redraw(true);
}

void CoreSelection::Nudge(int dx, int dy)
{
    PageRecord* page = m_core.CurrentPage();
    if (!page) return;
    if (m_multiActive) {
        // Each nudge is its own undo step.
        m_core.PushUndoSnapshot();
        for (auto& e : page->entities) {
            if (e->m_bSelected) MoveEntity(*e, dx, dy);
        }
        m_core.Redraw(true);
        m_multiRect = m_multiRect.offset(dx, dy);
        m_multiTracker.m_rect = m_multiRect;
        DrawSelectionMarks();
    } else if (IsOnCurrentPage(m_current)) {
        m_core.PushUndoSnapshot();
        MoveEntity(*m_current, dx, dy);
        m_core.Redraw(true);
        SetTrackerFor(*m_current);
    }
}

void CoreSelection::ToggleLockCurrent()
{
    // Only pictures can be locked.
    if (!IsOnCurrentPage(m_current) || m_current->m_nType != kEntityImage) return;
    m_current->m_bLocked = m_current->m_bLocked ? 0 : 1;
    m_current->MarkChanged();
}

void CoreSelection::SetAllPicturesLocked(bool locked)
{
    m_core.Entities().SetPicturesLocked(m_core.CurrentPageId(), locked);
}

void CoreSelection::DrawSelectionMarks()
{
    if (m_core.BoardImage().isNull()) return;
    m_core.presentScratchFromBoard();
    {
        QPainter painter(&m_core.scratch());
        QBrush hatch(QColor::fromRgba(kMarkForeground), Qt::Dense3Pattern);
        if (const PageRecord* page = m_core.CurrentPage()) {
            for (const auto& e : page->entities) {
                if (!e->m_bSelected) continue;
                // Four bands, 3 px thick, are drawn around each selected entity's bounds, with the
                // bottom pushed down by half its pen width. For bounds (10,10,50,30) and width 4,
                // the bottom band spans y 32 to 35. Each band is filled with the background color
                // and then hatched in white.
                const RECT b = e->m_rcBounds;
                const int half = e->m_nWidth / 2;
                const QRect bands[] = {
                    QRect(b.left - 3, b.top - 3, b.width() + 6, 3),
                    QRect(b.left - 3, b.bottom + half, b.width() + 6, 3),
                    QRect(b.left - 3, b.top, 3, b.height() + half),
                    QRect(b.right, b.top, 3, b.height()),
                };
                for (const QRect& band : bands) {
                    painter.fillRect(band, QColor::fromRgba(kMarkBackground));
                    painter.fillRect(band, hatch);
                }
            }
        }
        if (m_multiActive) m_multiTracker.Draw(painter);
    }
    m_core.present(m_core.scratch());
}

bool CoreSelection::OnEditCommand(int command, QPoint clientPos)
{
    static constexpr struct
    {
        int command;
        float angle;
    } kRotations[] = {{ID_ROTATE_CCW45, 45}, {ID_ROTATE_CCW90, 90},    {ID_ROTATE_CW45, -45},
                      {ID_ROTATE_CW90, -90}, {ID_ROTATE_CCW180, -180}, {ID_ROTATE_CW180, 180}};
    static constexpr struct
    {
        int command;
        int op;
    } kLayers[] = {{ID_LAYER_TOP, kLayerTop},
                   {ID_LAYER_BOTTOM, kLayerBottom},
                   {ID_LAYER_UP, kLayerUp},
                   {ID_LAYER_DOWN, kLayerDown}};

    const bool known = command == ID_COPY || command == ID_CUT || command == ID_DELETE || command == ID_PASTE ||
                       (command >= ID_LAYER_UP && command <= ID_LAYER_BOTTOM) ||
                       (command >= ID_ROTATE_CW90 && command <= ID_ROTATE_CCW180) || command == ID_LOCK_PICTURE ||
                       command == ID_UNLOCK_ALL_PICTURES || command == ID_LOCK_ALL_PICTURES;
    // Commands outside this set return false, so the caller can handle them itself.
    if (!known) return false;
    // A half-drawn shape never survives an edit command. The current entity and
    // the selection are kept: the command acts on them.
    CEntity* keep = m_current && m_current->m_bCreated ? m_current : nullptr;
    m_core.AbortUnfinished();
    m_current = keep;
    switch (command) {
        case ID_COPY:
            Copy();
            return true;
        case ID_CUT:
            Cut(true);
            return true;
        case ID_DELETE:
            DeleteSelection();
            return true;
        case ID_PASTE: {
            const POINT at = m_core.ToBoard(clientPos.x(), clientPos.y());
            Paste(at, m_core.CurrentPageId(), true);
            return true;
        }
        case ID_LOCK_PICTURE:
            ToggleLockCurrent();
            return true;
        case ID_UNLOCK_ALL_PICTURES:
            SetAllPicturesLocked(false);
            return true;
        case ID_LOCK_ALL_PICTURES:
            SetAllPicturesLocked(true);
            return true;
        default:
            break;
    }
    // Rotation and layer commands need a current entity on the shown page. Each takes an undo
    // snapshot before it acts.
    if (!IsOnCurrentPage(m_current)) return true;
    for (const auto& r : kRotations) {
        if (r.command == command) {
            m_core.PushUndoSnapshot();
            RotateByAngle(*m_current, r.angle, true);
        }
    }
    for (const auto& l : kLayers) {
        if (l.command == command) {
            m_core.PushUndoSnapshot();
            LayerOperation(l.op, m_core.CurrentPageId(), m_current->m_dwId, true);
        }
    }
    return true;
}

}  // namespace slatix
