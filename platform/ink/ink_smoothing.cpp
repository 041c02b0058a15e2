#include "platform/ink/ink_smoothing.h"

#include <algorithm>
#include <cmath>

namespace slatix {
namespace {

double Distance(const QPointF& a, const QPointF& b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }

std::vector<QPointF> KeptPoints(std::span<const InkPoint> points, double minDistance)
{
    std::vector<QPointF> kept;
    if (points.empty()) {
        return kept;
    }
    kept.reserve(points.size());
    kept.emplace_back(points.front().x, points.front().y);
    for (const InkPoint& p : points.subspan(1)) {
        const QPointF q(p.x, p.y);
        if (Distance(q, kept.back()) >= minDistance) {
            kept.push_back(q);
        }
    }
    // The pen lifted where the last point is, so the curve must end there even
    // when that point was too close to keep.
    const QPointF last(points.back().x, points.back().y);
    if (kept.back() != last) {
        if (kept.size() > 1) {
            // Never a zero-length segment: the kept point before is at least
            // minDistance from the replaced one, so more than 0 from `last`.
            kept.back() = last;
        } else {
            kept.push_back(last);
        }
    }
    return kept;
}

// One inner control point of the centripetal Catmull-Rom segment, as Bézier.
// `near` is the segment end it belongs to, `far` the other end, `outer` the
// neighbour beyond `near`; dOuter and dSegment are square roots of the lengths
// (the centripetal parameterisation).
QPointF Control(const QPointF& outer, const QPointF& near, const QPointF& far, double dOuter, double dSegment)
{
    if (dOuter <= 0.0) {
        return near + (far - near) / 3.0;
    }
    const double o2 = dOuter * dOuter;
    const double s2 = dSegment * dSegment;
    return (o2 * far - s2 * outer + (2 * o2 + 3 * dOuter * dSegment + s2) * near) / (3 * dOuter * (dOuter + dSegment));
}

void Include(double v, double& lo, double& hi)
{
    lo = std::min(lo, v);
    hi = std::max(hi, v);
}

// Widens [lo, hi] by the extrema of one coordinate of a cubic segment.
void IncludeCubicExtrema(double p0, double c1, double c2, double p3, double& lo, double& hi)
{
    // Control points inside the range cannot push the curve outside it. One off by
    // rounding only (the fitted curve of a straight stroke) counts as inside, so a
    // flat stroke keeps a flat box.
    const double slack = 1e-12 * (std::abs(lo) + std::abs(hi) + 1);
    if (c1 >= lo - slack && c1 <= hi + slack && c2 >= lo - slack && c2 <= hi + slack) {
        return;
    }
    // Derivative / 3 = a t² + b t + c.
    const double a = p3 - 3 * c2 + 3 * c1 - p0;
    const double b = 2 * (c2 - 2 * c1 + p0);
    const double c = c1 - p0;
    auto at = [&](double t) {
        const double u = 1 - t;
        return u * u * u * p0 + 3 * u * u * t * c1 + 3 * u * t * t * c2 + t * t * t * p3;
    };
    auto consider = [&](double t) {
        if (t > 0 && t < 1) {
            Include(at(t), lo, hi);
        }
    };
    const double disc = b * b - 4 * a * c;
    if (disc < 0) {
        return;
    }
    // The cancellation-free form of the roots. A curve that is almost quadratic
    // (a tiny but not zero, as scaling leaves it) would otherwise lose its real
    // root to rounding, and the box would miss the curve's far side.
    const double q = -0.5 * (b + std::copysign(std::sqrt(disc), b));
    if (q != 0) {
        consider(c / q);
    }
    if (a != 0) {
        consider(q / a);
    }
}

}  // namespace

std::vector<QPointF> FitBezier(std::span<const InkPoint> points, double minDistance)
{
    std::vector<QPointF> p = KeptPoints(points, minDistance);
    const std::size_t n = p.size();
    if (n <= 1) {
        return p;
    }
    // Square roots of the segment lengths; a mirrored neighbour stands in
    // beyond each end, which keeps the end segments straight at the ends.
    std::vector<double> d(n - 1);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        d[i] = std::sqrt(Distance(p[i], p[i + 1]));
    }
    std::vector<QPointF> bezier;
    bezier.reserve(1 + 3 * (n - 1));
    bezier.push_back(p[0]);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const QPointF& p1 = p[i];
        const QPointF& p2 = p[i + 1];
        const QPointF p0 = i > 0 ? p[i - 1] : 2 * p1 - p2;
        const QPointF p3 = i + 2 < n ? p[i + 2] : 2 * p2 - p1;
        const double d1 = i > 0 ? d[i - 1] : d[i];
        const double d3 = i + 2 < n ? d[i + 1] : d[i];
        bezier.push_back(Control(p0, p1, p2, d1, d[i]));
        bezier.push_back(Control(p3, p2, p1, d3, d[i]));
        bezier.push_back(p2);
    }
    return bezier;
}

QRectF BezierBounds(std::span<const QPointF> bezier)
{
    if (bezier.empty()) {
        return {};
    }
    double left = bezier[0].x();
    double right = left;
    double top = bezier[0].y();
    double bottom = top;
    for (std::size_t i = 3; i < bezier.size(); i += 3) {
        Include(bezier[i].x(), left, right);
        Include(bezier[i].y(), top, bottom);
    }
    for (std::size_t i = 0; i + 3 < bezier.size(); i += 3) {
        IncludeCubicExtrema(bezier[i].x(), bezier[i + 1].x(), bezier[i + 2].x(), bezier[i + 3].x(), left, right);
        IncludeCubicExtrema(bezier[i].y(), bezier[i + 1].y(), bezier[i + 2].y(), bezier[i + 3].y(), top, bottom);
    }
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

}  // namespace slatix
