/*
 * Finds the box an eraser must reach on an entity, turns an area eraser's rectangle or a free
 * eraser's touching point runs into a Region cut to that box, and adds it to the entity's erased
 * region. Every write goes through addErased, which reports a change only when some of the new
 * area was not already erased, so callers learn whether anything actually happened. Locked
 * entities and areas outside the box leave the entity untouched.
 */
#include <cmath>

#include "Slatix/engine/model/entity.h"

namespace slatix {

namespace {
// The circle reaches the box when the box's nearest point, found by clamping each coordinate, lies
// within r. Example: box 0..10 by 0..10, centre (13, 5), r 3: nearest point (10, 5), distance² 9 ≤
// 9, so it touches.
bool circleTouches(const QRectF& box, double cx, double cy, double r)
{
    const double nx = std::clamp(cx, box.left(), box.right());
    const double ny = std::clamp(cy, box.top(), box.bottom());
    return (cx - nx) * (cx - nx) + (cy - ny) * (cy - ny) <= r * r;
}
}  // namespace

RECT CEntity::EraseTestBox() const
{
    if (m_nType == kEntityPen) return m_rcHit;
    if (m_nType == kEntityLine) return m_rcHit.inflated(50);
    // The outline's bounds widened by the pen it is drawn with.
    const QRectF b = m_Path.GetBounds();
    // Half the drawn pen width: width 4 at scale 150 gives 3.
    const double half = double(m_nWidth) * m_nScale / 100.0 / 2.0;
    // Floor and ceil round outward so the whole-pixel box never cuts into the pen.
    return {int(std::floor(b.left() - half)), int(std::floor(b.top() - half)), int(std::ceil(b.right() + half)),
            int(std::ceil(b.bottom() + half))};
}

bool CEntity::addErased(const Region& area)
{
    if (area.IsEmpty()) return false;
    Region added = area;
    added.Exclude(m_Region);
    // The area lies wholly inside what is already erased, so the region is left as it is and no
    // change is reported.
    if (added.IsEmpty()) return false;
    EditErasedRegion().Union(area);
    return true;
}

bool CEntity::EraseRect(const RECT& rect)
{
    if (m_bLocked) return false;
    const RECT box = EraseTestBox();
    const RECT r = rect.normalized();
    const QRectF inter =
        QRectF(r.left, r.top, r.width(), r.height()).intersected(QRectF(box.left, box.top, box.width(), box.height()));
    constexpr double kEpsilon = 1.1920929e-7;
    // An intersection thinner than kEpsilon in either direction erases nothing.
    if (inter.width() <= kEpsilon || inter.height() <= kEpsilon) return false;
    return addErased(Region::FromRect(inter));
}

bool CEntity::EraseStroke(const std::vector<POINT>& points, int width)
{
    if (m_bLocked || points.empty()) return false;
    const RECT b = EraseTestBox();
    const QRectF box(b.left, b.top, b.width(), b.height());
    // Eraser radius in page units, used only to pick touching points: width 20 at scale 50 gives
    // 5.
    const double radius = double(m_nScale) * width / 100.0 / 2.0;
    // Runs of touching points become polylines; a point off the box ends a run.
    GdiPath stroke;
    std::vector<QPointF> run;
    auto flush = [&] {
        if (run.empty()) return;
        stroke.StartFigure();
        if (run.size() == 1) {
            // A lone touching point becomes a zero-length line so the widened stroke still covers
            // a dot.
            stroke.AddLine(float(run[0].x()), float(run[0].y()), float(run[0].x()), float(run[0].y()));
        } else {
            stroke.AddLines(run);
        }
        run.clear();
    };
    for (const POINT& p : points) {
        if (circleTouches(box, p.x, p.y, radius)) {
            run.emplace_back(p.x, p.y);
        } else {
            flush();
        }
    }
    flush();
    if (stroke.IsEmpty()) return false;
    Region area = Region::FromPath(GdiPath::FromPainterPath(stroke.Widen(float(width))));
    // Cut to the test box so the erased region never reaches past the entity's box.
    area.Intersect(Region::FromRect(box));
    return addErased(area);
}

}  // namespace slatix
