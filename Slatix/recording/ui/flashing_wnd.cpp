/*
 * A frameless, top-most, non-activating window spanning the primary screen, masked to the corner
 * marks of the recorded region. The mask does the shaping: paintEvent fills a rectangle 8 pixels
 * larger than the region on each side, and only the masked marks of it show.
 */
#include "Slatix/recording/ui/flashing_wnd.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include "Slatix/recording/ui/region_geometry.h"

namespace slatix {

CFlashingWnd::CFlashingWnd(RECT region)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::X11BypassWindowManagerHint | Qt::WindowDoesNotAcceptFocus),
      m_region(region)
{
    setObjectName(QStringLiteral("CFlashingWnd"));
    setWindowTitle(QStringLiteral("录屏区域"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setCursor(Qt::SizeAllCursor);
    setGeometry(QGuiApplication::primaryScreen()->geometry());
    // The marks are shifted to start 8 pixels above and left of the region, matching the 8-pixel
    // margin that paintEvent fills.
    setMask(CornerMarks(region).translated(region.left - 8, region.top - 8));
}

void CFlashingWnd::paintEvent(QPaintEvent*)
{
    const RECT r = m_region;
    // An empty or inverted region paints nothing.
    if (!(r.left < r.right && r.top < r.bottom)) return;
    QPainter p(this);
    p.fillRect(QRect(QPoint(r.left - 8, r.top - 8), QPoint(r.right + 8, r.bottom + 8)), QColor(0, 255, 0));
}

}  // namespace slatix
