#pragma once
// Converts between ink space and pixels and draws strokes.

#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QTransform>

#include "platform/ink/ink_stroke.h"

class QPainter;

namespace slatix {

// Pixel = view transform applied to (ink / kInkUnitsPerPixel). The view
// transform is identity unless set; it works in pixels, typically a scroll offset.
class InkRenderer
{
public:
    QPointF PixelToInkSpace(const QPointF& p) const;
    QPointF InkSpaceToPixel(const QPointF& p) const;
    // The pixel box around the mapped corners of an ink rectangle, and back.
    QRectF InkRectToPixel(const QRectF& r) const;
    QRectF PixelRectToInkSpace(const QRectF& r) const;
    // A width in ink units as drawn in pixels, the view's scale included.
    double InkWidthToPixels(double inkWidth) const;

    void SetViewTransform(const QTransform& pixelOffset);
    const QTransform& ViewTransform() const { return m_view; }

    // The stroke's centre line in pixels: the smoothed curve, or the raw
    // polyline when the attributes ask for no curve fitting.
    QPainterPath PixelPath(const InkStroke& stroke) const;

    // Draws the stroke anti-aliased with round caps and joins, in its colour
    // (alpha included) at its width; a single-point stroke is a round dot.
    // The painter's state is left as it was.
    void Draw(QPainter& painter, const InkStroke& stroke) const;

private:
    QTransform m_view;
    QTransform m_viewInverse;
};

}  // namespace slatix
