/*
 * Maps points, rectangles and widths between ink space and widget pixels by dividing by
 * kInkUnitsPerPixel and then applying the view transform, and turns strokes into painter paths and
 * draws them. SetViewTransform keeps m_view and m_viewInverse in step and accepts only invertible
 * transforms, so the pixel-to-ink mappings always have an inverse to use. PixelPath picks the
 * fitted Bézier points or the raw points by the stroke's fitToCurve attribute, and Draw strokes
 * that path at the width given by InkWidthToPixels.
 */
#include "platform/ink/ink_renderer.h"

#include <QPainter>
#include <cmath>

namespace slatix {

// The inverse view comes first, then the scale up. With an identity view, pixel (96, 0) becomes
// (96 × 26.458, 0) = (2540, 0) ink units.
QPointF InkRenderer::PixelToInkSpace(const QPointF& p) const { return m_viewInverse.map(p) * kInkUnitsPerPixel; }

QPointF InkRenderer::InkSpaceToPixel(const QPointF& p) const { return m_view.map(p / kInkUnitsPerPixel); }

QRectF InkRenderer::InkRectToPixel(const QRectF& r) const
{
    // mapRect returns the bounding box of the mapped corners, so under a rotating view the result
    // is larger than the rectangle itself.
    return m_view.mapRect(QRectF(r.topLeft() / kInkUnitsPerPixel, r.bottomRight() / kInkUnitsPerPixel));
}

QRectF InkRenderer::PixelRectToInkSpace(const QRectF& r) const
{
    const QRectF unviewed = m_viewInverse.mapRect(r);
    return QRectF(unviewed.topLeft() * kInkUnitsPerPixel, unviewed.bottomRight() * kInkUnitsPerPixel);
}

// With a view scaled by 2 the determinant is 4 and its root is 2. A width of 53 ink units becomes
// 53 / 26.458 ≈ 2.0 px, drawn as ≈ 4.0 px.
double InkRenderer::InkWidthToPixels(double inkWidth) const
{
    // Area scale of the view transform → its linear scale.
    return inkWidth / kInkUnitsPerPixel * std::sqrt(std::abs(m_view.determinant()));
}

void InkRenderer::SetViewTransform(const QTransform& pixelOffset)
{
    bool invertible = false;
    // The flag is the only test of invertibility; the returned matrix is not used when it is
    // false.
    const QTransform inverse = pixelOffset.inverted(&invertible);
    if (!invertible) {
        return;  // a collapsing view could not map pixels back; keep the last good one
    }
    m_view = pixelOffset;
    m_viewInverse = inverse;
}

QPainterPath InkRenderer::PixelPath(const InkStroke& stroke) const
{
    QPainterPath path;
    if (stroke.DrawingAttributes().fitToCurve) {
        const std::vector<QPointF>& bezier = stroke.BezierPoints();
        if (bezier.empty()) {
            return path;
        }
        path.moveTo(InkSpaceToPixel(bezier[0]));
        // Each step takes two controls and an end point. With 1 + 3n points this uses all of them,
        // and a single point gives only the moveTo.
        for (std::size_t i = 1; i + 2 < bezier.size(); i += 3) {
            path.cubicTo(InkSpaceToPixel(bezier[i]), InkSpaceToPixel(bezier[i + 1]), InkSpaceToPixel(bezier[i + 2]));
        }
        return path;
    }
    const std::vector<InkPoint>& points = stroke.Points();
    if (points.empty()) {
        return path;
    }
    // Pressure is dropped; only x and y reach the path.
    path.moveTo(InkSpaceToPixel({points[0].x, points[0].y}));
    for (std::size_t i = 1; i < points.size(); ++i) {
        path.lineTo(InkSpaceToPixel({points[i].x, points[i].y}));
    }
    return path;
}

void InkRenderer::Draw(QPainter& painter, const InkStroke& stroke) const
{
    const QPainterPath path = PixelPath(stroke);
    // A stroke without points gives an empty path and nothing is drawn.
    if (path.elementCount() == 0) {
        return;
    }
    const InkDrawingAttributes& attributes = stroke.DrawingAttributes();
    const double width = InkWidthToPixels(attributes.width);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // isNull needs both width and height to be zero, so a horizontal or vertical line is still
    // stroked; only a single point, or points that all coincide, becomes a dot.
    if (path.boundingRect().isNull()) {
        // A dot: a path of no length strokes to nothing.
        painter.setPen(Qt::NoPen);
        painter.setBrush(attributes.color);
        // Element 0 is the moveTo point.
        painter.drawEllipse(QPointF(path.elementAt(0)), width / 2, width / 2);
    } else {
        painter.setPen(QPen(attributes.color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
    }
    painter.restore();
}

}  // namespace slatix
