/*
 * Builds the main window around a board view and wires a menu to it, with each item passing a
 * command id to the view's OnCommand. The zoom items follow the view's zoom limits, and the menu
 * bar hides in full-board mode. Key presses on the window or on the view's viewport become host
 * messages posted to the view's native handle.
 */
#include "SlatixRecorder/board_window.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenuBar>

#include "Slatix/engine/main_view.h"
#include "platform/win/messages.h"

namespace slatix {

namespace {
struct CommandItem {
    int command;
    const char* text;
};

// The menu follows this table's order; each entry pairs a view command id with its label.
constexpr CommandItem kToolItems[] = {
    {ID_PICK, "拾取图形"},     {ID_ROTATE, "旋转"},      {ID_PENCIL, "铅笔"},       {ID_WATERCOLOR, "水彩笔"},
    {ID_LINE, "直线"},         {ID_TRIANGLE, "三角形"},  {ID_QUADRILATERAL, "四边形"}, {ID_CIRCLE, "圆形"},
    {ID_ELLIPSE, "椭圆"},      {ID_POLYGON, "多边形"},   {ID_FILL, "填充"},         {ID_EYEDROPPER, "吸管"},
    {ID_POINTER, "教棒"},      {ID_SPOTLIGHT, "聚光灯"}, {ID_PLAYBACK, "回放"},     {ID_DRAGALL, "拖动屏幕"},
};
}  // namespace

BoardWindow::BoardWindow(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Corvela"));
    resize(1280, 768);
    m_pView = new CMainView(this);
    setCentralWidget(m_pView);
    buildMenus();
    // The signals are connected before OnInitialUpdate runs, so any zoomChanged or
    // fullBoardChanged it emits already updates the menu.
    m_pView->OnInitialUpdate();
    // Key presses aimed at the viewport are caught here before the view handles them.
    m_pView->viewport()->installEventFilter(this);
}

void BoardWindow::buildMenus()
{
    QMenu* tools = menuBar()->addMenu(QStringLiteral("工具"));
    for (const CommandItem& item : kToolItems) {
        const int command = item.command;
        tools->addAction(QString::fromUtf8(item.text), this, [this, command] { m_pView->OnCommand(command); });
    }
    QMenu* pages = menuBar()->addMenu(QStringLiteral("页面"));
    pages->addAction(QStringLiteral("新建"), this, [this] { m_pView->OnCommand(ID_NEWPAGE); });
    pages->addAction(QStringLiteral("清屏"), this, [this] { m_pView->OnCommand(ID_CLEARSCREEN); });
    QAction* zoomIn = pages->addAction(QStringLiteral("放大"), this, [this] { m_pView->OnCommand(kCmdZoomIn); });
    QAction* zoomOut = pages->addAction(QStringLiteral("缩小"), this, [this] { m_pView->OnCommand(kCmdZoomOut); });
    pages->addAction(QStringLiteral("打印"), this, [this] { m_pView->Core().Print(m_pView->Core().m_nPageCount); });
    connect(m_pView, &CMainView::zoomChanged, this, [zoomIn, zoomOut](int, bool canIn, bool canOut) {
        zoomIn->setEnabled(canIn);
        zoomOut->setEnabled(canOut);
    });
    connect(m_pView, &CMainView::fullBoardChanged, this, [this](bool full) { menuBar()->setVisible(!full); });
}

bool BoardWindow::forwardKey(QKeyEvent* event)
{
    const HWND view = m_pView->Handle();
    // Escape has its own message with no key data and is always consumed.
    if (event->key() == Qt::Key_Escape) {
        PostMessage(view, kMsgHostEscape, 0, 0);
        return true;
    }
    const int vk = VirtualKeyFromQt(event->key());
    // A key with no virtual-key mapping returns false, and Qt handles it as usual.
    if (vk == 0) return false;
    // The key is posted, so the view handles it later from its message queue, after this event has
    // been consumed.
    PostMessage(view, kMsgHostKey, WM_KEYDOWN, LPARAM(vk));
    return true;
}

bool BoardWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Only key presses are examined; all other events go on to the base class.
    if (event->type() == QEvent::KeyPress && forwardKey(static_cast<QKeyEvent*>(event))) return true;
    return QMainWindow::eventFilter(watched, event);
}

void BoardWindow::keyPressEvent(QKeyEvent* event)
{
    if (!forwardKey(event)) QMainWindow::keyPressEvent(event);
}

}  // namespace slatix
