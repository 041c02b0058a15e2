#pragma once
// The control's own window: a child widget of the container's window. Without
// a frame it shows the design-time picture; with one it keeps the frame at its
// full size and hands the keyboard to the board on the first click.

#include <QWidget>
#include <functional>

namespace slatix {

class CMainFrame;

class CSlatixCtrlWindow : public QWidget
{
public:
    explicit CSlatixCtrlWindow(QWidget* parent);
    ~CSlatixCtrlWindow() override;

    void SetFrame(CMainFrame* frame) { m_pFrame = frame; }
    // Called once from the destructor, so the control forgets the window and frame.
    void SetOnDestroy(std::function<void()> onDestroy) { m_onDestroy = std::move(onDestroy); }

    // "Slatix v1.0.17" centred on white.
    static void DrawDesignPicture(QPainter& painter, const QRect& bounds);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    CMainFrame* m_pFrame = nullptr;
    std::function<void()> m_onDestroy;
};

}  // namespace slatix
