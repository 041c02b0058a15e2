/*
 * Paints a two-tone swatch whose top half shows the pen colour and bottom half the fill colour,
 * and reports which half a left click landed on through halfClicked. SetColors stores both colours
 * and repaints, and the outline colour comes from the look's chrome.
 */
#include "Slatix/widgets/color_button.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace slatix {

CColorButton::CColorButton(Look look, QWidget* parent) : QWidget(parent), m_look(look)
{
    setCursor(Qt::PointingHandCursor);
}

void CColorButton::SetColors(const QColor& pen, const QColor& fill)
{
    m_pen = pen;
    m_fill = fill;
    update();
}

void CColorButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Chrome& c = ChromeFor(m_look);
    // The half-pixel inset puts the 1-pixel antialiased outline on whole pixels, so it does not
    // blur across two.
    const QRectF box = QRectF(rect()).adjusted(3.5, 2.5, -3.5, -2.5);
    QPainterPath outline;
    outline.addRoundedRect(box, 4, 4);
    const qreal mid = box.top() + box.height() / 2;
    p.save();
    // The clip keeps the square half-rectangles inside the rounded corners, and restore drops it
    // before the outline is stroked.
    p.setClipPath(outline);
    p.fillRect(QRectF(box.left(), mid, box.width(), box.bottom() - mid), m_fill);
    p.fillRect(QRectF(box.left(), box.top(), box.width(), mid - box.top()), m_pen);
    p.restore();
    p.setPen(QPen(c.barLine.darker(115), 1));
    p.drawPath(outline);
    p.drawLine(QPointF(box.left(), mid), QPointF(box.right(), mid));
}

void CColorButton::mouseReleaseEvent(QMouseEvent* event)
{
    // A press dragged off the button and released outside it emits nothing.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    // The split is at the exact middle: at the default 40-pixel height, y 19 counts as the pen
    // half and y 20 as the fill half.
    emit halfClicked(event->position().y() < height() / 2.0);
}

}  // namespace slatix
