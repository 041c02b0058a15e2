/*
 * Full-screen selection window: Begin photographs the primary screen and shows that picture, and
 * mouse events then build the rectangle, either as a fixed template following the pointer (mode 0)
 * or as a drag from an anchor (mode 1). drawRect records the rectangle to paint. On release or
 * Esc, finish hides the window. The result goes into the shared RecordingContext's region, and the
 * choice is reported by message to the view or the dialog.
 */
#include "Slatix/recording/ui/region_selector.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>

#include "Slatix/contract/contract.h"
#include "Slatix/recording/ui/recording_context.h"

namespace slatix {

CRegionSelector::CRegionSelector(RecordingContext& context)
    : QWidget(nullptr,
              Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint),
      m_ctx(context)
{
    setObjectName(QStringLiteral("ShiftRegionWindow"));
    setWindowTitle(QStringLiteral("Title"));
    setWindowModality(Qt::ApplicationModal);
    // Tracking lets mode 0 follow the pointer with no button held.
    setMouseTracking(true);
    setCursor(Qt::CrossCursor);
    // The painted backdrop covers the whole window, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CRegionSelector::Begin(int mode, HWND view, HWND dialog)
{
    // Any nonzero mode is treated as drawn.
    m_nMode = mode == 0 ? 0 : 1;
    m_hView = view;
    m_hDialog = dialog;
    m_bDragging = false;
    m_bShown = false;
    m_previous = {};
    QScreen* screen = QGuiApplication::primaryScreen();
    m_screen = screen->geometry().size();
    // The picture is taken before show(), so it holds the screen without this window.
    m_backdrop = screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
    setGeometry(screen->geometry());
    if (m_nMode == 0) {
        // The settings give a width and a height; subtracting 1 makes the right and bottom
        // inclusive. The template is drawn at once, so something shows before the first move.
        m_working = {0, 0, m_ctx.settings.fixedWidth - 1, m_ctx.settings.fixedHeight - 1};
        m_template = FitIntoScreen(m_working, m_screen);
        m_placement.emplace(m_template, m_screen);
        drawRect(m_template);
    }
    show();
    raise();
    activateWindow();
    setFocus();
    // The keyboard grab makes Esc reach keyPressEvent; finish releases it.
    grabKeyboard();
}

void CRegionSelector::drawRect(RECT r)
{
    m_previous = r;
    m_bShown = true;
    update();
}

void CRegionSelector::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawImage(0, 0, m_backdrop);
    if (!m_bShown) return;
    const RECT r = NormalizeRegion(m_previous);
    if (r.isEmpty()) return;
    // Four bands 3 pixels wide, hatched and inverted so they show on any picture.
    p.save();
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    const QBrush hatch(QColor(10, 162, 232), Qt::BDiagPattern);
    const int w = r.right - r.left;
    const int h = r.bottom - r.top;
    p.fillRect(QRect(r.left, r.top, w, 3), hatch);
    p.fillRect(QRect(r.left, r.top + 3, 3, std::max(0, h - 3)), hatch);
    p.fillRect(QRect(r.right - 3, r.top + 3, 3, std::max(0, h - 3)), hatch);
    p.fillRect(QRect(r.left + 3, r.bottom - 3, std::max(0, w - 6), 3), hatch);
    p.restore();

    const QString label = RegionLabel(r);
    const QFont font = QGuiApplication::font();
    const QFontMetrics metrics(font);
    const QSize text(metrics.horizontalAdvance(label), metrics.height());
    const QPoint at = RegionLabelPosition(r, text);
    p.setFont(font);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(0, 162, 232));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRect(at.x() - 4, at.y() - 4, text.width() + 8, text.height() + 8), 5, 5);
    p.drawText(QRect(at, text), Qt::AlignLeft | Qt::AlignVCenter, label);
}

void CRegionSelector::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || m_nMode != 1) return;
    m_anchor = event->position().toPoint();
    m_working = {m_anchor.x(), m_anchor.y(), m_anchor.x(), m_anchor.y()};
    drawRect(m_working);
    m_bDragging = true;
}

void CRegionSelector::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (m_nMode == 0 && m_placement) {
        const RECT r = m_placement->At(pos);
        const QPoint centre = FixedPlacement::Centre(r);
        // When At has pushed the rectangle inward, the pointer is moved to its centre so it stays
        // there; e.g. pointer (100,100) with a 640×480 template gives {0,0,639,479}, and the
        // pointer jumps to (319,239).
        if (centre != pos) QCursor::setPos(mapToGlobal(centre));
        // Redraws only on change, sparing repaints when moves at the screen edge give the same
        // clamped rectangle.
        if (!(r == m_previous)) drawRect(r);
        return;
    }
    if (m_nMode == 1 && m_bDragging) {
        m_working = NormalizeRegion({m_anchor.x(), m_anchor.y(), pos.x(), pos.y()});
        drawRect(m_working);
    }
}

void CRegionSelector::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    if (m_nMode == 0) {
        finish();
        // The region is taken from the last drawn rectangle, not from the release point.
        m_ctx.region = NormalizeRegion(m_previous);
        PostMessage(m_hView, kMsgRecordStart, 0, 0);
        return;
    }
    // Without a preceding left press in mode 1 there is no drag to finish.
    if (!m_bDragging) return;
    m_working = NormalizeRegion(m_working);
    m_previous = m_working;
    m_bDragging = false;
    finish();
    m_ctx.region = m_previous;
    // An empty rectangle still starts a recording when no dialog waits; a waiting dialog gets no
    // message for it.
    if (m_previous.isEmpty()) {
        if (m_hDialog == 0) PostMessage(m_hView, kMsgRecordStart, 0, 0);
        return;
    }
    if (m_hDialog != 0) {
        PostMessage(m_hDialog, kMsgFixedRegionReady, 0, 0);
    } else {
        PostMessage(m_hView, kMsgRecordStart, 0, 0);
    }
}

void CRegionSelector::keyPressEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Escape) return QWidget::keyPressEvent(event);
    if (m_nMode == 1) {
        m_previous = NormalizeRegion(m_working);
        m_bDragging = false;
    }
    finish();
    // Nothing is chosen: the host comes back and no recording starts.
    if (m_hDialog == 0) m_ctx.RestoreHostWindows();
}

void CRegionSelector::finish()
{
    m_bShown = false;
    releaseKeyboard();
    hide();
}

}  // namespace slatix
