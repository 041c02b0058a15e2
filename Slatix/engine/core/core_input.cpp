#include <QPainter>

#include "Slatix/engine/core/electronic_pen_core.h"
#include "Slatix/engine/model/ink_pen.h"
#include "Slatix/engine/model/res_image.h"
#include "Slatix/engine/model/shape_entities.h"
#include "platform/ink/ink_overlay.h"
#include "platform/win/messages.h"

namespace slatix {

namespace {
constexpr QRgb kRubberBandColor = 0xFF141432;  // COLORREF 0x321414
}

POINT CElectronicPenCore::ToBoard(int x, int y) const
{
    const QPoint scroll = m_pView ? m_pView->ScrollPosition() : QPoint();
    return {x + scroll.x(), y + scroll.y()};
}

void CElectronicPenCore::OnLButtonDown(int x, int y)
{
    const POINT p = ToBoard(x, y);
    m_ptStart = m_ptLast = m_ptLastDrag = p;
    m_bButtonDown = true;
    m_bDragSnapshotTaken = false;
    switch (m_nMode) {
        case kModeDraw:
            BeginShape(p);
            break;
        case kModePick:
            if (IsKeyDown(VK_CONTROL)) {
                if (CEntity* hit = m_EntityList.HitTest(m_nCurPageId, p.x, p.y)) {
                    hit->m_bSelected = hit->m_bSelected ? 0 : 1;
                    DrawSelectionMarks();
                }
                break;
            }
            if (m_bMultiActive) {
                if (m_rcMulti.normalized().contains(p.x, p.y)) {
                    if (m_pView) m_pView->SetCursorResource(kCursorMove);
                    m_EntityList.SelectInRect(m_nCurPageId, m_rcMulti);
                    break;
                }
                m_bMultiActive = false;
                m_EntityList.ClearSelection(m_nCurPageId);
                m_BigMultiTracker.m_rect = {};
                Redraw(true);
            }
            selectAt(p);
            break;
        case kModeRotate:
            selectAt(p);
            break;
        case kModeErase:
            eraseBegin(p);
            break;
        case kModeDragAll: {
            RECT all{};
            if (const PageRecord* page = CurrentPage()) {
                for (const auto& e : page->entities) all = all.united(e->m_rcHit);
            }
            if (all.isEmpty()) break;
            m_Tracker.m_rect = all;
            drawTrackerOnScratch(m_Tracker);
            m_nHitHandle = m_Tracker.HitTest(p.x, p.y);
            m_bTracking = m_nHitHandle >= 0;
            break;
        }
        case kModePointer:
            ShowPointer(m_nZoom, p.x, p.y, true);
            break;
        case kModePickColor:
            PickColor(p.x, p.y);
            break;
        case kModeSpotlight:
            ShowSpotlight(p.x, p.y);
            break;
        default:
            break;
    }
}

void CElectronicPenCore::selectAt(POINT p)
{
    CEntity* hit = m_EntityList.HitTest(m_nCurPageId, p.x, p.y);
    if (!hit) {
        m_nHitHandle = -1;
        m_Tracker.m_rect = {};
        m_pCurEntity = nullptr;
        m_bTracking = false;
        Redraw(false);
        return;
    }
    m_EntityList.ClearSelection(m_nCurPageId);
    hit->m_bSelected = 1;
    if (hit != m_pCurEntity) Redraw(false);
    m_pCurEntity = hit;
    m_Tracker.m_rect = hit->m_rcHit;
    if (hit->m_bMovable && hit->m_bResizable) {
        m_Tracker.m_nStyle = CTracker::kResizeOutside | CTracker::kHatchedBorder;
    } else if (hit->m_bMovable) {
        m_Tracker.m_nStyle = CTracker::kHatchedBorder;
    } else {
        m_Tracker.m_nStyle = 0;
    }
    drawTrackerOnScratch(m_Tracker);
    m_nHitHandle = m_Tracker.HitTest(p.x, p.y);
    m_bTracking = m_nHitHandle >= 0;
}

void CElectronicPenCore::drawTrackerOnScratch(const CTracker& tracker)
{
    presentScratchFromBoard();
    {
        QPainter painter(&m_scratch);
        tracker.Draw(painter);
    }
    present(m_scratch);
}

void CElectronicPenCore::BeginShape(POINT p)
{
    if (m_nShapeKind == kEntityImage) return;
    m_bPreviewToggle = true;
    m_Attributes.SetRect(kAttrDragRect, {p.x, p.y, p.x, p.y});
    const HWND view = m_pView ? m_pView->ViewHandle() : 0;
    std::unique_ptr<CEntity> made;
    switch (m_nShapeKind) {
        case kEntityColorPen:
            made = std::make_unique<CColorPen>(m_nCurPageId, 0, view, this);
            break;
        case kEntityLine:
            made = std::make_unique<CLine>(m_nCurPageId, 0, view, this);
            break;
        case kEntityTriangle:
            made = std::make_unique<CTriangle>(m_nCurPageId, 0, view, this);
            break;
        case kEntityCircle:
            made = std::make_unique<CCircle>(m_nCurPageId, 0, view, this, p);
            break;
        case kEntityRectangle:
            made = std::make_unique<CRectangle>(m_nCurPageId, 0, view, this);
            break;
        case kEntityMultiangle:
            if (m_bPolygonInProgress && m_pCurEntity && m_pCurEntity->m_nType == kEntityMultiangle) {
                auto* polygon = static_cast<CMultiangle*>(m_pCurEntity);
                polygon->LoadAttributes();
                polygon->AddVertex(p.x, p.y);
                return;
            } else {
                auto polygon = std::make_unique<CMultiangle>(m_nCurPageId, 0, view, this);
                polygon->LoadAttributes();
                polygon->AddVertex(p.x, p.y);
                m_pCurEntity = polygon.get();
                m_EntityList.AddEntity(m_nCurPageId, std::move(polygon));
                m_bPolygonInProgress = true;
            }
            return;
        case kEntityText:
            if (m_pView) m_pView->ShowTextEdit(m_bTextBoxToggle);
            m_bTextBoxToggle = !m_bTextBoxToggle;
            return;
        case kShapeFill:
            FillAt(p.x, p.y);
            return;
        case kEntityResImage:
            beginStamp();
            return;
        default:
            return;
    }
    m_pCurEntity = made.get();
    made->LoadAttributes();
    if (!m_EntityList.AddEntity(m_nCurPageId, std::move(made))) m_pCurEntity = nullptr;
}

void CElectronicPenCore::OnMouseMove(int x, int y)
{
    const POINT p = ToBoard(x, y);
    if (m_nMode == kModeDraw && m_nShapeKind == kEntityPen && m_bInkEnabled) {
        const bool outside = p.x > m_nCanvasWidth || p.y > m_nCanvasHeight;
        if (outside != m_bInkOutside) {
            m_bInkOutside = outside;
            if (m_pOverlay) m_pOverlay->SetEnabled(!outside);
            Redraw(false);
        }
    }
    if (!m_bButtonDown && !m_bPolygonInProgress) return;

    switch (m_nMode) {
        case kModeDraw:
            previewStep(p);
            break;
        case kModePick:
            mouseMovePick(p);
            break;
        case kModePlayback:
            m_ptLast = p;
            break;
        case kModeSpotlight:
            m_ptLast = p;
            if (m_bButtonDown) ShowSpotlight(p.x, p.y);
            break;
        case kModeErase:
            if (m_bButtonDown) eraseDrag(p);
            break;
        case kModeDragAll:
            if (m_bButtonDown && !m_Tracker.m_rect.isEmpty()) {
                moveAllBy(p.x - m_ptLastDrag.x, p.y - m_ptLastDrag.y);
                m_ptLastDrag = p;
            }
            break;
        default:
            break;
    }
}

void CElectronicPenCore::moveAllBy(int dx, int dy)
{
    if (dx == 0 && dy == 0) return;
    undoableOnce();
    if (PageRecord* page = CurrentPage()) {
        for (auto& e : page->entities) {
            if (e->m_nType == kEntityPen) {
                e->InkMove(dx, dy, 0, 0, 0, 0);
            } else {
                e->Move(dx, dy);
            }
        }
    }
    Redraw(true);
    m_Tracker.m_rect = m_Tracker.m_rect.offset(dx, dy);
    drawTrackerOnScratch(m_Tracker);
}

void CElectronicPenCore::previewStep(POINT p)
{
    if (p == m_ptLast || p == m_ptStart || !m_pCurEntity) return;
    const bool act = m_bPreviewToggle;
    m_bPreviewToggle = !m_bPreviewToggle;
    if (!act) return;
    presentScratchFromBoard();
    m_Attributes.SetRect(kAttrDragRect, {m_ptStart.x, m_ptStart.y, p.x, p.y});
    {
        QPainter painter(&m_scratch);
        if (m_pCurEntity->m_nType == kEntityMultiangle) {
            auto* polygon = static_cast<CMultiangle*>(m_pCurEntity);
            polygon->m_ptRubber = p;
            polygon->Draw(painter, kDrawPreview);
        } else {
            m_pCurEntity->LoadAttributes();
            m_pCurEntity->Draw(painter, kDrawPreview);
        }
    }
    present(m_scratch);
    m_ptLast = p;
}

void CElectronicPenCore::mouseMovePick(POINT p)
{
    const int dx = p.x - m_ptLastDrag.x;
    const int dy = p.y - m_ptLastDrag.y;
    if (m_bMultiActive) {
        if (dx != 0 || dy != 0) undoableOnce();
        if (PageRecord* page = CurrentPage()) {
            for (auto& e : page->entities) {
                if (!e->m_bSelected) continue;
                if (e->m_nType == kEntityPen) {
                    e->InkMove(dx, dy, p.x, p.y, m_ptLastDrag.x, m_ptLastDrag.y);
                } else {
                    e->Move(dx, dy);
                }
            }
        }
        Redraw(true);
        m_rcMulti = m_rcMulti.offset(dx, dy);
        m_BigMultiTracker.m_rect = m_rcMulti;
        DrawSelectionMarks();
    } else if (m_pCurEntity) {
        if (m_nHitHandle >= 0 && (dx != 0 || dy != 0)) {
            undoableOnce();
            HandleDragStep(*m_pCurEntity, m_nHitHandle, m_ptLastDrag, p);
            Redraw(true);
            setTrackerFor(*m_pCurEntity);
        }
    } else {
        presentScratchFromBoard();
        {
            QPainter painter(&m_scratch);
            painter.setPen(QPen(QColor::fromRgba(kRubberBandColor), 1, Qt::DotLine));
            painter.setBrush(Qt::NoBrush);
            const RECT r = RECT{m_ptStart.x, m_ptStart.y, p.x, p.y}.normalized();
            painter.drawRect(QRect(r.left, r.top, r.width(), r.height()));
        }
        present(m_scratch);
    }
    m_ptLastDrag = p;
}

void CElectronicPenCore::OnLButtonUp(int x, int y)
{
    const POINT p = ToBoard(x, y);
    m_ptUp = p;
    m_bButtonDown = false;
    switch (m_nMode) {
        case kModeDraw:
            EndShape(p);
            break;
        case kModePick:
            mouseUpPick(p);
            break;
        case kModeRotate:
            if (isOnCurrentPage(m_pCurEntity) && m_nHitHandle >= 0 && !(p == m_ptStart)) {
                PushUndoSnapshot();
                RotateDrag(*m_pCurEntity, m_nHitHandle, m_ptStart, p, true);
            }
            m_bTracking = false;
            break;
        case kModeErase:
            eraseEnd(p);
            break;
        case kModeDragAll:
            m_bTracking = false;
            break;
        default:
            break;
    }
}

void CElectronicPenCore::mouseUpPick(POINT p)
{
    if (IsKeyDown(VK_CONTROL) || m_bMultiActive) return;
    if (m_pCurEntity) {
        // The step is applied once more at the release point.
        mouseMovePick(p);
        m_bTracking = false;
        return;
    }
    m_EntityList.ClearSelection(m_nCurPageId);
    Redraw(true);
    m_rcMulti = RECT{m_ptStart.x, m_ptStart.y, p.x, p.y}.normalized();
    if (m_EntityList.SelectInRect(m_nCurPageId, m_rcMulti)) {
        m_BigMultiTracker.m_rect = m_rcMulti;
        m_bMultiActive = true;
    }
    DrawSelectionMarks();
}

void CElectronicPenCore::EndShape(POINT p)
{
    if (m_nShapeKind == kEntityImage || !m_pCurEntity) return;
    m_Attributes.SetRect(kAttrDragRect, {m_ptStart.x, m_ptStart.y, p.x, p.y});
    CEntity* entity = m_pCurEntity;
    switch (entity->m_nType) {
        case kEntityLine:
            entity->LoadAttributes();
            [[fallthrough]];
        case kEntityColorPen:
        case kEntityTriangle:
        case kEntityCircle:
        case kEntityRectangle: {
            if (entity->m_bCreated) break;
            PushUndoSnapshot();
            entity->Create();
            {
                QPainter painter(&m_board);
                entity->Draw(painter, kDrawNormal);
            }
            entity->Send(0, false);
            break;
        }
        case kEntityMultiangle: {
            auto* polygon = static_cast<CMultiangle*>(entity);
            const int closing = polygon->ClosingPointCount();
            if (closing > 0 && polygon->Outline().PointCount() == closing) {
                PushUndoSnapshot();
                polygon->Create();
                QPainter painter(&m_board);
                polygon->Draw(painter, kDrawNormal);
                m_bPolygonInProgress = false;
            } else {
                presentScratchFromBoard();
                {
                    QPainter painter(&m_scratch);
                    polygon->Draw(painter, kDrawPreview);
                }
                present(m_scratch);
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
    present(m_board);
}

void CElectronicPenCore::OnRButtonDown(int x, int y)
{
    const POINT p = ToBoard(x, y);
    if (m_bPolygonInProgress && m_pCurEntity && m_pCurEntity->m_nType == kEntityMultiangle &&
        static_cast<CMultiangle*>(m_pCurEntity)->m_nPolygon == 0) {
        CEntity* polygon = m_pCurEntity;
        PushUndoSnapshot();
        polygon->Create();
        {
            QPainter painter(&m_board);
            polygon->Draw(painter, kDrawNormal);
        }
        m_bPolygonInProgress = false;
        present(m_board);
        polygon->Send(0, false);
        return;
    }
    if (m_nMode == kModePick || m_nMode == kModeRotate) {
        if (!m_pCurEntity) {
            if (CEntity* hit = m_EntityList.HitTest(m_nCurPageId, p.x, p.y)) {
                m_pCurEntity = hit;
                m_Tracker.m_rect = hit->m_rcHit;
                drawTrackerOnScratch(m_Tracker);
                m_nHitHandle = m_Tracker.HitTest(p.x, p.y);
            }
        }
        showMenu(m_pCurEntity ? kMenuEntity : kMenuBoard, p);
        return;
    }
    showMenu(kMenuBoard, p);
}

void CElectronicPenCore::showMenu(int menuId, POINT boardPoint)
{
    if (!m_pView) return;
    PopupMenuRequest request;
    request.menuId = menuId;
    const QPoint scroll = m_pView->ScrollPosition();
    request.clientPos = QPoint(boardPoint.x - scroll.x(), boardPoint.y - scroll.y());
    if (menuId == kMenuEntity) {
        if (!m_pCurEntity || m_pCurEntity->m_nType != kEntityImage || m_pCurEntity->m_bLocked) {
            request.disabled.insert(ID_LOCK_PICTURE);
        }
    } else if (!m_pClipEntity) {
        request.disabled.insert(ID_PASTE);
    }
    m_pView->ShowPopupMenu(request);
}

void CElectronicPenCore::OnTimer(unsigned id)
{
    if (id == kTimerPlayback) PlaybackStep();
}

void CElectronicPenCore::StartPlayback()
{
    m_playbackList.clear();
    if (const PageRecord* page = CurrentPage()) {
        for (const auto& e : page->entities) m_playbackList.push_back(e.get());
    }
    m_nPlaybackPos = 0;
    fillBackground(m_scratch);
    present(m_scratch);
    if (m_pView) m_pView->SetTimer(kTimerPlayback, kPlaybackIntervalMs);
}

void CElectronicPenCore::PlaybackStep()
{
    // The page may have changed under playback; only entities still on it are drawn.
    if (m_nPlaybackPos >= m_playbackList.size()) {
        if (m_pView) m_pView->KillTimer(kTimerPlayback);
        m_playbackList.clear();
        return;
    }
    CEntity* e = m_playbackList[m_nPlaybackPos++];
    const PageRecord* page = CurrentPage();
    const bool stillThere =
        page && std::any_of(page->entities.begin(), page->entities.end(), [e](const auto& p) { return p.get() == e; });
    if (stillThere) {
        QPainter painter(&m_scratch);
        e->Draw(painter, kDrawNormal);
    }
    present(m_scratch);
}

void CElectronicPenCore::OnInkStroke(std::shared_ptr<InkStroke> stroke)
{
    if (!stroke || !HasPages() || !IsTeacher()) return;
    const QPoint scroll = m_pView ? m_pView->ScrollPosition() : QPoint();
    const HWND view = m_pView ? m_pView->ViewHandle() : 0;
    PushUndoSnapshot();
    auto pen = std::make_unique<CEntityInkPen>(m_nCurPageId, view, this, std::move(stroke), scroll);
    pen->LoadAttributes();
    CEntity* added = pen.get();
    if (!m_EntityList.AddEntity(m_nCurPageId, std::move(pen))) return;
    {
        QPainter painter(&m_board);
        added->Draw(painter, kDrawNormal);
    }
    present(m_board);
    // The outline carries the stroke, so other boards and the file server get it too.
    added->Send(0, false);
}

}  // namespace slatix
