/*
 * Draws tool-bar buttons and the rules between their groups. CImageButton keeps a face icon, an
 * optional caption and a hover flag that its enter and leave events set. paintEvent picks a
 * rounded background from the look's chrome by pressed, checked and hover state, then centres the
 * face, with the caption below it when there is one. The size hint comes, in order of preference,
 * from a fixed size, from the face alone, or from the face plus the caption. CBarSeparator draws a
 * two-tone line across its middle.
 */
#include "Slatix/widgets/image_button.h"

#include <QEnterEvent>
#include <QPainter>
#include <QPainterPath>

namespace slatix {

CImageButton::CImageButton(int commandId, Look look, QWidget* parent)
    : QAbstractButton(parent), m_nCommandId(commandId), m_look(look)
{
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
}

void CImageButton::SetFace(const QIcon& face, int faceEdge)
{
    m_face = face;
    m_nFaceEdge = faceEdge;
    // updateGeometry lets the layout pick up the new size hint that follows from the face edge.
    updateGeometry();
    update();
}

void CImageButton::SetCaption(const QString& caption)
{
    m_caption = caption;
    updateGeometry();
    update();
}

void CImageButton::SetFixedButtonSize(QSize size)
{
    m_size = size;
    // m_size is kept as well, so sizeHint reports this fixed size instead of computing one.
    setFixedSize(size);
}

QSize CImageButton::sizeHint() const
{
    if (m_size.isValid()) return m_size;
    // With no caption the hint is a square 10 pixels larger than the face, for example 30x30 for
    // the default 20-pixel face.
    if (m_caption.isEmpty()) return QSize(m_nFaceEdge + 10, m_nFaceEdge + 10);
    const int textWidth = fontMetrics().horizontalAdvance(m_caption);
    // With a 20-pixel face, 50-pixel-wide text and a 14-pixel line: the width is max(36, 64) = 64
    // and the height is 20 + 14 + 12 = 46.
    return QSize(std::max(m_nFaceEdge + 16, textWidth + 14), m_nFaceEdge + fontMetrics().height() + 12);
}

void CImageButton::enterEvent(QEnterEvent* event)
{
    m_bHover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void CImageButton::leaveEvent(QEvent* event)
{
    m_bHover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void CImageButton::paintEvent(QPaintEvent*)
{
    const Chrome& c = ChromeFor(m_look);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    const bool enabled = isEnabled();
    QColor fill, line;
    // The order sets the priority. A pressed button, or a checked one under the pointer, draws as
    // pressed; next comes checked, even when disabled; then plain hover. A disabled, unchecked
    // button gets no background.
    if (enabled && (isDown() || (isChecked() && m_bHover))) {
        fill = c.pressed;
        line = c.checkedLine;
    } else if (isChecked()) {
        fill = c.checked;
        line = c.checkedLine;
    } else if (enabled && m_bHover) {
        fill = c.hover;
        line = c.hoverLine;
    }
    // fill stays an invalid QColor when no state applies, and then only the face is drawn.
    if (fill.isValid()) {
        QPainterPath path;
        path.addRoundedRect(box, 4, 4);
        p.fillPath(path, fill);
        p.setPen(QPen(line, 1));
        p.drawPath(path);
    }
    const QIcon::Mode mode = enabled ? QIcon::Normal : QIcon::Disabled;
    if (m_caption.isEmpty()) {
        const QRect face((width() - m_nFaceEdge) / 2, (height() - m_nFaceEdge) / 2, m_nFaceEdge, m_nFaceEdge);
        m_face.paint(&p, face, Qt::AlignCenter, mode);
        return;
    }
    const int textHeight = fontMetrics().height();
    // Centres the face, a 2-pixel gap and one text line vertically as a single block.
    const int top = (height() - m_nFaceEdge - textHeight - 2) / 2;
    const QRect face((width() - m_nFaceEdge) / 2, top, m_nFaceEdge, m_nFaceEdge);
    m_face.paint(&p, face, Qt::AlignCenter, mode);
    p.setPen(enabled ? c.text : c.disabledText);
    p.drawText(QRect(0, face.bottom() + 2, width(), textHeight), Qt::AlignHCenter | Qt::AlignTop, m_caption);
}

CBarSeparator::CBarSeparator(Qt::Orientation orientation, Look look, QWidget* parent)
    : QWidget(parent), m_orientation(orientation), m_look(look)
{
}

QSize CBarSeparator::sizeHint() const { return m_orientation == Qt::Vertical ? QSize(9, 24) : QSize(24, 9); }

void CBarSeparator::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const Chrome& c = ChromeFor(m_look);
    p.setPen(c.barLine);
    if (m_orientation == Qt::Vertical) {
        const int x = width() / 2;
        // Each line stops 6 pixels short of its ends, and the lighter line one pixel over gives
        // the rule a ridge.
        p.drawLine(x, 6, x, height() - 7);
        p.setPen(c.barTop.lighter(105));
        p.drawLine(x + 1, 6, x + 1, height() - 7);
    } else {
        const int y = height() / 2;
        p.drawLine(4, y, width() - 5, y);
        p.setPen(c.barTop.lighter(105));
        p.drawLine(4, y + 1, width() - 5, y + 1);
    }
}

}  // namespace slatix
