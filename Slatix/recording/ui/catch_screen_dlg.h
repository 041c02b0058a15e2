#pragma once
// CCatchScreenDlg: the screen-capture tool. A full-screen dialog that shows a
// picture of the screen frozen before it opened; the teacher draws a rectangle,
// adjusts it with the tracker (pointer or arrow keys) and double-clicks inside
// it: the rectangle's pixels go on the clipboard and the dialog closes with OK.
// Right button or Esc goes back one step: a selection is forgotten, without one
// the dialog closes with Cancel. UI thread only.

#include <QDialog>
#include <QImage>
#include <QPoint>
#include <functional>

#include "Slatix/recording/ui/my_tracker.h"

class QLabel;

namespace slatix {

class CCatchScreenDlg : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kHelpBoxId = 207;
    static constexpr int kHelpWidth = 170;
    static constexpr int kHelpSideMargin = 180;
    static constexpr int kCursorResource = 221;

    // The whole screen as it is now, taken before anything of the tool shows; a
    // null image where the display gives no screen picture (Wayland sessions).
    static QImage GrabScreen();
    // Tests stand in for the display; an empty function restores it.
    static void SetScreenGrabberForTesting(std::function<QImage()> grabber);

    // frozen: the screen picture the dialog shows and cuts from; the dialog covers
    // (0, 0) to its size.
    explicit CCatchScreenDlg(QImage frozen, QWidget* parent = nullptr);

    const QImage& FrozenPicture() const { return m_imgScreen; }
    // The selection in screen coordinates, as the tracker holds it (kNone: none).
    RECT Selection() const { return m_tracker.m_rect; }
    bool HasSelection() const { return m_bFirstDraw; }
    bool IsSelecting() const { return m_bDraw; }
    // 1 no selection, 2 selecting, 3 selection exists.
    int HelpTextNumber() const { return m_nHelpText; }
    static QString HelpText(int number);
    QLabel* HelpBox() const { return m_pHelp; }
    // The information panel's rectangle for the last pointer position.
    QRect InfoPanelRect() const;
    // The cursor resource the pointer shows at a point.
    int CursorResourceAt(QPoint at) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showHelp(int number);
    // A step back: forget the selection, or close with Cancel without one.
    void stepBack();
    void copyAndClose();
    void updateCursor(QPoint at);
    QStringList infoLines() const;

    QImage m_imgScreen;
    CMyTracker m_tracker;
    bool m_bDraw = false;       // the left button is held for a new rectangle
    bool m_bFirstDraw = false;  // a selection exists
    QPoint m_ptStart;
    QPoint m_ptPointer{-1, -1};
    bool m_bHelpLeft = true;
    int m_nHelpText = 1;
    QLabel* m_pHelp = nullptr;
};

}  // namespace slatix
