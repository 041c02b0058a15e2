/*
 * Stores strokes and the shared-pointer collection that holds them. Each InkStroke keeps its raw
 * points and its fitted Bézier control points side by side; Move and Transform, and
 * ScaleTransform, Rotate and ScaleToRectangle through Transform, update both lists, so the curve
 * is never refitted. Ids come from one atomic counter. InkStrokes keeps strokes in insertion order
 * and finds them by id with a linear search.
 */
#include "platform/ink/ink_stroke.h"

#include <algorithm>
#include <atomic>

#include "platform/ink/ink_smoothing.h"

namespace slatix {
namespace {

// The counter is atomic, so strokes can be constructed on any thread; the post-increment hands out
// 1, 2, 3 and so on.
std::atomic<int> g_nextStrokeId{1};

}  // namespace

// FitBezier reads m_points, which is declared before m_bezier and so already holds the moved-in
// points when this initialiser runs.
InkStroke::InkStroke(std::vector<InkPoint> points, const InkDrawingAttributes& attributes)
    : m_id(g_nextStrokeId++),
      m_points(std::move(points)),
      m_attributes(attributes),
      // Jitter below a pixel is noise from the digitiser, not shape.
      m_bezier(FitBezier(m_points, kInkUnitsPerPixel))
{
}

QRectF InkStroke::GetBoundingBox() const { return BezierBounds(m_bezier); }

void InkStroke::Move(double dx, double dy)
{
    for (InkPoint& p : m_points) {
        p.x += dx;
        p.y += dy;
    }
    for (QPointF& p : m_bezier) {
        p += QPointF(dx, dy);
    }
}

void InkStroke::Transform(const QTransform& m)
{
    for (InkPoint& p : m_points) {
        // Pressure is left unchanged; only the coordinates are mapped in place.
        m.map(p.x, p.y, &p.x, &p.y);
    }
    for (QPointF& p : m_bezier) {
        p = m.map(p);
    }
}

void InkStroke::ScaleTransform(double sx, double sy) { Transform(QTransform::fromScale(sx, sy)); }

void InkStroke::Rotate(double degrees, const QPointF& centre)
{
    // QTransform applies the last call first: points move by −centre, then rotate, then move back
    // by centre.
    QTransform m;
    m.translate(centre.x(), centre.y());
    m.rotate(degrees);
    m.translate(-centre.x(), -centre.y());
    Transform(m);
}

void InkStroke::ScaleToRectangle(const QRectF& r)
{
    const QRectF box = GetBoundingBox();
    // Without a curve the box is empty and there is nothing to place.
    if (m_bezier.empty()) {
        return;
    }
    // x' = r.left + (x - box.left) * r.width / box.width, and likewise for y;
    // an axis without extent is placed at r's centre.
    double sx = 0;
    // With box.left = 100, width 500 and r.left = 0, width 1000: sx = 2 and dx = −200, so x = 100
    // maps to 0 and x = 600 maps to 1000. At zero width, sx = 0 puts every x at r's centre.
    double dx = r.center().x();
    if (box.width() > 0) {
        sx = r.width() / box.width();
        dx = r.left() - box.left() * sx;
    }
    double sy = 0;
    double dy = r.center().y();
    if (box.height() > 0) {
        sy = r.height() / box.height();
        dy = r.top() - box.top() * sy;
    }
    Transform(QTransform(sx, 0, 0, sy, dx, dy));
}

void InkStrokes::Add(std::shared_ptr<InkStroke> stroke)
{
    // The null test comes before any dereference; a duplicate is recognised by id alone.
    if (!stroke || FindById(stroke->Id())) {
        return;
    }
    m_strokes.push_back(std::move(stroke));
}

bool InkStrokes::Remove(int id)
{
    // Only the first match is erased, and only the collection's reference goes; other holders of
    // the pointer keep the stroke.
    const auto it = std::find_if(m_strokes.begin(), m_strokes.end(), [id](const auto& s) { return s->Id() == id; });
    if (it == m_strokes.end()) {
        return false;
    }
    m_strokes.erase(it);
    return true;
}

std::shared_ptr<InkStroke> InkStrokes::Item(int i) const
{
    if (i < 0 || i >= Count()) {
        return nullptr;
    }
    return m_strokes[static_cast<std::size_t>(i)];
}

std::shared_ptr<InkStroke> InkStrokes::FindById(int id) const
{
    const auto it = std::find_if(m_strokes.begin(), m_strokes.end(), [id](const auto& s) { return s->Id() == id; });
    return it == m_strokes.end() ? nullptr : *it;
}

std::shared_ptr<InkStroke> InkStrokes::CreateStroke(std::vector<InkPoint> points,
                                                    const InkDrawingAttributes& attributes)
{
    // No duplicate check is needed because the stroke has just received a fresh id.
    auto stroke = std::make_shared<InkStroke>(std::move(points), attributes);
    m_strokes.push_back(stroke);
    return stroke;
}

}  // namespace slatix
