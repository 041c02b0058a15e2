/*
 * Turns selection-handle drags into moves, resizes, rotations, stretches and shears of one entity.
 * Pen strokes change through InkMove and InkTransform, and every other entity through Move and
 * TransformGeometry; MoveEntity and transformEntity make that choice. DragHandle builds one scale
 * about the side or corner opposite the handle. Its pivot comes from the hit rectangle shrunk by
 * half the entity's width. RotateDragHandle rotates corners about the hit rectangle's centre, or
 * stretches then shears along an edge, reading the shrunk box again between those two steps.
 */
#include "Slatix/engine/core/entity_transforms.h"

#include <cmath>

#include "Slatix/engine/model/entity.h"
#include "platform/core/trace.h"

namespace slatix {

namespace {
constexpr double kPi = 3.1415926535897;

bool isPen(const CEntity& e) { return e.m_nType == kEntityPen; }

// InkTransform takes the matrix as six floats (m11, m12, m21, m22, dx, dy) plus a trailing 0,
// while other entities take the QTransform itself.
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
    // A dx of 0 would divide by zero, so a point straight above or below gives ±90. A point equal
    // to the centre gives -90.
    if (dx == 0) return dy > 0 ? 90.0 : -90.0;
    // atan only spans -90..90, so opposite points read the same angle: from (0,0), both (10,10)
    // and (-10,-10) give 45.
    return std::atan(dy / dx) * 180.0 / kPi;
}

struct Box
{
    float left, top, right, bottom;
};

// Shrinks the hit rectangle by half the entity's width on every side. A hit rect of 0..100 with
// m_nWidth 6 gives 3..97; integer division drops the odd pixel, so width 5 gives 2.
Box deflatedHit(const CEntity& e)
{
    const int d = e.m_nWidth / 2;
    return {float(e.m_rcHit.left + d), float(e.m_rcHit.top + d), float(e.m_rcHit.right - d),
            float(e.m_rcHit.bottom - d)};
}
}  // namespace

void MoveEntity(CEntity& e, int dx, int dy)
{
    if (isPen(e)) {
        e.InkMove(dx, dy, 0, 0, 0, 0);
    } else {
        e.Move(dx, dy);
    }
}

void DragHandle(CEntity& e, int handle, POINT from, POINT to)
{
    if (handle == CTracker::kHitMiddle) {
        Trace("--------------------------pEntity->Move");
        MoveEntity(e, to.x - from.x, to.y - from.y);
        return;
    }
    // W and H are the undeflated hit size, while the pivot box B is deflated.
    const float W = float(e.m_rcHit.width());
    const float H = float(e.m_rcHit.height());
    // Every scale factor below divides by W or H, so a zero-sized or inverted hit rectangle leaves
    // the entity untouched.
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
            // gx and gy are growth: dragging a left or top handle left or up, with negative dx or
            // dy, enlarges the box.
            const float gx = left ? -dx : dx;
            const float gy = top ? -dy : dy;
            // The pivot is the opposite corner of the deflated box, so that corner stays put.
            px = left ? B.right : B.left;
            py = top ? B.bottom : B.top;
            // Pen strokes scale each axis independently and can change their aspect ratio.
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
        // Edge handles scale one axis; top and left subtract the drag because moving them up or
        // left grows the box. Example: H=50 with the top dragged up 10 (dy=-10) gives sy=60/50=1.2
        // about the bottom edge.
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

bool RotateDragHandle(CEntity& e, int handle, POINT S, POINT E)
{
    // R is copied before any change, so the rotation centre and sizes come from the entity as it
    // was.
    const RECT R = e.m_rcHit;
    const float W = float(R.width());
    const float H = float(R.height());
    switch (handle) {
        case CTracker::kHitTopLeft:
        case CTracker::kHitTopRight:
        case CTracker::kHitBottomRight:
        case CTracker::kHitBottomLeft: {
            // The centre uses integer halves, so odd sums round toward zero.
            const POINT C{(R.left + R.right) / 2, (R.top + R.bottom) / 2};
            // The angle difference is truncated toward zero, so 44.9 degrees rotates by 44.
            e.Rotate(static_cast<int>(angleFrom(C, E) - angleFrom(C, S)));
            return true;
        }
        case CTracker::kHitTop:
        case CTracker::kHitRight:
        case CTracker::kHitBottom:
        case CTracker::kHitLeft: {
            // Pen strokes and empty rectangles report the handle as handled but change nothing.
            if (isPen(e) || W <= 0 || H <= 0) return true;
            const Box B = deflatedHit(e);
            // Stretch along the handle's axis, then shear; every shear factor is over the old width.
            if (handle == CTracker::kHitTop) {
                e.TransformGeometry(CEntity::ScaleAbout(1, (H + float(S.y - E.y)) / H, B.left, B.bottom));
                // The box is read again after the stretch instead of reusing B, so the shear
                // pivots on the entity as stretched.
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
            e.KeepStoredPrecision();
            return true;
        }
        case CTracker::kHitMiddle:
            // In this mode the middle handle calls Move for every entity type, pen strokes
            // included, unlike MoveEntity.
            e.Move(E.x - S.x, E.y - S.y);
            return true;
        default:
            // Unknown handles leave the entity untouched and report false.
            return false;
    }
}

}  // namespace slatix
