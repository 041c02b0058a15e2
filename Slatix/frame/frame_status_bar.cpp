/*
 * Lays the frame's status bar out as five labels in one horizontal row and paints its background
 * and top border itself. Pane 3 is the only one that stretches, so extra width goes to it while
 * the others keep fixed widths. Pane reads and writes go through index-checked accessors.
 */
#include "Slatix/frame/frame_status_bar.h"

#include <QHBoxLayout>
#include <QPainter>

namespace slatix {

CFrameStatusBar::CFrameStatusBar(QWidget* parent) : QWidget(parent)
{
    setMinimumHeight(kMinHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(6);
    // Widths in pixels for panes 0 to 4; for pane 3 this is only a minimum width.
    constexpr int widths[] = {270, 90, 60, 100, 115};
    for (int i = 0; i < 5; ++i) {
        m_panes[std::size_t(i)] = new QLabel(this);
        if (i == 3) {
            m_panes[3]->setMinimumWidth(widths[i]);
            // A stretch factor of 1 hands pane 3 all the spare width, e.g. a bar 900 pixels wide
            // leaves pane 3 well above its 100.
            row->addWidget(m_panes[3], 1);
        } else {
            m_panes[std::size_t(i)]->setFixedWidth(widths[i]);
            row->addWidget(m_panes[std::size_t(i)]);
        }
    }
}

void CFrameStatusBar::SetPaneText(int pane, const QString& text)
{
    // Out-of-range panes are ignored here, and PaneText returns an empty string for them.
    if (pane >= 0 && pane < 5) m_panes[std::size_t(pane)]->setText(text);
}

QString CFrameStatusBar::PaneText(int pane) const
{
    return pane >= 0 && pane < 5 ? m_panes[std::size_t(pane)]->text() : QString();
}

// Fills the pale background and draws a one-pixel line along the top edge; the labels paint over
// this.
void CFrameStatusBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0xEE, 0xF1, 0xF5));
    p.setPen(QColor(0xC3, 0xCD, 0xDC));
    p.drawLine(0, 0, width(), 0);
}

}  // namespace slatix
