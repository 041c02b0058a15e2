#pragma once
// The arithmetic of choosing a recording region: rectangles here keep right
// and bottom inclusive, as the selection hands them on. Pure functions, so the
// placement rules are checked without a screen.

#include <QPoint>
#include <QRegion>
#include <QSize>
#include <QString>

#include "lib/core/wintypes.h"

namespace slatix {

// Left ≤ right and top ≤ bottom.
RECT NormalizeRegion(RECT r);

// A rectangle wider (taller) than the screen becomes 0 … width − 1 (height − 1);
// one sticking out on the left or top moves to 0, one sticking out on the
// right or bottom moves back inside, both keeping their size.
RECT FitIntoScreen(RECT r, QSize screen);

// The fixed rectangle as it follows the pointer: the fitted template's edges
// kept at their offsets from the pointer, pushed back inside the screen.
class FixedPlacement
{
public:
    FixedPlacement(RECT fittedTemplate, QSize screen);
    RECT At(QPoint pointer) const;
    // Where the pointer goes so that it stays at the rectangle's centre.
    static QPoint Centre(RECT r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

private:
    RECT m_template;
    QSize m_screen;
    int m_left, m_top, m_right, m_bottom;  // edges relative to the centre
};

// The label drawn beside a rectangle being chosen, and its top-left corner
// for a text of the given size: above the rectangle, or below it when there is
// no room above.
QString RegionLabel(RECT r);
QPoint RegionLabelPosition(RECT r, QSize text);

// The shape of the corner-marks window in its own coordinates (the window
// sits at left − 8, top − 8): four L-shaped marks 8 pixels thick with arms 24
// pixels long just outside the region's corners.
QRegion CornerMarks(RECT region);

// Where the region recording bar of the given size goes.
QPoint RegionBarPosition(RECT region, QSize bar, QSize screen, bool fullScreenMode);

// Where an overlay of the given size goes to be centred in the region, kept
// at the region's left or top edge when it is larger than the region.
QPoint CentredInRegion(RECT region, QSize overlay);

}  // namespace slatix
