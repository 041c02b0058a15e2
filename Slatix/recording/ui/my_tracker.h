#pragma once
// CMyTracker: the screen-capture tool's rectangle tracker. Eight handles outside
// the rectangle and its inside; a press on one of them starts a move (inside)
// or a resize (handles), which the owner drives with the pointer positions. A
// solid (or dotted) border and filled handles in the tracker colour.

#include <QPainter>
#include <QPoint>
#include <QRect>

#include "Slatix/engine/model/tracker.h"

namespace slatix {

class CMyTracker : public CTracker
{
public:
    static constexpr QRgb kColor = 0xFF0A6482;  // RGB(10, 100, 130)
    // The rectangle that means "none".
    static constexpr RECT kNone{-1, -2, -3, -4};

    CMyTracker();

    bool Dotted() const { return m_bDotted; }
    void SetDotted(bool dotted) { m_bDotted = dotted; }
    void Draw(QPainter& painter) const;
    // The cursor resource over a hit code: 131 inside, 132/133 the corners,
    // 134 the left and right handles, 135 the top and bottom ones; 0 elsewhere.
    static int CursorResource(int hit);

    // Tracking: Begin at a hit code (false when the point hits nothing), Track
    // to each pointer position, End to settle the rectangle (normalised).
    bool BeginTrack(QPoint at);
    void Track(QPoint to);
    void EndTrack();
    bool IsTracking() const { return m_nTrackHit != kHitNothing; }

private:
    bool m_bDotted = false;
    int m_nTrackHit = kHitNothing;
    QPoint m_ptTrackStart;
    RECT m_rectTrackStart{};
};

}  // namespace slatix
