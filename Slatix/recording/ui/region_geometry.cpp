/*
 * Pure arithmetic for choosing and decorating a recording region, with right and bottom edges
 * inclusive throughout. FitIntoScreen and FixedPlacement keep a fixed-size rectangle on screen
 * while it follows the pointer. RegionLabel and RegionLabelPosition place the size label, and
 * CornerMarks gives the shape of the marks window. RegionBarPosition and CentredInRegion place the
 * recording bar and the pause overlay.
 */
#include "Slatix/recording/ui/region_geometry.h"

#include <algorithm>
#include <utility>

namespace slatix {

RECT NormalizeRegion(RECT r)
{
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    return r;
}

RECT FitIntoScreen(RECT r, QSize screen)
{
    // Size is checked before position, so the later shifts have room to keep the size; e.g. on a
    // screen 1920 wide, {1850,0,2049,99} has right 2049 > 1919, so left becomes 1720 and right
    // 1919, still 199 apart.
    r = NormalizeRegion(r);
    const int maxX = screen.width() - 1;
    const int maxY = screen.height() - 1;
    if (r.right - r.left > maxX) {
        r.left = 0;
        r.right = maxX;
    }
    if (r.bottom - r.top > maxY) {
        r.top = 0;
        r.bottom = maxY;
    }
    if (r.left < 0) {
        r.right -= r.left;
        r.left = 0;
    }
    if (r.top < 0) {
        r.bottom -= r.top;
        r.top = 0;
    }
    if (r.right > maxX) {
        r.left -= r.right - maxX;
        r.right = maxX;
    }
    if (r.bottom > maxY) {
        r.top -= r.bottom - maxY;
        r.bottom = maxY;
    }
    return r;
}

FixedPlacement::FixedPlacement(RECT fittedTemplate, QSize screen) : m_template(fittedTemplate), m_screen(screen)
{
    // Offsets come from the integer centre, so the right and bottom offsets can be one larger:
    // template {0,0,639,479} gives centre (319,239) and offsets −319, −239, 320, 240.
    const QPoint c = Centre(m_template);
    m_left = m_template.left - c.x();
    m_top = m_template.top - c.y();
    m_right = m_template.right - c.x();
    m_bottom = m_template.bottom - c.y();
}

RECT FixedPlacement::At(QPoint pointer) const
{
    RECT r{pointer.x() + m_left, pointer.y() + m_top, pointer.x() + m_right, pointer.y() + m_bottom};
    const int w = m_template.right - m_template.left;
    const int h = m_template.bottom - m_template.top;
    // Each clamp rebuilds the far edge from the template's size, so the rectangle keeps its size;
    // pointer (100,100) with that template gives {−219,−139,420,340}, clamped to {0,0,639,479}.
    if (r.left < 0) {
        r.left = 0;
        r.right = w;
    }
    if (r.top < 0) {
        r.top = 0;
        r.bottom = h;
    }
    if (r.right > m_screen.width() - 1) {
        r.right = m_screen.width() - 1;
        r.left = r.right - w;
    }
    if (r.bottom > m_screen.height() - 1) {
        r.bottom = m_screen.height() - 1;
        r.top = r.bottom - h;
    }
    return r;
}

QString RegionLabel(RECT r)
{
    return QStringLiteral("左 : %1  顶 : %2  宽 : %3  高 : %4")
        .arg(r.left)
        .arg(r.top)
        .arg(r.right - r.left + 1)
        .arg(r.bottom - r.top + 1);
}

QPoint RegionLabelPosition(RECT r, QSize text)
{
    const int x = r.left + 10;
    // With text 16 high, a region whose top is under 21 gets the label 5 pixels below its bottom
    // instead.
    if (r.top < text.height() + 5) return {x, r.bottom + 5};
    return {x, r.top - text.height() - 5};
}

QRegion CornerMarks(RECT region)
{
    const int w = region.right - region.left + 1;
    const int h = region.bottom - region.top + 1;
    // Windows rectangles exclude right and bottom; QRect takes a size.
    auto rect = [](int l, int t, int r, int b) { return QRegion(l, t, std::max(0, r - l), std::max(0, b - t)); };
    // The outer box, less the region itself, less one horizontal and one vertical band across the
    // middle, leaves only the four corners; for a side of 36 or less the band is empty, so the
    // marks join into a full frame.
    QRegion shape = rect(0, 0, w + 15, h + 15);
    shape -= rect(8, 8, w + 8, h + 8);
    shape -= rect(0, 24, w + 15, h - 12);
    shape -= rect(24, 0, w - 12, h + 15);
    return shape;
}

QPoint RegionBarPosition(RECT region, QSize bar, QSize screen, bool fullScreenMode)
{
    const int w = bar.width();
    const int h = bar.height();
    if (fullScreenMode) return {screen.width() - w - 2, 20};
    const int below = region.bottom + h + 8;
    const int above = region.top - h - 8;
    const int x = region.right - w + 8;
    // Example: screen 1080 high, bar 40 high, region top 300 and bottom 1050: below is 1098, so
    // the bar goes above at y 252.
    if (below < screen.height() && above != 0) return {x, region.bottom + 9};
    if (below > screen.height() && above > 0) return {x, region.top - h - 8};
    // Inside the bottom-right corner, also for the two borderline cases
    // (above exactly 0, below exactly the screen height), where it stays on screen.
    return {region.right - w, region.bottom - h};
}

QPoint CentredInRegion(RECT region, QSize overlay)
{
    const int rw = region.right - region.left;
    const int rh = region.bottom - region.top;
    // Region {100,100,500,400} with a 200×100 overlay gives (200,200).
    const int x = overlay.width() > rw ? region.left : region.left + (rw - overlay.width()) / 2;
    const int y = overlay.height() > rh ? region.top : region.top + (rh - overlay.height()) / 2;
    return {x, y};
}

}  // namespace slatix
