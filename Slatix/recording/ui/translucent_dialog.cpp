/*
 * Fading, draggable frameless dialog: SetOpacity sets the level and starts the timer. Each tick of
 * fadeStep then raises the level by kStep until kFullOpacity, where the timer stops.
 */
#include "Slatix/recording/ui/translucent_dialog.h"

#include <QMouseEvent>
#include <algorithm>

namespace slatix {

CTranslucentDialog::CTranslucentDialog(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    m_fade.setInterval(5);
    connect(&m_fade, &QTimer::timeout, this, [this] { fadeStep(); });
    // Starting from 0, the fade reaches 220 after 44 ticks, about 220 ms.
    SetOpacity(0);
}

void CTranslucentDialog::SetOpacity(int alpha)
{
    m_nAlpha = std::clamp(alpha, 0, 255);
    setWindowOpacity(m_nAlpha / 255.0);
    // A level of 220 or more, such as 255, stops the fade and stays as set.
    if (m_nAlpha < kFullOpacity) {
        if (!m_fade.isActive()) m_fade.start();
    } else {
        m_fade.stop();
    }
}

void CTranslucentDialog::fadeStep()
{
    const int next = std::min(kFullOpacity, m_nAlpha + kStep);
    m_nAlpha = next;
    setWindowOpacity(next / 255.0);
    if (next >= kFullOpacity) m_fade.stop();
}

void CTranslucentDialog::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return QDialog::mousePressEvent(event);
    m_bDragging = true;
    // The offset from the frame's top-left keeps the grabbed point under the pointer while the
    // dialog moves.
    m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void CTranslucentDialog::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_bDragging) return QDialog::mouseMoveEvent(event);
    move(event->globalPosition().toPoint() - m_dragOffset);
}

void CTranslucentDialog::mouseReleaseEvent(QMouseEvent* event)
{
    m_bDragging = false;
    QDialog::mouseReleaseEvent(event);
}

}  // namespace slatix
