#pragma once
// Fitting a smooth curve through collected ink points.

#include <QPointF>
#include <QRectF>
#include <span>
#include <vector>

#include "platform/ink/ink_stroke.h"

namespace slatix {

// A centripetal Catmull-Rom curve through the points, as cubic Bézier control
// points (first point, then two controls and an end per segment). Points closer
// than minDistance to the previous kept point are dropped first, except that the
// last point always ends the curve. The centripetal form neither overshoots nor
// loops at sharp turns, which matters for handwriting. Linear in the number of points.
std::vector<QPointF> FitBezier(std::span<const InkPoint> points, double minDistance);

// The tight box of a curve given as Bézier control points (1 + 3n of them).
QRectF BezierBounds(std::span<const QPointF> bezier);

}  // namespace slatix
