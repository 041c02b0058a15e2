/*
 * Implements the screen-capture dialog over a frozen screen picture. Presses, moves and releases
 * step through three states: no selection, drawing a new rectangle (m_bDraw), and a selection held
 * in m_tracker (m_bFirstDraw). Each change of state picks help text 1, 2 or 3 and the cursor. Once
 * a selection exists, the tracker moves or resizes it and arrow keys nudge it. A double-click
 * inside copies its pixels to the clipboard and accepts. paintEvent draws the picture, the tracker
 * and a coordinates panel beside the pointer.
 */
#include "Slatix/recording/ui/catch_screen_dlg.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

namespace slatix {

namespace {

// The tool's own cursors, by resource number.
QCursor CursorOf(int resource)
{
    // Any resource not listed, kCursorResource included, gets the cross cursor.
    switch (resource) {
        case 131:
            return Qt::SizeAllCursor;
        case 132:
            return Qt::SizeBDiagCursor;
        case 133:
            return Qt::SizeFDiagCursor;
        case 134:
            return Qt::SizeHorCursor;
        case 135:
            return Qt::SizeVerCursor;
        default:
            return Qt::CrossCursor;
    }
}

QFont InfoFont()
{
    QFont font(QStringLiteral("宋体"));
    font.setPointSize(9);
    return font;
}

constexpr int kInfoGap = 3;
constexpr int kInfoPadding = 4;

}  // namespace

namespace {
// One grabber serves the whole process; while it is empty, GrabScreen reads the primary screen.
std::function<QImage()>& ScreenGrabber()
{
    static std::function<QImage()> grabber;
    return grabber;
}
}  // namespace

void CCatchScreenDlg::SetScreenGrabberForTesting(std::function<QImage()> grabber)
{
    ScreenGrabber() = std::move(grabber);
}

QImage CCatchScreenDlg::GrabScreen()
{
    if (ScreenGrabber()) return ScreenGrabber()();
    QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen the result is a null image.
    if (!screen) return {};
    // Window id 0 grabs the whole screen, and RGB32 gives a format without alpha for painting and
    // copying.
    return screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

CCatchScreenDlg::CCatchScreenDlg(QImage frozen, QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_imgScreen(std::move(frozen))
{
    setObjectName(QStringLiteral("CCatchScreenDlg"));
    setModal(true);
    setMouseTracking(true);
    // The dialog spans the picture from (0, 0), so widget coordinates equal picture coordinates.
    setGeometry(0, 0, m_imgScreen.width(), m_imgScreen.height());
    m_pHelp = new QLabel(this);
    m_pHelp->setObjectName(QStringLiteral("help%1").arg(kHelpBoxId));
    // The help box passes mouse events through to the dialog, so it never blocks selecting.
    m_pHelp->setAttribute(Qt::WA_TransparentForMouseEvents);
    // White text needs something dark behind it on a light board: a translucent plate.
    m_pHelp->setStyleSheet(QStringLiteral("color: white; background: rgba(0, 40, 60, 170);"));
    m_pHelp->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont helpFont = m_pHelp->font();
    helpFont.setPointSize(9);
    m_pHelp->setFont(helpFont);
    m_pHelp->setGeometry(10, 10, kHelpWidth, 120);
    showHelp(1);
    setCursor(CursorOf(kCursorResource));
}

QString CCatchScreenDlg::HelpText(int number)
{
    switch (number) {
        case 2:
            return QStringLiteral("\r\n ·松开鼠标左键确定截取范围\r\n\r\n ·按ESC键退出");
        case 3:
            return QStringLiteral(
                "\r\n ·用鼠标左键调整截取范围的\r\n 大小和位置\r\n ·截取范围内双击鼠标左键保\r\n 存图像，结束操作\r\n "
                "·点击鼠标右键重新选择");
        default:
            return QStringLiteral("\r\n ·按下鼠标左键不放选择截取\r\n 范围\r\n\r\n ·按ESC键或鼠标右键退出");
    }
}

void CCatchScreenDlg::showHelp(int number)
{
    m_nHelpText = number;
    QString text = HelpText(number);
    // The texts carry Windows line breaks; removing the carriage returns leaves plain newlines for
    // the label.
    text.remove(QLatin1Char('\r'));
    m_pHelp->setText(text);
    // The height follows the current step's text plus 6 pixels; the width stays kHelpWidth.
    m_pHelp->resize(kHelpWidth, m_pHelp->sizeHint().height() + 6);
}

QStringList CCatchScreenDlg::infoLines() const
{
    const RECT r = m_tracker.m_rect;
    const auto pair = [](int a, int b) { return QStringLiteral("(%1,%2)").arg(a).arg(b); };
    // Six lines: three labels, each followed by its value pair.
    return {QStringLiteral("顶点位置"),  pair(r.left, r.top),        QStringLiteral("矩形大小"),
            pair(r.width(), r.height()), QStringLiteral("光标坐标"), pair(m_ptPointer.x(), m_ptPointer.y())};
}

QRect CCatchScreenDlg::InfoPanelRect() const
{
    const QFontMetrics metrics(InfoFont());
    int textWidth = 0;
    for (const QString& line : infoLines()) textWidth = std::max(textWidth, metrics.horizontalAdvance(line));
    const int w = textWidth + 2 * kInfoPadding;
    // One font line per entry, six in all.
    const int h = metrics.height() * 6;
    const QPoint p = m_ptPointer;
    // The panel goes above and to the right of the pointer. It flips to the left at the right edge
    // and below the pointer at the top. With h 60 and the pointer at y 20, top is 20 - 3 - 60 =
    // -43, so it becomes 23.
    int left = p.x() + kInfoGap;
    int top = p.y() - kInfoGap - h;
    if (left + w > width()) left = p.x() - kInfoGap - w;
    if (top < 0) top = p.y() + kInfoGap;
    return {left, top, w, h};
}

int CCatchScreenDlg::CursorResourceAt(QPoint at) const
{
    // The tracker's hit cursors apply only to an existing selection that is not being drawn. A
    // zero resource (no hit) falls back to the default.
    if (m_bFirstDraw && !m_bDraw) {
        if (const int resource = CMyTracker::CursorResource(m_tracker.HitTest(at.x(), at.y()))) return resource;
    }
    return kCursorResource;
}

void CCatchScreenDlg::updateCursor(QPoint at) { setCursor(CursorOf(CursorResourceAt(at))); }

void CCatchScreenDlg::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawImage(0, 0, m_imgScreen);
    if (m_bFirstDraw) m_tracker.Draw(painter);
    // An x below 0 means the pointer has not yet moved over the dialog, so no panel is drawn.
    if (m_ptPointer.x() < 0) return;
    const QRect panel = InfoPanelRect();
    painter.setFont(InfoFont());
    painter.setPen(QColor::fromRgb(CMyTracker::kColor));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(panel.adjusted(0, 0, -1, -1));
    const int line = QFontMetrics(painter.font()).height();
    const QStringList lines = infoLines();
    for (int i = 0; i < int(lines.size()); ++i) {
        painter.drawText(QRect(panel.left() + kInfoPadding, panel.top() + i * line, panel.width(), line),
                         Qt::AlignLeft | Qt::AlignVCenter, lines[i]);
    }
}

void CCatchScreenDlg::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    if (event->button() != Qt::LeftButton) return;
    if (m_bFirstDraw) {
        // A press outside the tracker of an existing selection does nothing.
        if (m_tracker.BeginTrack(p)) update();
        return;
    }
    // A press without a selection starts a new 4-pixel rectangle at the pointer.
    m_ptStart = p;
    m_bDraw = true;
    m_bFirstDraw = true;
    m_tracker.m_rect = {p.x(), p.y(), p.x() + 4, p.y() + 4};
    showHelp(2);
    update();
}

void CCatchScreenDlg::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    m_ptPointer = p;
    // The help box gets out of the pointer's way.
    if (m_pHelp->geometry().contains(p)) {
        // Entering the help box moves it to the other side: 10 pixels from the left, or
        // kHelpSideMargin from the right.
        m_bHelpLeft = !m_bHelpLeft;
        m_pHelp->move(m_bHelpLeft ? 10 : width() - kHelpSideMargin, 10);
    }
    if (m_bDraw) {
        // While drawing, the rectangle runs from the start point shifted by 4 to the pointer. It
        // may be inverted until the release normalizes it.
        m_tracker.m_rect = {m_ptStart.x() + 4, m_ptStart.y() + 4, p.x(), p.y()};
    } else if (m_tracker.IsTracking()) {
        m_tracker.Track(p);
    }
    updateCursor(p);
    update();
}

void CCatchScreenDlg::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        stepBack();
        return;
    }
    if (event->button() != Qt::LeftButton) return;
    m_bDraw = false;
    // Normalizing makes left ≤ right and top ≤ bottom for hit tests, copying and the info panel.
    m_tracker.m_rect = m_tracker.m_rect.normalized();
    m_tracker.EndTrack();
    // Help 3 follows a new rectangle or an adjustment; help 1 follows a release when there was no
    // selection.
    showHelp(m_bFirstDraw ? 3 : 1);
    updateCursor(event->position().toPoint());
    update();
}

void CCatchScreenDlg::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    if (event->button() != Qt::LeftButton || !m_bFirstDraw) return;
    // A double-click outside the selection is ignored.
    if (m_tracker.m_rect.normalized().contains(p.x(), p.y())) copyAndClose();
}

void CCatchScreenDlg::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        stepBack();
        return;
    }
    // Arrow keys act only on a finished selection; while drawing, or without a selection, they go
    // to QDialog.
    if (!m_bFirstDraw || m_bDraw) {
        QDialog::keyPressEvent(event);
        return;
    }
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    RECT& r = m_tracker.m_rect;
    int dx = 0;
    int dy = 0;
    switch (event->key()) {
        case Qt::Key_Left:
            dx = -1;
            break;
        case Qt::Key_Right:
            dx = 1;
            break;
        case Qt::Key_Up:
            dy = -1;
            break;
        case Qt::Key_Down:
            dy = 1;
            break;
        default:
            QDialog::keyPressEvent(event);
            return;
    }
    if (shift) {
        // Only the right or the bottom edge moves: the rectangle grows or shrinks.
        r.right += dx;
        r.bottom += dy;
    } else {
        // Without Shift the whole rectangle shifts by one pixel.
        r = r.offset(dx, dy);
    }
    update();
}

void CCatchScreenDlg::stepBack()
{
    // With a selection, a step back clears it and sets the tracker's rectangle to all -1. Without
    // one, the dialog is rejected.
    if (m_bFirstDraw) {
        m_bFirstDraw = false;
        m_bDraw = false;
        m_tracker.EndTrack();
        m_tracker.m_rect = {-1, -1, -1, -1};
        showHelp(1);
        setCursor(CursorOf(kCursorResource));
        update();
        return;
    }
    reject();
}

void CCatchScreenDlg::copyAndClose()
{
    const RECT r = m_tracker.m_rect.normalized();
    // The area is clipped to the picture: a selection from x 1900, 100 wide, on a 1920-wide
    // picture copies only 20 columns. If nothing lies inside the picture, the dialog stays open.
    const QRect area = QRect(r.left, r.top, r.width(), r.height()).intersected(m_imgScreen.rect());
    if (area.isEmpty()) return;
    QGuiApplication::clipboard()->setImage(m_imgScreen.copy(area));
    accept();
}

}  // namespace slatix
