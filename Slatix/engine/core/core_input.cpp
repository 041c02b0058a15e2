/*
 * Routes mouse and pen input to the engine according to the current mode. A press records the
 * start, last and last-drag points and opens an undo drag; moves go to the shape preview,
 * selection, eraser or drag-all; a release finishes the action. Shapes are added to the page as
 * current, uncreated entities in BeginShape, repainted every other move in previewStep, and
 * created and drawn on the board in EndShape. A polygon spans several clicks while
 * m_polygonInProgress is set, and moves keep arriving then even with no button down. The right
 * button finishes an open polygon or shows a menu.
 */
#include "Slatix/engine/core/core_input.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "Slatix/engine/core/core_erase.h"
#include "Slatix/engine/core/core_selection.h"
#include "Slatix/engine/core/core_tools.h"
#include "Slatix/engine/core/core_undo.h"
#include "Slatix/engine/core/electronic_pen_core.h"
#include "Slatix/engine/model/ink_pen.h"
#include "Slatix/engine/model/res_image.h"
#include "Slatix/engine/model/shape_entities.h"
#include "platform/win/messages.h"

namespace slatix {

namespace {
// Where a preview of the entity can paint: its outline and bounds, grown by what
// its pen adds beyond them (miter tips, arrow heads, round caps).
QRect previewArea(const CEntity& e)
{
    // An empty outline adds nothing, so only the bounds count.
    QRectF r = e.Outline().IsEmpty() ? QRectF() : e.Outline().GetBounds();
    const RECT b = e.m_rcBounds.normalized();
    r = r.united(QRectF(b.left, b.top, b.width(), b.height()));
    // The last vertex and the rubber point can lie outside a polygon's bounds, so both are
    // included.
    if (e.m_nType == kEntityMultiangle) {
        const auto& polygon = static_cast<const CMultiangle&>(e);
        for (const POINT q : {polygon.m_ptLast, polygon.m_ptRubber}) r = r.united(QRectF(q.x, q.y, 1, 1));
    }
    // Width is at least 1 and scale at least 100 percent: width 3 at scale 150 gives 4.5, and
    // width 0 at scale 50 counts as 1.
    const double pen = double(std::max(1, e.m_nWidth)) * std::max(100, e.m_nScale) / 100.0;
    const int margin = int(std::ceil(pen * (CLine::kArrowSize + 2))) + 4;
    return r.toAlignedRect().adjusted(-margin, -margin, margin, margin);
}
}  // namespace

bool CoreInput::TogglePreview()
{
    // Returns the old value and flips it, so successive calls go true, false, true, and so on.
    const bool act = m_previewToggle;
    m_previewToggle = !m_previewToggle;
    return act;
}

void CoreInput::AbortUnfinished()
{
    CEntity* current = m_core.CurrentEntity();
    // Only an entity that was never Created is removed; an open polygon ends with it.
    if (current && !current->m_bCreated) {
        m_core.Entities().RemoveEntity(m_core.CurrentPageId(), current->m_dwId);
        m_polygonInProgress = false;
        m_core.setCurrentEntity(nullptr);
        m_core.Redraw(true);
    }
    // In every case the current entity is cleared and the text editor hidden.
    m_core.setCurrentEntity(nullptr);
    if (IBoardView* view = m_core.View()) view->ShowTextEdit(false);
}

void CoreInput::OnLButtonDown(int x, int y)
{
    const POINT p = m_core.ToBoard(x, y);
    // All three points start at the press, so the first drag delta is measured from it.
    m_ptStart = m_ptLast = m_ptLastDrag = p;
    m_buttonDown = true;
    // Opens the drag that PushOncePerDrag uses, giving one undo step per drag.
    m_core.undo().BeginDrag();
    switch (m_core.Mode()) {
        case kModeDraw:
            BeginShape(p);
            break;
        case kModePick:
            m_core.selection().PickPress(p);
            break;
        case kModeRotate:
            m_core.selection().SelectAt(p);
            break;
        case kModeErase:
            m_core.eraser().Begin(p);
            break;
        case kModeDragAll: {
            RECT all{};
            if (const PageRecord* page = m_core.CurrentPage()) {
                for (const auto& e : page->entities) all = all.united(e->m_rcHit);
            }
            // An empty page gives no tracker and no tracking.
            if (all.isEmpty()) break;
            CTracker& tracker = m_core.tracker();
            tracker.m_rect = all;
            m_core.drawTrackerOnScratch(tracker);
            m_core.setHitHandle(tracker.HitTest(p.x, p.y));
            // Tracking starts only when the press lands on a tracker handle.
            m_core.setTracking(m_core.hitHandle() >= 0);
            break;
        }
        case kModePointer:
            m_core.ShowPointer(m_core.Zoom(), p.x, p.y, true);
            break;
        case kModePickColor:
            m_core.PickColor(p.x, p.y);
            break;
        case kModeSpotlight:
            m_core.ShowSpotlight(p.x, p.y);
            break;
        default:
            break;
    }
}

void CoreInput::BeginShape(POINT p)
{
    const int shapeKind = m_core.ShapeKind();
    // The image shape kind starts nothing from a press.
    if (shapeKind == kEntityImage) return;
    // Set true so the first preview move after the press draws.
    m_previewToggle = true;
    // A zero-size rectangle at the press point is what the new entity's LoadAttributes loads.
    m_core.MutableAttributes().SetRect(kAttrDragRect, {p.x, p.y, p.x, p.y});
    const HWND view = m_core.View() ? m_core.View()->ViewHandle() : 0;
    const int pageId = m_core.CurrentPageId();
    CElectronicPenCore* owner = &m_core;
    std::unique_ptr<CEntity> made;
    switch (shapeKind) {
        case kEntityColorPen:
            made = std::make_unique<CColorPen>(pageId, 0, view, owner);
            break;
        case kEntityLine:
            made = std::make_unique<CLine>(pageId, 0, view, owner);
            break;
        case kEntityTriangle:
            made = std::make_unique<CTriangle>(pageId, 0, view, owner);
            break;
        case kEntityCircle:
            made = std::make_unique<CCircle>(pageId, 0, view, owner, p);
            break;
        case kEntityRectangle:
            made = std::make_unique<CRectangle>(pageId, 0, view, owner);
            break;
        case kEntityMultiangle: {
            CEntity* current = m_core.CurrentEntity();
            // While a polygon is open, each click adds a vertex to it instead of starting a new
            // shape.
            if (m_polygonInProgress && current && current->m_nType == kEntityMultiangle) {
                auto* polygon = static_cast<CMultiangle*>(current);
                polygon->LoadAttributes();
                polygon->AddVertex(p.x, p.y);
                return;
            }
            auto polygon = std::make_unique<CMultiangle>(pageId, 0, view, owner);
            polygon->LoadAttributes();
            polygon->AddVertex(p.x, p.y);
            // Made current before ownership moves to the page, while the pointer is still at hand.
            m_core.setCurrentEntity(polygon.get());
            m_core.Entities().AddEntity(pageId, std::move(polygon));
            m_polygonInProgress = true;
            return;
        }
        case kEntityText: {
            // The text tool opens or closes its edit box on each press and creates no entity here.
            const bool open = m_core.tools().ToggleTextBox();
            if (IBoardView* v = m_core.View()) v->ShowTextEdit(open);
            return;
        }
        case kShapeFill:
            m_core.FillAt(p.x, p.y);
            return;
        case kEntityResImage:
            beginStamp();
            return;
        default:
            return;
    }
    m_core.setCurrentEntity(made.get());
    made->LoadAttributes();
    // If the page refuses the shape it is destroyed, so the current pointer is cleared.
    if (!m_core.Entities().AddEntity(pageId, std::move(made))) m_core.setCurrentEntity(nullptr);
}

void CoreInput::OnMouseMove(int x, int y)
{
    const POINT p = m_core.ToBoard(x, y);
    // Ink bounds follow every move, pressed or not.
    m_core.tools().TrackInkBounds(p);
    // Hover moves matter only while a polygon is open, for its rubber band.
    if (!m_buttonDown && !m_polygonInProgress) return;

    switch (m_core.Mode()) {
        case kModeDraw:
            previewStep(p);
            break;
        case kModePick:
            // The selection gets the previous drag point so it can move by the step since then.
            m_core.selection().PickDrag(m_ptStart, m_ptLastDrag, p);
            m_ptLastDrag = p;
            break;
        case kModePlayback:
            m_ptLast = p;
            break;
        case kModeSpotlight:
            m_ptLast = p;
            if (m_buttonDown) m_core.ShowSpotlight(p.x, p.y);
            break;
        case kModeErase:
            if (m_buttonDown) m_core.eraser().Drag(p);
            break;
        case kModeDragAll:
            if (m_buttonDown && !m_core.Tracker().m_rect.isEmpty()) {
                // Moves by the step since the last drag point, so the steps add up to the whole
                // drag.
                moveAllBy(p.x - m_ptLastDrag.x, p.y - m_ptLastDrag.y);
                m_ptLastDrag = p;
            }
            break;
        default:
            break;
    }
}

void CoreInput::moveAllBy(int dx, int dy)
{
    if (dx == 0 && dy == 0) return;
    // One undo snapshot covers the whole drag, however many steps it takes.
    m_core.undo().PushOncePerDrag();
    if (PageRecord* page = m_core.CurrentPage()) {
        for (auto& e : page->entities) {
            // Pen strokes move through InkMove; every other entity moves through Move.
            if (e->m_nType == kEntityPen) {
                e->InkMove(dx, dy, 0, 0, 0, 0);
            } else {
                e->Move(dx, dy);
            }
        }
    }
    m_core.Redraw(true);
    CTracker& tracker = m_core.tracker();
    // The tracker is shifted by the same step and drawn again.
    tracker.m_rect = tracker.m_rect.offset(dx, dy);
    m_core.drawTrackerOnScratch(tracker);
}

void CoreInput::previewStep(POINT p)
{
    CEntity* current = m_core.CurrentEntity();
    // Moves back onto the start or last point, or with no shape, are ignored.
    if (p == m_ptLast || p == m_ptStart || !current) return;
    if (!TogglePreview()) return;
    m_core.MutableAttributes().SetRect(kAttrDragRect, {m_ptStart.x, m_ptStart.y, p.x, p.y});
    if (current->m_nType == kEntityMultiangle) {
        // A polygon only moves its rubber point; the other shapes reload their box from the drag
        // rectangle.
        static_cast<CMultiangle*>(current)->m_ptRubber = p;
        current->MarkChanged();
    } else {
        current->LoadAttributes();
    }
    // The repaint is confined to previewArea, which covers everything the preview can touch.
    m_core.paintPreview(previewArea(*current), [current](QPainter& painter) { current->Draw(painter, kDrawPreview); });
    m_ptLast = p;
}

void CoreInput::OnLButtonUp(int x, int y)
{
    const POINT p = m_core.ToBoard(x, y);
    m_buttonDown = false;
    switch (m_core.Mode()) {
        case kModeDraw:
            EndShape(p);
            break;
        case kModePick:
            // The last drag point advances only when the selection handled the release.
            if (m_core.selection().PickRelease(m_ptStart, m_ptLastDrag, p)) m_ptLastDrag = p;
            break;
        case kModeRotate: {
            CEntity* current = m_core.CurrentEntity();
            // A rotation needs a current entity on this page, a handle hit at the press, and a
            // release away from the start point.
            if (m_core.isOnCurrentPage(current) && m_core.hitHandle() >= 0 && !(p == m_ptStart)) {
                m_core.PushUndoSnapshot();
                m_core.RotateDrag(*current, m_core.hitHandle(), m_ptStart, p, true);
            }
            m_core.setTracking(false);
            break;
        }
        case kModeErase:
            m_core.eraser().End(p);
            break;
        case kModeDragAll:
            m_core.setTracking(false);
            break;
        default:
            break;
    }
}

void CoreInput::EndShape(POINT p)
{
    CEntity* entity = m_core.CurrentEntity();
    if (m_core.ShapeKind() == kEntityImage || !entity) return;
    m_core.MutableAttributes().SetRect(kAttrDragRect, {m_ptStart.x, m_ptStart.y, p.x, p.y});
    switch (entity->m_nType) {
        case kEntityLine:
            // Only lines reload at release; the other shapes keep the box their last preview step
            // loaded.
            entity->LoadAttributes();
            [[fallthrough]];
        case kEntityColorPen:
        case kEntityTriangle:
        case kEntityCircle:
        case kEntityRectangle: {
            // A shape that has already been created is not created or drawn again.
            if (entity->m_bCreated) break;
            m_core.PushUndoSnapshot();
            entity->Create();
            {
                // Clipped to where the shape can reach, so the next preview restores only there.
                const QRect area = previewArea(*entity);
                // boardWithin(area) is painted under a clip of the same area.
                QPainter painter(&m_core.boardWithin(area));
                painter.setClipRect(area);
                entity->Draw(painter, kDrawNormal);
            }
            entity->Send(0, false);
            break;
        }
        case kEntityMultiangle: {
            auto* polygon = static_cast<CMultiangle*>(entity);
            const int closing = polygon->ClosingPointCount();
            // The polygon closes once its outline holds exactly ClosingPointCount points; until
            // then it is only previewed on the scratch image and the board is not presented.
            if (closing > 0 && polygon->Outline().PointCount() == closing) {
                m_core.PushUndoSnapshot();
                polygon->Create();
                QPainter painter(&m_core.board());
                polygon->Draw(painter, kDrawNormal);
                m_polygonInProgress = false;
            } else {
                m_core.presentScratchFromBoard();
                {
                    QPainter painter(&m_core.scratch());
                    polygon->Draw(painter, kDrawPreview);
                }
                m_core.present(m_core.scratch());
                return;
            }
            break;
        }
        case kEntityResImage:
            endStamp(static_cast<CResImage*>(entity), p);
            break;
        default:
            break;
    }
    // Presents the board after whatever the release drew.
    m_core.present(m_core.BoardImage());
}

void CoreInput::OnRButtonDown(int x, int y)
{
    const POINT p = m_core.ToBoard(x, y);
    CEntity* current = m_core.CurrentEntity();
    // A right click finishes an open polygon whose m_nPolygon is 0, drawing it and sending it like
    // a finished shape.
    if (m_polygonInProgress && current && current->m_nType == kEntityMultiangle &&
        static_cast<CMultiangle*>(current)->m_nPolygon == 0) {
        m_core.PushUndoSnapshot();
        current->Create();
        {
            QPainter painter(&m_core.board());
            current->Draw(painter, kDrawNormal);
        }
        m_polygonInProgress = false;
        m_core.present(m_core.board());
        current->Send(0, false);
        return;
    }
    const int mode = m_core.Mode();
    if (mode == kModePick || mode == kModeRotate) {
        // With nothing selected, the entity under the pointer becomes current, with its tracker,
        // before the menu opens.
        if (!current) {
            if (CEntity* hit = m_core.Entities().HitTest(m_core.CurrentPageId(), p.x, p.y)) {
                m_core.setCurrentEntity(hit);
                CTracker& tracker = m_core.tracker();
                tracker.m_rect = hit->m_rcHit;
                m_core.drawTrackerOnScratch(tracker);
                m_core.setHitHandle(tracker.HitTest(p.x, p.y));
            }
        }
        // The entity menu appears only when something is current after the hit test.
        showMenu(m_core.CurrentEntity() ? kMenuEntity : kMenuBoard, p);
        return;
    }
    showMenu(kMenuBoard, p);
}

void CoreInput::showMenu(int menuId, POINT boardPoint)
{
    IBoardView* view = m_core.View();
    if (!view) return;
    PopupMenuRequest request;
    request.menuId = menuId;
    const QPoint scroll = view->ScrollPosition();
    // Board coordinates become client coordinates by subtracting the scroll position.
    request.clientPos = QPoint(boardPoint.x - scroll.x(), boardPoint.y - scroll.y());
    if (menuId == kMenuEntity) {
        const CEntity* current = m_core.CurrentEntity();
        // Lock picture stays enabled only for an unlocked image.
        if (!current || current->m_nType != kEntityImage || current->m_bLocked) {
            request.disabled.insert(ID_LOCK_PICTURE);
        }
    } else if (!m_core.hasClipboard()) {
        // Paste is disabled when there is nothing on the clipboard.
        request.disabled.insert(ID_PASTE);
    }
    view->ShowPopupMenu(request);
}

void CoreInput::OnInkStroke(std::shared_ptr<InkStroke> stroke)
{
    // Strokes are taken only when pages exist and the core reports a teacher.
    if (!stroke || !m_core.HasPages() || !m_core.IsTeacher()) return;
    IBoardView* view = m_core.View();
    const QPoint scroll = view ? view->ScrollPosition() : QPoint();
    const HWND viewHandle = view ? view->ViewHandle() : 0;
    const int pageId = m_core.CurrentPageId();
    // The snapshot is taken before the stroke joins the page, so undo removes it.
    m_core.PushUndoSnapshot();
    auto pen = std::make_unique<CEntityInkPen>(pageId, viewHandle, &m_core, std::move(stroke), scroll);
    pen->LoadAttributes();
    CEntity* added = pen.get();
    if (!m_core.Entities().AddEntity(pageId, std::move(pen))) return;
    {
        QPainter painter(&m_core.board());
        added->Draw(painter, kDrawNormal);
    }
    m_core.present(m_core.board());
    // The outline carries the stroke, so other boards and the file server get it too.
    added->Send(0, false);
}

void CoreInput::beginStamp()
{
    const HWND view = m_core.View() ? m_core.View()->ViewHandle() : 0;
    const int pageId = m_core.CurrentPageId();
    auto stamp = std::make_unique<CResImage>(pageId, 0, view, &m_core);
    // The stamp's picture comes from the resource-picture attribute; when the bitmap is null,
    // nothing is added.
    stamp->SetResImage(m_core.Attributes().GetInt(kAttrResourcePicture, 0));
    if (stamp->Bitmap().isNull()) return;
    // On the page from the start, unfinished (it draws nothing until the button
    // comes up), so changing tools in between removes it like any half-drawn shape.
    CEntity* added = stamp.get();
    if (m_core.Entities().AddEntity(pageId, std::move(stamp))) m_core.setCurrentEntity(added);
}

void CoreInput::endStamp(CResImage* stamp, POINT p)
{
    // A stamp that has already been created ignores a second release.
    if (stamp->m_bCreated) return;
    const QSize size = stamp->Bitmap().size();
    // The stamp's top-left is the release point, at the bitmap's size: 64x48 at (10,20) gives
    // {10,20,74,68}.
    m_core.MutableAttributes().SetRect(kAttrDragRect, {p.x, p.y, p.x + size.width(), p.y + size.height()});
    stamp->LoadAttributes();
    stamp->Create();
    if (!m_core.BoardImage().isNull()) {
        QPainter painter(&m_core.board());
        stamp->Draw(painter, kDrawNormal);
    }
    stamp->Send(0, false);
}

}  // namespace slatix
