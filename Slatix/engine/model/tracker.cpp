/*
 * Places, hit-tests and paints the selection frame from m_rect and m_nStyle alone. GetHandleMask
 * chooses the visible handles and HandleRect places each one, and both HitTest and Draw walk
 * handles 0 to 7 through that pair, so the handles drawn are the handles hit.
 */
#include "Slatix/engine/model/tracker.h"

#include <QBrush>
#include <QPainterPath>
#include <cstdlib>

namespace slatix {

unsigned CTracker::GetHandleMask() const
{
    // Bits 0 to 3 are the corners, always shown. 0x50 adds top and bottom (bits 4 and 6) and 0xA0
    // adds right and left (bits 5 and 7) once that side exceeds 28 pixels: width 30 gives 30 - 24
    // = 6 > 4, while width 28 gives 4 and hides them.
    unsigned mask = 0x0F;
    const int size = kHandleSize * 3;
    if (std::abs(m_rect.width()) - size > 4) mask |= 0x50;
    if (std::abs(m_rect.height()) - size > 4) mask |= 0xA0;
    return mask;
}

RECT CTracker::HandleRect(int handle) const
{
    const RECT r = m_rect.normalized();
    const int s = kHandleSize;
    // Outside handles sit beyond the corners and edges; inside ones within them.
    const int out = (m_nStyle & kResizeOutside) ? s : 0;
    int x = 0;
    int y = 0;
    // Far edges subtract s so the handle ends on the edge, and out shifts it wholly outside. Edge
    // handles centre on their side: left 0 and width 100 give x = 46, spanning 46 to 54.
    switch (handle) {
        case kHitTopLeft:
            x = r.left - out;
            y = r.top - out;
            break;
        case kHitTopRight:
            x = r.right - s + out;
            y = r.top - out;
            break;
        case kHitBottomRight:
            x = r.right - s + out;
            y = r.bottom - s + out;
            break;
        case kHitBottomLeft:
            x = r.left - out;
            y = r.bottom - s + out;
            break;
        case kHitTop:
            x = r.left + (r.width() - s) / 2;
            y = r.top - out;
            break;
        case kHitRight:
            x = r.right - s + out;
            y = r.top + (r.height() - s) / 2;
            break;
        case kHitBottom:
            x = r.left + (r.width() - s) / 2;
            y = r.bottom - s + out;
            break;
        case kHitLeft:
            x = r.left - out;
            y = r.top + (r.height() - s) / 2;
            break;
        default:
            return {};
    }
    return {x, y, x + s, y + s};
}

int CTracker::HitTest(int x, int y) const
{
    // Only a rectangle that is empty even after normalizing is rejected, so one dragged up or left
    // still hits.
    if (m_rect.isEmpty() && m_rect.normalized().isEmpty()) return kHitNothing;
    if (m_nStyle & (kResizeOutside | kResizeInside)) {
        const unsigned mask = GetHandleMask();
        // Handles are tried before the body, so a handle inside the rectangle wins over
        // kHitMiddle.
        for (int h = 0; h < 8; ++h) {
            if ((mask & (1u << h)) && HandleRect(h).contains(x, y)) return h;
        }
    }
    return m_rect.normalized().contains(x, y) ? int(kHitMiddle) : int(kHitNothing);
}

RECT CTracker::DrawnBounds() const
{
    // Outside handles reach kHandleSize past the edges, so that margin must be repainted too.
    const int grow = (m_nStyle & kResizeOutside) ? kHandleSize + 1 : 1;
    return m_rect.normalized().inflated(grow);
}

void CTracker::Draw(QPainter& painter) const
{
    const RECT r = m_rect.normalized();
    if (r.isEmpty()) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    if (m_nStyle & kHatchedBorder) {
        // A band of handle width around the rectangle, hatched so it reads on any content.
        const int s = kHandleSize;
        QBrush hatch(QColor(0, 0, 0), Qt::BDiagPattern);
        const QRect outer(r.left - s, r.top - s, r.width() + 2 * s, r.height() + 2 * s);
        QPainterPath band;
        band.addRect(outer);
        QPainterPath inner;
        inner.addRect(QRect(r.left, r.top, r.width(), r.height()));
        band = band.subtracted(inner);
        // Translucent white under the black hatch keeps the band readable on dark content.
        painter.fillPath(band, QColor(255, 255, 255, 160));
        painter.fillPath(band, hatch);
    } else {
        painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        // With antialiasing off, a one-pixel pen on a rectangle one short in each size paints
        // exactly the rectangle's own pixels.
        painter.drawRect(QRect(r.left, r.top, r.width() - 1, r.height() - 1));
    }
    if (m_nStyle & (kResizeOutside | kResizeInside)) {
        const unsigned mask = GetHandleMask();
        for (int h = 0; h < 8; ++h) {
            if (!(mask & (1u << h))) continue;
            const RECT hr = HandleRect(h);
            painter.fillRect(QRect(hr.left, hr.top, hr.width(), hr.height()), QColor::fromRgba(kHandleColor));
        }
    }
    painter.restore();
}

}  // namespace slatix
