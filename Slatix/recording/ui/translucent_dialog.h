#pragma once
// A frameless, top-most dialog that fades in: from its start opacity it rises
// by 5 (of 255) every 5 ms until 220. A press anywhere in it drags it, as a
// caption would. The recording bars, the countdown and the pause overlay are made of it.

#include <QDialog>
#include <QPoint>
#include <QTimer>

namespace slatix {

class CTranslucentDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kFullOpacity = 220;
    static constexpr int kStep = 5;

    explicit CTranslucentDialog(QWidget* parent = nullptr);
    // 0 … 255; the fade goes on from here.
    void SetOpacity(int alpha);
    int Opacity() const { return m_nAlpha; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void fadeStep();

    QTimer m_fade;
    int m_nAlpha = 0;
    bool m_bDragging = false;
    QPoint m_dragOffset;
};

}  // namespace slatix
