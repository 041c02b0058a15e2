/*
 * Paints the stroke in progress into an offscreen ARGB image that matches the parent's size in
 * device pixels, and shows that image with the stroke's alpha applied as painter opacity. The
 * calls run Begin, then any number of LineTo, then End. Begin sizes and shows the widget, each
 * LineTo paints one opaque segment and repaints only the area it touched, and End erases the drawn
 * area and hides the widget, so the image is transparent again for the next Begin.
 */
#include "platform/ink/live_ink_widget.h"

#include <QPaintEvent>
#include <QPainter>
#include <cmath>

namespace slatix {

LiveInkWidget::LiveInkWidget(QWidget* parent) : QWidget(parent)
{
    // Mouse events pass through to the view underneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
}

void LiveInkWidget::Begin(const QPointF& at, const QColor& color, double penWidth)
{
    if (parentWidget()) {
        setGeometry(parentWidget()->rect());
    }
    const qreal dpr = devicePixelRatioF();
    const QSize pixels(static_cast<int>(std::ceil(width() * dpr)), static_cast<int>(std::ceil(height() * dpr)));
    // The image is reallocated only when the size or pixel ratio changes; otherwise the one that
    // End cleared is reused.
    if (m_image.size() != pixels || m_image.devicePixelRatio() != dpr) {
        m_image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_image.setDevicePixelRatio(dpr);
        m_image.fill(Qt::transparent);
    }
    m_color = color;
    m_width = penWidth;
    m_last = at;
    m_dirty = QRect();
    show();
    raise();
    LineTo(at);  // a press alone already shows a dot
}

void LiveInkWidget::LineTo(const QPointF& to)
{
    {
        QPainter painter(&m_image);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor opaque = m_color;
        // Segments are painted opaque, so overlaps do not build up; the alpha is applied once, in
        // paintEvent.
        opaque.setAlpha(255);
        // The same point twice (the press from Begin) draws a dot, because a zero-length line
        // would show nothing.
        if (to == m_last) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(opaque);
            painter.drawEllipse(to, m_width / 2, m_width / 2);
        } else {
            painter.setPen(QPen(opaque, m_width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.drawLine(m_last, to);
        }
    }
    // Half the pen width, plus 2 for the antialiased fringe. For width 4 and a line from (10, 10)
    // to (20, 10), touched is (6, 6)–(24, 14).
    const double margin = m_width / 2 + 2;
    const QRect touched = QRectF(m_last, to).normalized().adjusted(-margin, -margin, margin, margin).toAlignedRect();
    m_dirty |= touched;
    m_last = to;
    update(touched);
}

void LiveInkWidget::End()
{
    if (!m_dirty.isEmpty()) {
        QPainter painter(&m_image);
        // Clear mode sets the pixels to transparent whatever they held before.
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.fillRect(m_dirty, Qt::transparent);
    }
    m_dirty = QRect();
    hide();
}

void LiveInkWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // An alpha of 128 gives an opacity of about 0.5 for the whole stroke.
    painter.setOpacity(m_color.alphaF());
    painter.drawImage(QPointF(0, 0), m_image);
}

}  // namespace slatix
