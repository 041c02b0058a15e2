/*
 * GdiPath keeps a GDI+-style array of float points, each with a type byte, and builds it through
 * the Add methods. Each Add method writes start, line or Bézier types and the close flag, while
 * m_newFigure records whether the next point begins a figure. FromPainterPath and ToPainterPath
 * convert between this array and QPainterPath. GetBounds works on the array directly. Widen,
 * IsVisible and IsOutlineVisible go through ToPainterPath and Qt's stroker. Type bits outside the
 * low three are stored untouched and only read for the close flag.
 */
#include "platform/gdi/gdi_path.h"

#include <QPainterPathStroker>
#include <algorithm>
#include <cmath>
#include <limits>

namespace slatix {

namespace {

constexpr std::uint8_t kTypeMask = PathPointTypePathTypeMask;

// Control-point distance of a quarter ellipse drawn as one cubic, as a fraction of
// the radius: 4/3 (√2 − 1).
constexpr double kEllipseKappa = 0.5522847498307936;

// Keeps only the low three bits. For example, 0x83 gives 3 (Bézier), so the close flag and the
// marker and dash bits never change how a point is classified.
std::uint8_t baseType(std::uint8_t t) { return t & kTypeMask; }

PathPoint makePoint(double x, double y, std::uint8_t type)
{
    return PathPoint{static_cast<float>(x), static_cast<float>(y), type};
}

// Starts at +inf/−inf so the first added point sets both ends; callers only read it after adding
// at least one point.
struct Extent
{
    static constexpr double kInf = std::numeric_limits<double>::infinity();
    double minX = kInf, minY = kInf, maxX = -kInf, maxY = -kInf;
    void addX(double x)
    {
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
    }
    void addY(double y)
    {
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    void add(double x, double y)
    {
        addX(x);
        addY(y);
    }
};

// Extremes of one coordinate of a cubic strictly inside (0, 1): roots of the derivative.
template <typename Fn>
void forCubicExtremes(double p0, double p1, double p2, double p3, Fn&& fn)
{
    // With these three values, a·t² + b·t + c is one third of the derivative of the cubic. For
    // example, p = 0, 1, 1, 0 gives a = 0, b = −2 and c = 1.
    const double a = -p0 + 3 * p1 - 3 * p2 + p3;
    const double b = 2 * (p0 - 2 * p1 + p2);
    const double c = p1 - p0;
    auto at = [&](double t) {
        const double u = 1 - t;
        return u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
    };
    auto consider = [&](double t) {
        if (t > 0 && t < 1) fn(at(t));
    };
    // When the quadratic term vanishes, the equation is linear. In the example above, t = −c/b =
    // 0.5 and the curve peaks at 0.75.
    if (std::abs(a) < 1e-12) {
        if (std::abs(b) > 1e-12) consider(-c / b);
        return;
    }
    const double disc = b * b - 4 * a * c;
    // With no real root the coordinate is monotone, so the end points already bound it.
    if (disc < 0) return;
    const double s = std::sqrt(disc);
    consider((-b + s) / (2 * a));
    consider((-b - s) / (2 * a));
}

}  // namespace

GdiPath::GdiPath() = default;

GdiPath GdiPath::FromPoints(std::vector<PathPoint> pts)
{
    GdiPath p;
    p.m_points = std::move(pts);
    // A path that ends on a closed figure, or holds no points, makes the next Add start a new
    // figure.
    p.m_newFigure = p.m_points.empty() || (p.m_points.back().type & PathPointTypeCloseSubpath) != 0;
    return p;
}

GdiPath GdiPath::FromPainterPath(const QPainterPath& path)
{
    std::vector<PathPoint> pts;
    pts.reserve(static_cast<std::size_t>(path.elementCount()));
    std::size_t figureStart = 0;
    // QPainterPath marks a closed subpath only by a final line back to its start;
    // GDI+ marks it with a flag and leaves that line implicit.
    auto finishFigure = [&] {
        // A figure needs at least three points to return to its start around something; shorter
        // ones are left open.
        const std::size_t count = pts.size() - figureStart;
        if (count < 3) return;
        const PathPoint& first = pts[figureStart];
        PathPoint& last = pts.back();
        // Exact float comparison is used: the subpath counts as closed only if its last point
        // lands exactly on its first.
        if (last.x != first.x || last.y != first.y) return;
        // Only a closing straight line is dropped. If a curve ends on the start, its last point
        // stays and carries the flag.
        if (baseType(last.type) == PathPointTypeLine) {
            pts.pop_back();
        }
        pts.back().type |= PathPointTypeCloseSubpath;
    };
    const int n = path.elementCount();
    for (int i = 0; i < n; ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        switch (e.type) {
            case QPainterPath::MoveToElement:
                finishFigure();
                figureStart = pts.size();
                pts.push_back(makePoint(e.x, e.y, PathPointTypeStart));
                break;
            case QPainterPath::LineToElement:
                pts.push_back(makePoint(e.x, e.y, PathPointTypeLine));
                break;
            case QPainterPath::CurveToElement:
            // The control points and the end point of a cubic each become one Bézier point, so
            // every cubic adds three.
            case QPainterPath::CurveToDataElement:
                pts.push_back(makePoint(e.x, e.y, PathPointTypeBezier));
                break;
        }
    }
    finishFigure();
    // FromPoints derives m_newFigure again from the close flag that finishFigure may have just
    // set.
    return FromPoints(std::move(pts));
}

void GdiPath::Reset()
{
    m_points.clear();
    m_newFigure = true;
}

void GdiPath::StartFigure() { m_newFigure = true; }

void GdiPath::CloseFigure()
{
    // On an empty path nothing is flagged, but the next point still starts a figure.
    if (!m_points.empty()) m_points.back().type |= PathPointTypeCloseSubpath;
    m_newFigure = true;
}

void GdiPath::appendContinuing(std::span<const QPointF> pts, std::uint8_t restType)
{
    if (pts.empty()) return;
    // If a figure is open, the first point joins it as a line point. For example, AddLine(0,0,1,1)
    // followed by AddLine(2,2,3,3) gives the types start, line, line, line.
    const bool start = m_newFigure || m_points.empty();
    m_points.push_back(makePoint(pts[0].x(), pts[0].y(), start ? PathPointTypeStart : PathPointTypeLine));
    for (std::size_t i = 1; i < pts.size(); ++i) m_points.push_back(makePoint(pts[i].x(), pts[i].y(), restType));
    m_newFigure = false;
}

void GdiPath::appendClosedFigure(std::span<const QPointF> pts)
{
    // Always begins a new figure, whatever m_newFigure says. It needs at least one point, and its
    // callers pass four, or three or more.
    m_points.push_back(makePoint(pts[0].x(), pts[0].y(), PathPointTypeStart));
    for (std::size_t i = 1; i < pts.size(); ++i) {
        m_points.push_back(makePoint(pts[i].x(), pts[i].y(), PathPointTypeLine));
    }
    m_points.back().type |= PathPointTypeCloseSubpath;
    m_newFigure = true;
}

void GdiPath::AddLine(float x1, float y1, float x2, float y2)
{
    const QPointF pts[2] = {QPointF(x1, y1), QPointF(x2, y2)};
    appendContinuing(pts, PathPointTypeLine);
}

void GdiPath::AddLines(std::span<const QPointF> pts) { appendContinuing(pts, PathPointTypeLine); }

void GdiPath::AddBeziers(std::span<const QPointF> pts)
{
    // Accepts 4, 7, 10… points; for example, 5 or 6 points add nothing.
    if (pts.size() < 4 || (pts.size() - 1) % 3 != 0) return;
    appendContinuing(pts, PathPointTypeBezier);
}

void GdiPath::AddRectangle(const QRectF& r)
{
    // A zero-sized rectangle still adds four (coincident) points.
    const QPointF pts[4] = {r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()};
    appendClosedFigure(pts);
}

void GdiPath::AddEllipse(const QRectF& r)
{
    // The points run from the rightmost point through the larger-y side, then left, then the
    // smaller-y side, and back to the right: one start point plus twelve Bézier points make four
    // quarter-arc cubics, each with its control points at kappa times the radius.
    const double rx = r.width() / 2, ry = r.height() / 2;
    const double cx = r.x() + rx, cy = r.y() + ry;
    const double kx = kEllipseKappa * rx, ky = kEllipseKappa * ry;
    const double left = r.x(), top = r.y(), right = r.x() + r.width(), bottom = r.y() + r.height();
    const double xy[13][2] = {
        {right, cy},     {right, cy + ky}, {cx + kx, bottom}, {cx, bottom},   {cx - kx, bottom},
        {left, cy + ky}, {left, cy},       {left, cy - ky},   {cx - kx, top}, {cx, top},
        {cx + kx, top},  {right, cy - ky}, {right, cy},
    };
    m_points.push_back(makePoint(xy[0][0], xy[0][1], PathPointTypeStart));
    for (int i = 1; i < 13; ++i) m_points.push_back(makePoint(xy[i][0], xy[i][1], PathPointTypeBezier));
    m_points.back().type |= PathPointTypeCloseSubpath;
    m_newFigure = true;
}

void GdiPath::AddPolygon(std::span<const QPointF> pts)
{
    if (pts.size() < 3) return;
    appendClosedFigure(pts);
}

void GdiPath::AddPath(const GdiPath& other, bool connect)
{
    if (other.m_points.empty()) return;
    // Joining needs both the request and an open figure in this path; otherwise other's figures
    // are appended exactly as they are.
    const bool join = connect && !m_newFigure && !m_points.empty();
    const std::size_t base = m_points.size();
    m_points.insert(m_points.end(), other.m_points.begin(), other.m_points.end());
    // Only the base type of other's first point changes, to a line; its flag bits are kept.
    if (join && baseType(m_points[base].type) == PathPointTypeStart) {
        m_points[base].type = static_cast<std::uint8_t>((m_points[base].type & ~kTypeMask) | PathPointTypeLine);
    }
    // The open or closed state now comes from other's end. For example, if other ends closed, the
    // next Add starts a new figure.
    m_newFigure = other.m_newFigure;
}

void GdiPath::Transform(const QTransform& m)
{
    for (PathPoint& p : m_points) {
        qreal x = 0, y = 0;
        // Mapping happens in qreal and is then narrowed back to float, so each point is rounded
        // once per transform.
        m.map(qreal(p.x), qreal(p.y), &x, &y);
        p.x = static_cast<float>(x);
        p.y = static_cast<float>(y);
    }
}

void GdiPath::Translate(float dx, float dy)
{
    for (PathPoint& p : m_points) {
        p.x += dx;
        p.y += dy;
    }
}

QRectF GdiPath::GetBounds() const
{
    if (m_points.empty()) return QRectF();
    Extent e;
    const std::size_t n = m_points.size();
    for (std::size_t i = 0; i < n; ++i) {
        const PathPoint& p = m_points[i];
        // A Bézier triple needs the point before it as the curve's start, so a run at index 0 or
        // cut short is treated as plain points.
        const bool curve = i > 0 && i + 2 < n && baseType(p.type) == PathPointTypeBezier &&
                           baseType(m_points[i + 1].type) == PathPointTypeBezier &&
                           baseType(m_points[i + 2].type) == PathPointTypeBezier;
        if (!curve) {
            e.add(p.x, p.y);
            continue;
        }
        // Control points bound the curve only loosely; take the end point and the
        // curve's own turning points instead.
        const PathPoint& p0 = m_points[i - 1];
        const PathPoint& c2 = m_points[i + 1];
        const PathPoint& p3 = m_points[i + 2];
        // The curve's start was added as the previous point, so only its end and its interior
        // turning points need adding.
        e.add(p3.x, p3.y);
        forCubicExtremes(p0.x, p.x, c2.x, p3.x, [&](double x) { e.addX(x); });
        forCubicExtremes(p0.y, p.y, c2.y, p3.y, [&](double y) { e.addY(y); });
        // The two points after this one belong to the same cubic and have just been handled.
        i += 2;
    }
    // A single point, or collinear points, gives a zero width or zero height.
    return QRectF(e.minX, e.minY, e.maxX - e.minX, e.maxY - e.minY);
}

QPainterPath GdiPath::ToPainterPath() const
{
    QPainterPath path;
    // Winding matches the fill mode GdiPath assumes for every path.
    path.setFillRule(Qt::WindingFill);
    bool inFigure = false;
    const std::size_t n = m_points.size();
    for (std::size_t i = 0; i < n; ++i) {
        const PathPoint& p = m_points[i];
        const std::uint8_t t = baseType(p.type);
        // The flags that decide closing come from the last point consumed in this step; for a
        // cubic that is its third point.
        std::uint8_t lastType = p.type;
        // The first point, and any point after a closed subpath, opens a subpath whatever its type
        // says.
        if (t == PathPointTypeStart || !inFigure) {
            path.moveTo(p.x, p.y);
            inFigure = true;
        } else if (t == PathPointTypeBezier && i + 2 < n && baseType(m_points[i + 1].type) == PathPointTypeBezier &&
                   baseType(m_points[i + 2].type) == PathPointTypeBezier) {
            const PathPoint& c2 = m_points[i + 1];
            const PathPoint& e = m_points[i + 2];
            path.cubicTo(p.x, p.y, c2.x, c2.y, e.x, e.y);
            lastType = e.type;
            i += 2;
        } else {
            path.lineTo(p.x, p.y);
        }
        if (lastType & PathPointTypeCloseSubpath) {
            path.closeSubpath();
            // After closing, the next point needs a moveTo even if it is marked as a line.
            inFigure = false;
        }
    }
    return path;
}

QPainterPath GdiPath::Widen(float width, Qt::PenCapStyle cap) const
{
    // The negated test also rejects a NaN width, which would fail width > 0.
    if (!(width > 0) || m_points.empty()) return QPainterPath();
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setJoinStyle(Qt::RoundJoin);
    stroker.setCapStyle(cap);
    QPainterPath area = stroker.createStroke(ToPainterPath());
    area.setFillRule(Qt::WindingFill);
    // With flat caps a single-point figure covers nothing, so there are no dots to add.
    if (cap == Qt::FlatCap) return area;

    QPainterPath dots;
    dots.setFillRule(Qt::WindingFill);
    const double r = width / 2.0;
    const std::size_t n = m_points.size();
    // A figure runs until the next start point, or until the point after one that carries the
    // close flag.
    for (std::size_t start = 0; start < n;) {
        std::size_t end = start + 1;
        while (end < n && baseType(m_points[end].type) != PathPointTypeStart &&
               !(m_points[end - 1].type & PathPointTypeCloseSubpath)) {
            ++end;
        }
        const PathPoint& first = m_points[start];
        // A one-point figure counts as degenerate, as does a figure that repeats one point.
        const bool degenerate = std::all_of(m_points.begin() + long(start), m_points.begin() + long(end),
                                            [&](const PathPoint& p) { return p.x == first.x && p.y == first.y; });
        if (degenerate) {
            // The box is width by width, centred on the point, so the dot's diameter equals the
            // pen width.
            const QRectF box(first.x - r, first.y - r, width, width);
            if (cap == Qt::RoundCap) {
                dots.addEllipse(box);
            } else {
                dots.addRect(box);
            }
        }
        start = end;
    }
    if (dots.isEmpty()) return area;
    // Union is computed only when both parts have something in them.
    return area.isEmpty() ? dots : area.united(dots);
}

// The test uses a winding fill. An empty path is rejected before any conversion.
bool GdiPath::IsVisible(const QPointF& p) const { return !m_points.empty() && ToPainterPath().contains(p); }

// Uses Widen's default round caps, so a single-point figure counts as a dot of that width.
bool GdiPath::IsOutlineVisible(const QPointF& p, float penWidth) const { return Widen(penWidth).contains(p); }

}  // namespace slatix
