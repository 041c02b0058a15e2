/*
 * Draws the progress bar by hand: a light rounded track, a blue rounded fill sized by the value's
 * share of the range, an outline, and the bar's text centred on top. The range is set to 0..100 at
 * construction.
 */
#include "Slatix/widgets/progress.h"

#include <QPainter>
#include <QPainterPath>

namespace slatix {

CMacProgressCtrl::CMacProgressCtrl(QWidget* parent) : QProgressBar(parent)
{
    setRange(0, 100);
    setTextVisible(true);
}

void CMacProgressCtrl::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath outline;
    outline.addRoundedRect(box, 4, 4);
    p.fillPath(outline, QColor(0xEE, 0xF1, 0xF6));
    // span is at least 1, so a range of 0..0 still divides; a value of 25 in 0..100 on a 200-wide
    // box fills 50 pixels.
    const int span = std::max(1, maximum() - minimum());
    const qreal done = box.width() * (value() - minimum()) / span;
    // At or below the minimum, done is zero or negative and the fill is skipped.
    if (done > 0) {
        QPainterPath bar;
        bar.addRoundedRect(QRectF(box.left(), box.top(), done, box.height()), 4, 4);
        p.fillPath(bar, QColor(0x2F, 0x7C, 0xF6));
    }
    p.setPen(QColor(0xB8, 0xC4, 0xD6));
    p.drawPath(outline);
    p.setPen(QColor(0x1F, 0x2D, 0x3D));
    p.drawText(rect(), Qt::AlignCenter, text());
}

}  // namespace slatix
