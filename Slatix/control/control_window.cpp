/*
 * Shows the design-time picture until a frame is parented to this widget, then leaves painting to
 * the frame, keeps it at the widget's size and gives the frame's view focus on a click;
 * destruction runs the callback set by SetOnDestroy.
 */
#include "Slatix/control/control_window.h"

#include <QPainter>

#include "Slatix/engine/view/main_view.h"
#include "Slatix/frame/main_frame.h"

namespace slatix {

CSlatixCtrlWindow::CSlatixCtrlWindow(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::ClickFocus);
}

CSlatixCtrlWindow::~CSlatixCtrlWindow()
{
    if (m_onDestroy) m_onDestroy();
}

void CSlatixCtrlWindow::DrawDesignPicture(QPainter& painter, const QRect& bounds)
{
    painter.fillRect(bounds, Qt::white);
    painter.setPen(Qt::black);
    painter.drawText(bounds, Qt::AlignCenter | Qt::TextSingleLine, QStringLiteral("Slatix v1.0.17"));
}

void CSlatixCtrlWindow::paintEvent(QPaintEvent*)
{
    // A frame that is not this widget's child, such as a full-screen one, leaves the picture
    // showing here.
    if (m_pFrame && m_pFrame->parentWidget() == this) return;
    QPainter painter(this);
    DrawDesignPicture(painter, rect());
}

void CSlatixCtrlWindow::resizeEvent(QResizeEvent*)
{
    if (m_pFrame && m_pFrame->parentWidget() == this) m_pFrame->resize(size());
}

void CSlatixCtrlWindow::mousePressEvent(QMouseEvent* event)
{
    if (m_pFrame && m_pFrame->View()) m_pFrame->View()->setFocus();
    QWidget::mousePressEvent(event);
}

}  // namespace slatix
