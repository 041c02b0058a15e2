#pragma once
// Draws the stroke in progress over the view.

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QWidget>

namespace slatix {

// A transparent, mouse-transparent child that covers its parent and shows the
// polyline drawn so far. Segments are painted once into an image as they
// arrive, so a long stroke costs no more per move than a short one; the
// stroke's transparency is applied when the image is shown, so overlapping
// segments do not darken. Hidden while no stroke is drawn.
class LiveInkWidget : public QWidget
{
public:
    explicit LiveInkWidget(QWidget* parent);

    void Begin(const QPointF& at, const QColor& color, double penWidth);
    void LineTo(const QPointF& to);
    void End();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_image;
    QColor m_color;
    double m_width = 1;
    QPointF m_last;
    QRect m_dirty;  // what End must clear in m_image
};

}  // namespace slatix
