/*
 * Draws a CTracker rectangle with its handles and drives move and resize from pointer positions.
 * BeginTrack records the hit code, the start point and the normalised start rectangle; each Track
 * recomputes the rectangle from that start plus the total pointer offset, so a missed position
 * does not skew the result. EndTrack normalises the rectangle and clears the hit code, which is
 * what IsTracking reads.
 */
#include "Slatix/recording/ui/my_tracker.h"

#include <QPen>

namespace slatix {

CMyTracker::CMyTracker()
{
    // Starts as the kNone marker, which BeginTrack refuses to grab.
    m_rect = kNone;
    m_nStyle = kResizeOutside;
}

void CMyTracker::Draw(QPainter& painter) const
{
    // A normalised copy, so a rectangle dragged inside out still draws; an empty one draws
    // nothing.
    const RECT r = m_rect.normalized();
    if (r.isEmpty()) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(QColor::fromRgb(kColor), 1, m_bDotted ? Qt::DotLine : Qt::SolidLine));
    painter.setBrush(Qt::NoBrush);
    // Width and height less one keep the 1-pixel pen inside the rectangle: a 10-wide rectangle
    // draws from left to left + 9.
    painter.drawRect(QRect(r.left, r.top, r.width() - 1, r.height() - 1));
    // Bit h of the mask says whether handle h is drawn, at HandleRect(h).
    const unsigned mask = GetHandleMask();
    for (int h = 0; h < 8; ++h) {
        if (!(mask & (1u << h))) continue;
        const RECT hr = HandleRect(h);
        painter.fillRect(QRect(hr.left, hr.top, hr.width(), hr.height()), QColor::fromRgb(kColor));
    }
    painter.restore();
}

int CMyTracker::CursorResource(int hit)
{
    switch (hit) {
        case kHitTopLeft:
        case kHitBottomRight:
            return 133;
        case kHitTopRight:
        case kHitBottomLeft:
            return 132;
        case kHitTop:
        case kHitBottom:
            return 135;
        case kHitLeft:
        case kHitRight:
            return 134;
        case kHitMiddle:
            return 131;
        default:
            return 0;
    }
}

bool CMyTracker::BeginTrack(QPoint at)
{
    // The "none" rectangle is a marker, not a place to grab.
    if (m_rect.left == kNone.left && m_rect.top == kNone.top && m_rect.right == kNone.right &&
        m_rect.bottom == kNone.bottom) {
        return false;
    }
    m_nTrackHit = HitTest(at.x(), at.y());
    if (m_nTrackHit == kHitNothing) return false;
    // Normalised before the start is stored, so the corner and edge codes refer to the real
    // corners while tracking.
    m_rect = m_rect.normalized();
    m_ptTrackStart = at;
    m_rectTrackStart = m_rect;
    return true;
}

void CMyTracker::Track(QPoint to)
{
    if (!IsTracking()) return;
    const int dx = to.x() - m_ptTrackStart.x();
    const int dy = to.y() - m_ptTrackStart.y();
    RECT r = m_rectTrackStart;
    // Corner and edge cases move only the edges they name; dragging past the opposite edge inverts
    // the rectangle until EndTrack normalises it, e.g. kHitRight with left 0, right 100 and dx
    // -150 gives right -50.
    switch (m_nTrackHit) {
        case kHitMiddle:
            r = r.offset(dx, dy);
            break;
        case kHitTopLeft:
            r.left += dx;
            r.top += dy;
            break;
        case kHitTopRight:
            r.right += dx;
            r.top += dy;
            break;
        case kHitBottomRight:
            r.right += dx;
            r.bottom += dy;
            break;
        case kHitBottomLeft:
            r.left += dx;
            r.bottom += dy;
            break;
        case kHitTop:
            r.top += dy;
            break;
        case kHitRight:
            r.right += dx;
            break;
        case kHitBottom:
            r.bottom += dy;
            break;
        case kHitLeft:
            r.left += dx;
            break;
        // An unknown hit code puts the rectangle back at its start.
        default:
            break;
    }
    m_rect = r;
}

void CMyTracker::EndTrack()
{
    if (!IsTracking()) return;
    m_rect = m_rect.normalized();
    m_nTrackHit = kHitNothing;
}

}  // namespace slatix
