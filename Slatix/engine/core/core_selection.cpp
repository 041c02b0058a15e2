#include <QPainter>
#include <cmath>

#include "Slatix/engine/core/electronic_pen_core.h"
#include "Slatix/engine/model/image_entity.h"
#include "platform/core/trace.h"

namespace slatix {

namespace {
constexpr double kPi = 3.1415926535897;
constexpr QRgb kMarkForeground = 0xFFFFFFFF;
constexpr QRgb kMarkBackground = 0xFF00A2E8;

bool isPen(const CEntity& e) { return e.m_nType == kEntityPen; }

// Moves an entity; pencil strokes move through their ink.
void moveEntity(CEntity& e, int dx, int dy)
{
    if (isPen(e)) {
        e.InkMove(dx, dy, 0, 0, 0, 0);
    } else {
        e.Move(dx, dy);
    }
}

void transformEntity(CEntity& e, const QTransform& t)
{
    if (isPen(e)) {
        e.InkTransform(float(t.m11()), float(t.m12()), float(t.m21()), float(t.m22()), float(t.dx()), float(t.dy()), 0);
    } else {
        e.TransformGeometry(t);
    }
}

// The angle of a point seen from the centre, in degrees, the way every board computes it.
double angleFrom(POINT c, POINT p)
{
    const double dx = double(p.x - c.x);
    const double dy = double(p.y - c.y);
    if (dx == 0) return dy > 0 ? 90.0 : -90.0;
    return std::atan(dy / dx) * 180.0 / kPi;
}

struct Box
{
    float left, top, right, bottom;
};

Box deflatedHit(const CEntity& e)
{
    const int d = e.m_nWidth / 2;
    return {float(e.m_rcHit.left + d), float(e.m_rcHit.top + d), float(e.m_rcHit.right - d),
            float(e.m_rcHit.bottom - d)};
}
}  // namespace

bool CElectronicPenCore::isOnCurrentPage(const CEntity* entity) const
{
    const PageRecord* page = m_EntityList.GetPage(m_nCurPageId);
    if (!page || !entity) return false;
    for (const auto& e : page->entities) {
        if (e.get() == entity) return true;
    }
    return false;
}

void CElectronicPenCore::setTrackerFor(const CEntity& entity)
{
    m_Tracker.m_rect = entity.m_rcHit;
    drawTrackerOnScratch(m_Tracker);
}

void CElectronicPenCore::HandleDragStep(CEntity& e, int handle, POINT from, POINT to)
{
    if (handle == CTracker::kHitMiddle) {
        Trace("--------------------------pEntity->Move");
        moveEntity(e, to.x - from.x, to.y - from.y);
        return;
    }
    const float W = float(e.m_rcHit.width());
    const float H = float(e.m_rcHit.height());
    if (W <= 0 || H <= 0) return;
    const Box B = deflatedHit(e);
    float sx = 1;
    float sy = 1;
    float px = 0;
    float py = 0;
    const float dx = float(to.x - from.x);
    const float dy = float(to.y - from.y);
    switch (handle) {
        case CTracker::kHitTopLeft:
        case CTracker::kHitTopRight:
        case CTracker::kHitBottomRight:
        case CTracker::kHitBottomLeft: {
            const bool left = handle == CTracker::kHitTopLeft || handle == CTracker::kHitBottomLeft;
            const bool top = handle == CTracker::kHitTopLeft || handle == CTracker::kHitTopRight;
            const float gx = left ? -dx : dx;
            const float gy = top ? -dy : dy;
            px = left ? B.right : B.left;
            py = top ? B.bottom : B.top;
            if (isPen(e)) {
                sx = (W + gx) / W;
                sy = (H + gy) / H;
            } else if (gy < gx) {
                const float nw = W + gx;
                sx = nw / W;
                sy = (nw * (H / W)) / H;
            } else {
                const float nh = H + gy;
                sy = nh / H;
                sx = (nh * (W / H)) / W;
            }
            break;
        }
        case CTracker::kHitTop:
            sy = (H - dy) / H, px = B.left, py = B.bottom;
            break;
        case CTracker::kHitRight:
            sx = (W + dx) / W, px = B.left, py = B.top;
            break;
        case CTracker::kHitBottom:
            sy = (H + dy) / H, px = B.left, py = B.top;
            break;
        case CTracker::kHitLeft:
            sx = (W - dx) / W, px = B.right, py = B.top;
            break;
        default:
            return;
    }
    // A handle dragged across the opposite side would turn the entity inside out.
    if (sx <= 0 || sy <= 0) return;
    transformEntity(e, CEntity::ScaleAbout(sx, sy, px, py));
}

void CElectronicPenCore::RotateDrag(CEntity& e, int handle, POINT S, POINT E, bool send)
{
    if (S == E || handle < 0) return;
    const RECT R = e.m_rcHit;
    const float W = float(R.width());
    const float H = float(R.height());
    switch (handle) {
        case CTracker::kHitTopLeft:
        case CTracker::kHitTopRight:
        case CTracker::kHitBottomRight:
        case CTracker::kHitBottomLeft: {
            const POINT C{(R.left + R.right) / 2, (R.top + R.bottom) / 2};
            e.Rotate(static_cast<int>(angleFrom(C, E) - angleFrom(C, S)));
            break;
        }
        case CTracker::kHitTop:
        case CTracker::kHitRight:
        case CTracker::kHitBottom:
        case CTracker::kHitLeft: {
            if (isPen(e) || W <= 0 || H <= 0) break;
            const Box B = deflatedHit(e);
            // Stretch along the handle's axis, then shear; every shear factor is over the old width.
            if (handle == CTracker::kHitTop) {
                e.TransformGeometry(CEntity::ScaleAbout(1, (H + float(S.y - E.y)) / H, B.left, B.bottom));
                const Box nb = deflatedHit(e);
                e.TransformGeometry(CEntity::ShearAbout(float(S.x - E.x) / W, 0, nb.left, nb.bottom));
            } else if (handle == CTracker::kHitRight) {
                e.TransformGeometry(CEntity::ScaleAbout((W + float(E.x - S.x)) / W, 1, B.left, B.top));
                const Box nb = deflatedHit(e);
                e.TransformGeometry(CEntity::ShearAbout(0, float(E.y - S.y) / W, nb.left, nb.top));
            } else if (handle == CTracker::kHitBottom) {
                e.TransformGeometry(CEntity::ScaleAbout(1, (H + float(E.y - S.y)) / H, B.left, B.top));
                const Box nb = deflatedHit(e);
                e.TransformGeometry(CEntity::ShearAbout(float(E.x - S.x) / W, 0, nb.left, nb.top));
            } else {
                e.TransformGeometry(CEntity::ScaleAbout((W + float(S.x - E.x)) / W, 1, B.right, B.top));
                const Box nb = deflatedHit(e);
                e.TransformGeometry(CEntity::ShearAbout(0, float(S.y - E.y) / W, nb.right, nb.top));
            }
            break;
        }
        case CTracker::kHitMiddle:
            e.Move(E.x - S.x, E.y - S.y);
            break;
        default:
            return;
    }
    Redraw(true);
    if (isOnCurrentPage(&e)) setTrackerFor(e);
    if (sendAllowed(send)) {
        m_pLink->SendOperatorDrag(kOperatorRotateDrag, e.m_dwId, e.m_nPageId, S, E, handle);
    }
}

void CElectronicPenCore::RotateByAngle(CEntity& e, float value, bool send)
{
    if (value == 0) return;
    e.Rotate(-static_cast<int>(value));
    Redraw(true);
    if (isOnCurrentPage(&e)) setTrackerFor(e);
    if (sendAllowed(send)) m_pLink->SendOperatorAngle(e.m_dwId, e.m_nPageId, value);
}

void CElectronicPenCore::LayerOperation(int op, int pageId, std::uint32_t id, bool send)
{
    PageRecord* page = m_EntityList.GetPage(pageId);
    CEntity* entity = m_EntityList.FindEntity(pageId, id);
    if (!page || !entity) return;
    const int count = int(page->entities.size());
    const int index = m_EntityList.IndexOf(pageId, id);
    // A locked picture at the bottom stays the page's background.
    const CEntity& bottom = *page->entities.front();
    const int floor = (bottom.m_nType == kEntityImage && bottom.m_bLocked && bottom.m_dwId != id) ? 1 : 0;
    switch (op) {
        case kLayerTop:
            m_EntityList.MoveToIndex(pageId, id, count - 1);
            break;
        case kLayerBottom:
            m_EntityList.MoveToIndex(pageId, id, floor);
            break;
        case kLayerUp:
            m_EntityList.MoveToIndex(pageId, id, std::min(index + 1, count - 1));
            break;
        case kLayerDown:
            m_EntityList.MoveToIndex(pageId, id, std::max(index - 1, floor));
            break;
        case kLayerDelete:
            if (m_pCurEntity == entity) m_pCurEntity = nullptr;
            m_EntityList.RemoveEntity(pageId, id);
            entity = nullptr;
            break;
        default:
            return;
    }
    if (pageId == m_nCurPageId) {
        Redraw(true);
        if (entity && entity == m_pCurEntity) setTrackerFor(*entity);
    }
    if (sendAllowed(send)) m_pLink->SendLayerOperation(op, pageId, id);
}

void CElectronicPenCore::Copy()
{
    if ((Mode() != kModePick && Mode() != kModeRotate) || !isOnCurrentPage(m_pCurEntity)) return;
    m_pClipEntity = m_pCurEntity->Duplicate();
}

void CElectronicPenCore::Cut(bool send)
{
    if ((Mode() != kModePick && Mode() != kModeRotate) || !isOnCurrentPage(m_pCurEntity)) return;
    PushUndoSnapshot();
    m_pClipEntity = m_pCurEntity->Duplicate();
    const std::uint32_t id = m_pCurEntity->m_dwId;
    m_pCurEntity = nullptr;
    m_Tracker.m_rect = {};
    m_EntityList.RemoveEntity(m_nCurPageId, id);
    Redraw(true);
    if (sendAllowed(send)) m_pLink->SendLayerOperation(kLayerDelete, m_nCurPageId, id);
}

void CElectronicPenCore::Paste(POINT at, int pageId, bool send)
{
    if (!m_pClipEntity || !m_EntityList.GetPage(pageId)) return;
    if (pageId == m_nCurPageId && send) PushUndoSnapshot();
    std::unique_ptr<CEntity> copy = m_pClipEntity->Duplicate();
    if (!copy) return;
    copy->m_nPageId = pageId;
    const RECT h = copy->m_rcHit;
    moveEntity(*copy, at.x - (h.left + h.right) / 2, at.y - (h.top + h.bottom) / 2);
    CEntity* pasted = copy.get();
    if (!m_EntityList.AddEntity(pageId, std::move(copy))) return;
    if (pageId == m_nCurPageId) {
        m_pCurEntity = pasted;
        QPainter painter(&m_board);
        pasted->Draw(painter, kDrawNormal);
        painter.end();
        present(m_board);
    }
    if (send) {
        pasted->Send(0, false);
        if (auto* image = dynamic_cast<CEntityImage*>(pasted); image && m_pLink->HasRoomConnection()) {
            m_pLink->SendImage(image->m_dwId, pageId, image->m_strPath.toStdU16String(), false, image->m_rcBounds);
        }
    }
}

void CElectronicPenCore::DeleteSelection()
{
    PageRecord* page = CurrentPage();
    if (!page) return;
    const bool any =
        std::any_of(page->entities.begin(), page->entities.end(), [](const auto& e) { return e->m_bSelected != 0; });
    if (any) PushUndoSnapshot();
    m_EntityList.DeleteSelected(m_nCurPageId);
    m_pCurEntity = nullptr;
    m_Tracker.m_rect = {};
    m_rcMulti = {};
    m_BigMultiTracker.m_rect = {};
    m_bMultiActive = false;
    Redraw(true);
}

void CElectronicPenCore::Nudge(int dx, int dy)
{
    PageRecord* page = CurrentPage();
    if (!page) return;
    if (m_bMultiActive) {
        PushUndoSnapshot();
        for (auto& e : page->entities) {
            if (e->m_bSelected) moveEntity(*e, dx, dy);
        }
        Redraw(true);
        m_rcMulti = m_rcMulti.offset(dx, dy);
        m_BigMultiTracker.m_rect = m_rcMulti;
        DrawSelectionMarks();
    } else if (isOnCurrentPage(m_pCurEntity)) {
        PushUndoSnapshot();
        moveEntity(*m_pCurEntity, dx, dy);
        Redraw(true);
        setTrackerFor(*m_pCurEntity);
    }
}

void CElectronicPenCore::ToggleLockCurrent()
{
    if (!isOnCurrentPage(m_pCurEntity) || m_pCurEntity->m_nType != kEntityImage) return;
    m_pCurEntity->m_bLocked = m_pCurEntity->m_bLocked ? 0 : 1;
}

void CElectronicPenCore::SetAllPicturesLocked(bool locked) { m_EntityList.SetPicturesLocked(m_nCurPageId, locked); }

void CElectronicPenCore::DrawSelectionMarks()
{
    if (m_board.isNull()) return;
    presentScratchFromBoard();
    {
        QPainter painter(&m_scratch);
        QBrush hatch(QColor::fromRgba(kMarkForeground), Qt::Dense3Pattern);
        if (const PageRecord* page = CurrentPage()) {
            for (const auto& e : page->entities) {
                if (!e->m_bSelected) continue;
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
        if (m_bMultiActive) m_BigMultiTracker.Draw(painter);
    }
    present(m_scratch);
}

bool CElectronicPenCore::OnEditCommand(int command, QPoint clientPos)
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
    if (!known) return false;
    // A half-drawn shape never survives an edit command. The current entity and
    // the selection are kept: the command acts on them.
    CEntity* keep = m_pCurEntity && m_pCurEntity->m_bCreated ? m_pCurEntity : nullptr;
    AbortUnfinished();
    m_pCurEntity = keep;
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
            const POINT at = ToBoard(clientPos.x(), clientPos.y());
            Paste(at, m_nCurPageId, true);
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
    if (!isOnCurrentPage(m_pCurEntity)) return true;
    for (const auto& r : kRotations) {
        if (r.command == command) {
            PushUndoSnapshot();
            RotateByAngle(*m_pCurEntity, r.angle, true);
        }
    }
    for (const auto& l : kLayers) {
        if (l.command == command) {
            PushUndoSnapshot();
            LayerOperation(l.op, m_nCurPageId, m_pCurEntity->m_dwId, true);
        }
    }
    return true;
}

}  // namespace slatix
