#pragma once
// The program's window: the board view full-window under a menu of the drawing
// tools, page and zoom commands. Keys reach the view as the host's key messages.

#include <QMainWindow>

namespace slatix {

class CMainView;

class BoardWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit BoardWindow(QWidget* parent = nullptr);
    CMainView* View() const { return m_pView; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildMenus();
    bool forwardKey(QKeyEvent* event);

    CMainView* m_pView = nullptr;  // Qt child
};

}  // namespace slatix
