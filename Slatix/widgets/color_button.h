#pragma once
// The drawing-tool bar's colour button: the upper half shows and chooses the
// pen colour, the lower half the fill colour.

#include <QWidget>

#include "Slatix/widgets/look.h"

namespace slatix {

class CColorButton : public QWidget
{
    Q_OBJECT
public:
    explicit CColorButton(Look look, QWidget* parent = nullptr);
    void SetColors(const QColor& pen, const QColor& fill);
    QColor PenColor() const { return m_pen; }
    QColor FillColor() const { return m_fill; }
    QSize sizeHint() const override { return {52, 40}; }

signals:
    // upper = the pen half was clicked, else the fill half.
    void halfClicked(bool upper);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Look m_look;
    QColor m_pen = Qt::red;
    QColor m_fill = Qt::white;
};

}  // namespace slatix
