#pragma once
// Selection frame: a rectangle with a border style and up to eight resize handles,
// after the framework's rectangle tracker.

#include <QPainter>

#include "lib/core/wintypes.h"

namespace slatix {

class CTracker
{
public:
    enum Style : unsigned {
        kHatchedBorder = 4,
        kResizeInside = 8,
        kResizeOutside = 16,
    };
    enum Handle : int {
        kHitNothing = -1,
        kHitTopLeft = 0,
        kHitTopRight = 1,
        kHitBottomRight = 2,
        kHitBottomLeft = 3,
        kHitTop = 4,
        kHitRight = 5,
        kHitBottom = 6,
        kHitLeft = 7,
        kHitMiddle = 8,
    };
    static constexpr int kHandleSize = 8;
    static constexpr QRgb kHandleColor = 0xFF00A2E8;

    RECT m_rect{};
    unsigned m_nStyle = kResizeOutside | kHatchedBorder;

    // Bit i set when handle i is shown; edge handles need room between the corners.
    unsigned GetHandleMask() const;
    RECT HandleRect(int handle) const;
    // Handle code under the point (board space), 8 inside, -1 outside.
    int HitTest(int x, int y) const;
    void Draw(QPainter& painter) const;
    bool IsEmpty() const { return m_rect.isEmpty(); }
    // Area the drawn frame covers, for invalidation.
    RECT DrawnBounds() const;
};

}  // namespace slatix
