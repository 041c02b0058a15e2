/*
 * Implements the board view. It is a scroll area whose viewport paints one image, either an engine
 * bitmap or a private copy, fills the rest of the viewport with a margin colour, and passes mouse
 * input, timer ticks and host keys on to the engine core. Each scroll stores the page's position
 * as it would be at 100 percent zoom, and a debounce timer sends that position to the room once
 * the bars settle. A zoom change rebuilds the engine canvas at zoom percent of the base size and
 * recomputes the scroll ranges; full-board mode sizes the canvas to the viewport instead.
 * OnInitialUpdate creates the canvas and first page once, after construction.
 */
#include "Slatix/engine/view/main_view.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include "Slatix/engine/core/zoom_mgr.h"
#include "Slatix/engine/view/cursors.h"
#include "Slatix/engine/view/draw_edit.h"
#include "platform/core/trace.h"
#include "platform/ink/ink_overlay.h"

namespace slatix {

namespace {
// Fill for every part of the paint clip that the canvas image does not cover.
constexpr QRgb kMarginRgb = 0xFF9099AE;  // COLORREF 0xAE9990
// Hit-test code passed to OnSetCursor on every mouse move over the viewport.
constexpr int kHitClient = 1;

// One context-menu entry. ShowPopupMenu turns command 0 into a separator and stores any other
// command in the action's data, so the chosen entry can be routed to the engine.
struct MenuItem
{
    int command;  // 0 = separator
    const char* text;
};

// The board's context menus: on the empty board, and on a selected entity.
constexpr MenuItem kBoardMenu[] = {
    {ID_PASTE, "粘贴"},
    {0, nullptr},
    {ID_LOCK_ALL_PICTURES, "所有图片锁定"},
    {ID_UNLOCK_ALL_PICTURES, "所有图片解锁"},
};
constexpr MenuItem kEntityMenu[] = {
    {ID_COPY, "复制"},
    {ID_CUT, "剪切"},
    {ID_DELETE, "删除"},
    {0, nullptr},
    {ID_LAYER_UP, "上移一层"},
    {ID_LAYER_DOWN, "下移一层"},
    {ID_LAYER_TOP, "最上层"},
    {ID_LAYER_BOTTOM, "最下层"},
    {0, nullptr},
    {ID_ROTATE_CW90, "顺时针90°"},
    {ID_ROTATE_CW45, "顺时针45°"},
    {ID_ROTATE_CW180, "顺时针180°"},
    {ID_ROTATE_CCW90, "逆时针90°"},
    {ID_ROTATE_CCW45, "逆时针45°"},
    {ID_ROTATE_CCW180, "逆时针180°"},
    {0, nullptr},
    {ID_LOCK_PICTURE, "图片锁定"},
};

// Draws the 48 by 48 pointer image at run time: a round-capped brown stick from (32, 5) down to
// (8, 44), with a red dot of radius 4 over the tip.
QPixmap pointerPixmap()
{
    // A teacher's pointer stick, tip at (32, 5) as the placement expects.
    QPixmap pm(48, 48);
    // A new QPixmap's pixels are undefined, so it is cleared to transparent first; only the stick
    // then covers the board.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(120, 72, 24), 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(32, 5), QPointF(8, 44));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(220, 40, 40));
    p.drawEllipse(QPointF(32, 5), 4, 4);
    return pm;
}
}  // namespace

CMainView::CMainView(QWidget* parent) : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    // With tracking on, mouseMoveEvent fires with no button held, so the cursor and the engine's
    // move handling follow every hover.
    viewport()->setMouseTracking(true);
    // Qt skips erasing the background before paintEvent, which is expected to cover the clip with
    // image or margin.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // Native messages for this view, such as timers and host keys, reach handleMessage through
    // this window's callback.
    m_pWindow = std::make_unique<MessageWindow>(
        this, [this](UINT msg, WPARAM w, LPARAM l) { return handleMessage(msg, w, l); });
    m_pOverlay = new InkOverlay(viewport());
    // Each finished stroke from the overlay is moved into the engine as a shared pointer.
    connect(m_pOverlay, &InkOverlay::Stroke, this,
            [this](std::shared_ptr<InkStroke> stroke) { m_EleCore.OnInkStroke(std::move(stroke)); });
    m_pPointer = new QLabel(viewport());
    m_pPointer->setPixmap(pointerPixmap());
    m_pPointer->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_pPointer->resize(48, 48);
    m_pPointer->hide();
    m_EleCore.SetView(this);
    m_EleCore.SetOverlay(m_pOverlay);
    // Until the engine presents a bitmap, paint reads this empty image, so m_pPresented is never
    // null.
    m_pPresented = &m_ownPresented;
    // Created last because the edit dialog's callback uses the viewport, the scroll position and
    // the engine.
    createTextWidgets();
}

// Detaches the view from the engine before members are destroyed, so the engine holds no pointer
// to a view being torn down.
CMainView::~CMainView() { m_EleCore.SetView(nullptr); }

HWND CMainView::Handle() const { return m_pWindow->Handle(); }

void CMainView::OnInitialUpdate()
{
    // Guarded so that a second call neither rebuilds the canvas nor adds another first page.
    if (m_bInitialised) return;
    m_bInitialised = true;
    // The canvas starts at the base size and zoom 100, so the scroll range computed next matches
    // it.
    m_EleCore.InitCanvas(kCanvasWidth, kCanvasHeight, Handle(), 100);
    m_EleCore.StoreDefaultAttributes();
    updateScrollRange();
    m_EleCore.NewPage(0, {}, kPageWhiteboard, false, true);
}

LRESULT CMainView::handleMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // An installed filter sees every message first; when it returns true the view does nothing
    // more and returns 0.
    if (m_messageFilter && m_messageFilter(msg, wParam, lParam)) return 0;
    switch (msg) {
        case WM_TIMER:
            if (wParam == kTimerPlayback) {
                m_EleCore.OnTimer(kTimerPlayback);
            } else if (wParam == kTimerScroll) {
                // The timer is killed and the pending flag cleared before sending, so each tick
                // sends once and the next scroll can arm the timer again.
                m_pWindow->KillTimer(kTimerScroll);
                m_bScrollPending = false;
                sendScrollPosition();
            }
            return 0;
        case kMsgHostKey:
            // Only key-down notifications act; any other wParam is ignored.
            if (wParam == WM_KEYDOWN) OnHostKey(int(lParam));
            return 0;
        case kMsgHostEscape:
            OnHostEscape();
            return 0;
        default:
            return 0;
    }
}

QPoint CMainView::ScrollPosition() const
{
    return QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

QSize CMainView::ClientSize() const { return viewport()->size(); }

void CMainView::Present(const QImage& image, const QRect& dirty)
{
    // The engine's own bitmaps are referenced in place by address. Any other image is copied into
    // m_ownPresented, so the pointer never depends on the caller's object.
    if (&image == &m_EleCore.BoardImage() || &image == &m_EleCore.ScratchImage()) {
        m_pPresented = &image;
    } else {
        m_ownPresented = image;
        m_pPresented = &m_ownPresented;
    }
    // An empty dirty rect repaints the whole viewport. Otherwise the rect, given in canvas
    // coordinates, is shifted into viewport coordinates: dirty (500, 300) with scroll (200, 100)
    // repaints from (300, 200).
    if (dirty.isEmpty()) {
        viewport()->update();
    } else {
        viewport()->update(dirty.translated(-ScrollPosition()));
    }
}

void CMainView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    const QRect clip = event->rect();
    const QPoint scroll = ScrollPosition();
    const QImage& image = *m_pPresented;
    const QRect canvas(QPoint(0, 0), QSize(m_EleCore.CanvasWidth(), m_EleCore.CanvasHeight()));
    // Visible part of the canvas, then the margin strips right of and below it.
    const QRect visible = canvas.translated(-scroll).intersected(clip);
    if (!image.isNull() && !visible.isEmpty()) {
        // Source mode copies the bitmap's pixels, alpha included, without blending over whatever
        // the viewport held.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(visible, image, visible.translated(scroll));
    }
    // The margin is the clip minus the drawn canvas area. A 1600-wide canvas at scroll 0 in a
    // 1800-wide viewport leaves the strip from x 1600 to 1800 to fill.
    QRegion margin(clip);
    margin -= QRegion(visible);
    if (!image.isNull()) {
        margin -= QRegion(canvas.translated(-scroll).intersected(image.rect().translated(-scroll)));
    }
    for (const QRect& r : margin) painter.fillRect(r, QColor::fromRgb(kMarginRgb));
}

void CMainView::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    // m_bButtonPressed is set for either button, even when the engine is not told. Only the left
    // release reads it and clears it.
    if (event->button() == Qt::LeftButton) {
        m_bButtonPressed = true;
        if (forwardsMouse()) m_EleCore.OnLButtonDown(p.x(), p.y());
    } else if (event->button() == Qt::RightButton) {
        m_bButtonPressed = true;
        if (forwardsMouse()) m_EleCore.OnRButtonDown(p.x(), p.y());
    }
}

void CMainView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    // When the engine sets no cursor for this point, the view falls back to cursor resource 0.
    if (!m_EleCore.OnSetCursor(kHitClient, p)) SetCursorResource(0);
    if (forwardsMouse()) m_EleCore.OnMouseMove(p.x(), p.y());
}

void CMainView::mouseReleaseEvent(QMouseEvent* event)
{
    // Right-button releases are ignored entirely.
    if (event->button() != Qt::LeftButton) return;
    const QPoint p = event->position().toPoint();
    // An up is forwarded only after a press seen by this view, so the engine never gets an up
    // without a down from here.
    if (forwardsMouse() && m_bButtonPressed) m_EleCore.OnLButtonUp(p.x(), p.y());
    m_bButtonPressed = false;
}

void CMainView::wheelEvent(QWheelEvent* event)
{
    // The board neither scrolls nor zooms on the wheel.
    event->accept();
}

void CMainView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollRange();
}

// Each range is the canvas size minus the viewport size, floored at 0. A 1600-wide canvas in a
// 1000-wide viewport gives 0 to 600; a viewport wider than the canvas gives 0 to 0, so there is no
// scrolling.
void CMainView::updateScrollRange()
{
    const QSize client = viewport()->size();
    horizontalScrollBar()->setRange(0, std::max(0, m_EleCore.CanvasWidth() - client.width()));
    verticalScrollBar()->setRange(0, std::max(0, m_EleCore.CanvasHeight() - client.height()));
    horizontalScrollBar()->setPageStep(client.width());
    verticalScrollBar()->setPageStep(client.height());
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setSingleStep(20);
}

void CMainView::scrollContentsBy(int, int dy)
{
    // The whole viewport is repainted rather than pixels being scrolled, because paint copies
    // straight from the bitmap at the new offset.
    viewport()->update();
    storeScrollPosition();
    // The selection marks live on the scratch bitmap; they follow a vertical scroll.
    if (dy != 0 && m_EleCore.HasMultiSelection()) m_EleCore.DrawSelectionMarks();
    // The timer is armed only once per burst, so many scroll steps send one update
    // kScrollDebounceMs after the first step. Guests never send.
    if (forwardsMouse() && !m_bScrollPending) {
        m_bScrollPending = true;
        m_pWindow->SetTimer(kTimerScroll, kScrollDebounceMs);
    }
}

void CMainView::storeScrollPosition()
{
    PageRecord* page = m_EleCore.CurrentPage();
    if (!page) return;
    // Positions are stored at 100 percent: bar value 300 at zoom 150 stores 200. A zoom of 0 or
    // less counts as 100, which avoids dividing by zero.
    const int zoom = page->zoom > 0 ? page->zoom : 100;
    const QPoint pos = ScrollPosition();
    page->scrollX = pos.x() * 100 / zoom;
    page->scrollY = pos.y() * 100 / zoom;
}

void CMainView::sendScrollPosition()
{
    // Only a teacher with pages and a room connection sends the position.
    if (!forwardsMouse() || !m_EleCore.Link().HasRoomConnection()) return;
    const PageRecord* page = m_EleCore.CurrentPage();
    if (!page) return;
    m_EleCore.Link().SendScroll(page->scrollX, page->scrollY, page->pageId);
}

// Converts a stored 100-percent position back into bar values; 200 at zoom 150 gives 300. A bar is
// set only when the canvas is larger than the viewport on that axis, since otherwise its range is
// 0.
void CMainView::scrollToStored(int x100, int y100)
{
    const int zoom = m_EleCore.Zoom() > 0 ? m_EleCore.Zoom() : 100;
    const QSize client = viewport()->size();
    // Keep the page's stored position while the bars move under it.
    PageRecord* page = m_EleCore.CurrentPage();
    // Forcing the pending flag makes scrollContentsBy skip arming the send timer, so applying a
    // page's view broadcasts nothing. The flag's earlier value is restored afterwards.
    const bool pending = m_bScrollPending;
    m_bScrollPending = true;
    if (m_EleCore.CanvasWidth() > client.width()) horizontalScrollBar()->setValue(x100 * zoom / 100);
    if (m_EleCore.CanvasHeight() > client.height()) verticalScrollBar()->setValue(y100 * zoom / 100);
    m_bScrollPending = pending;
    // scrollContentsBy has already written a converted value into the page; the exact stored
    // numbers are written back last, which undoes any rounding.
    if (page) {
        page->scrollX = x100;
        page->scrollY = y100;
    }
}

void CMainView::OnZoomIn()
{
    // Guests and boards without pages cannot zoom. When the next step equals the current zoom,
    // nothing changes and nothing is sent.
    if (!forwardsMouse()) return;
    PageRecord* page = m_EleCore.CurrentPage();
    if (!page) return;
    const int next = CZoomMgr::ZoomIn(page->zoom);
    if (next == page->zoom) return;
    page->zoom = next;
    OnZoomChange(next, page->mode == kPageWeb);
    // The room gets the page id and a flag that tells zoom in from zoom out.
    if (m_EleCore.Link().IsRoomConnected()) m_EleCore.Link().SendZoom(page->pageId, true);
}

void CMainView::OnZoomOut()
{
    if (!forwardsMouse()) return;
    PageRecord* page = m_EleCore.CurrentPage();
    if (!page) return;
    const int next = CZoomMgr::ZoomOut(page->zoom);
    if (next == page->zoom) return;
    page->zoom = next;
    OnZoomChange(next, page->mode == kPageWeb);
    if (m_EleCore.Link().IsRoomConnected()) m_EleCore.Link().SendZoom(page->pageId, false);
}

void CMainView::OnZoomChange(int zoom, bool isWebPage)
{
    const int width = zoom * kCanvasWidth / 100;
    const int height = zoom * kCanvasHeight / 100;
    m_EleCore.SetZoom(zoom);
    m_EleCore.InitCanvas(width, height, Handle(), zoom);
    m_EleCore.Redraw(true);
    updateScrollRange();
    Trace("OnZoomChange: curpageid=%d", m_EleCore.CurrentPageId());
    if (isWebPage) {
        // Web pages disable both zoom buttons, whatever the zoom.
        m_bCanZoomIn = m_bCanZoomOut = false;
    } else {
        m_bCanZoomIn = !CZoomMgr::IsTop(zoom);
        m_bCanZoomOut = !CZoomMgr::IsBottom(zoom);
    }
    m_EleCore.MutableAttributes().Set(kAttrScale, zoom);
    emit zoomChanged(zoom, m_bCanZoomIn, m_bCanZoomOut);
}

void CMainView::ApplyPageView(int zoom, int scrollX100, int scrollY100, bool isWebPage)
{
    // A full rebuild happens only when the scale differs, or when the canvas width no longer
    // matches this zoom, as after full-board mode sized it to the viewport. Otherwise only the
    // ranges, button states and scale attribute are refreshed, and the signal is still emitted so
    // the controls match the page.
    if (zoom != m_EleCore.Scale() || m_EleCore.CanvasWidth() != zoom * kCanvasWidth / 100) {
        OnZoomChange(zoom, isWebPage);
    } else {
        updateScrollRange();
        m_bCanZoomIn = !isWebPage && !CZoomMgr::IsTop(zoom);
        m_bCanZoomOut = !isWebPage && !CZoomMgr::IsBottom(zoom);
        m_EleCore.MutableAttributes().Set(kAttrScale, zoom);
        emit zoomChanged(zoom, m_bCanZoomIn, m_bCanZoomOut);
    }
    scrollToStored(scrollX100, scrollY100);
}

// View-level commands are handled here and reported as handled. Every other command goes to the
// engine's tool handler, whose result is returned.
bool CMainView::OnCommand(int command)
{
    switch (command) {
        case ID_ZOOM_IN:
            OnZoomIn();
            return true;
        case ID_ZOOM_OUT:
            OnZoomOut();
            return true;
        case ID_NEWPAGE:
            m_EleCore.CmdNewPage();
            return true;
        case ID_NEWWEBPAGE:
            m_EleCore.CmdNewWebPage();
            return true;
        case ID_CLEARSCREEN:
            m_EleCore.CmdClearScreen();
            return true;
        case ID_BAR_SAVE:
            OnSaveBoard();
            return true;
        case ID_BAR_OPEN:
            OnOpenBoard();
            return true;
        default:
            break;
    }
    return m_EleCore.OnToolCommand(command);
}

void CMainView::OnHostKey(int vk)
{
    // While the text box is visible, host keys do nothing here.
    if (m_pDrawEdit && m_pDrawEdit->isVisible()) return;
    // Space and F9 are offered to the recording hook first; the view skips them only when the hook
    // claims them.
    if ((vk == VK_SPACE || vk == VK_F9) && m_recordingKeys && m_recordingKeys(vk)) return;
    const bool ctrl = IsKeyDown(VK_CONTROL);
    if (ctrl) {
        // The mouse position in viewport coordinates tells the engine where a paste or cut
        // applies.
        const QPoint cursor = viewport()->mapFromGlobal(QCursor::pos());
        switch (vk) {
            case 'N':
                m_EleCore.CmdNewPage();
                return;
            case 'O':
                // The open routine belongs to the frame, which owns the converter.
                if (m_hFrame != 0) SendMessage(m_hFrame, WM_COMMAND, WPARAM(ID_OPEN_DOCUMENT), 0);
                return;
            case 'C':
                m_EleCore.OnEditCommand(ID_COPY, cursor);
                return;
            case 'X':
                m_EleCore.OnEditCommand(ID_CUT, cursor);
                return;
            case 'V':
                m_EleCore.OnEditCommand(ID_PASTE, cursor);
                return;
            case 'Z':
                m_EleCore.Undo();
                return;
            case 'R':
                m_EleCore.Redo();
                return;
            default:
                break;
        }
    }
    // Ctrl letters that are not handled above fall through to here, so Ctrl with an arrow key
    // still nudges.
    switch (vk) {
        case VK_LEFT:
            m_EleCore.Nudge(-1, 0);
            break;
        case VK_RIGHT:
            m_EleCore.Nudge(1, 0);
            break;
        case VK_UP:
            m_EleCore.Nudge(0, -1);
            break;
        case VK_DOWN:
            m_EleCore.Nudge(0, 1);
            break;
        case VK_DELETE:
            m_EleCore.OnEditCommand(ID_DELETE, {});
            break;
        case VK_PRIOR:
        case VK_NEXT:
            // The document tab bar belongs to the frame: its buttons' commands do
            // what "上一页" and "下一页" do, guests included (they do nothing).
            if (m_hFrame != 0) SendMessage(m_hFrame, WM_COMMAND, WPARAM(vk == VK_PRIOR ? ID_DOC_PREV : ID_DOC_NEXT), 0);
            break;
        case VK_F5:
            // Full-board mode sizes the canvas to the viewport at zoom 100, so there is nothing to
            // scroll. A second F5 does nothing until Escape leaves the mode.
            if (!m_bFullBoard) {
                m_bFullBoard = true;
                emit fullBoardChanged(true);
                const QSize client = viewport()->size();
                m_EleCore.InitCanvas(client.width(), client.height(), Handle(), 100);
                m_EleCore.Redraw(true);
                updateScrollRange();
            }
            break;
        case VK_F1:
            // Gives focus to the frame widget when the stored handle maps to one.
            if (QWidget* frame = WidgetFromHandle(m_hFrame)) frame->setFocus();
            break;
        default:
            break;
    }
}

void CMainView::OnHostEscape()
{
    // Escape also goes to the recording hook first. Leaving full-board mode rebuilds the canvas at
    // the current page's zoom, or 100 with no page, and web pages keep their zoom buttons
    // disabled.
    if (m_recordingKeys && m_recordingKeys(VK_ESCAPE)) return;
    if (!m_bFullBoard) return;
    m_bFullBoard = false;
    emit fullBoardChanged(false);
    const PageRecord* page = m_EleCore.CurrentPage();
    OnZoomChange(page ? page->zoom : 100, page && page->mode == kPageWeb);
}

void CMainView::SetCursorResource(int resourceId)
{
    // The id is recorded before the cursor changes, so m_nCursorResource names the cursor just
    // set.
    m_nCursorResource = resourceId;
    viewport()->setCursor(CursorForResource(resourceId));
}

void CMainView::ShowPopupMenu(const PopupMenuRequest& request)
{
    // An installed hook replaces the Qt menu entirely and runs no command itself.
    if (m_menuHook) {
        m_menuHook(request);
        return;
    }
    QMenu menu(this);
    auto add = [&](const auto& items) {
        for (const MenuItem& item : items) {
            if (item.command == 0) {
                menu.addSeparator();
                continue;
            }
            QAction* action = menu.addAction(QString::fromUtf8(item.text));
            action->setData(item.command);
            // Entries listed in request.disabled appear greyed out and cannot be chosen.
            action->setEnabled(!request.disabled.count(item.command));
        }
    };
    if (request.menuId == kMenuEntity) {
        add(kEntityMenu);
    } else {
        add(kBoardMenu);
    }
    // exec runs a local event loop until the menu closes. The request position is in viewport
    // coordinates, so it is mapped to global coordinates for placement. Dismissing the menu runs
    // nothing.
    if (QAction* chosen = menu.exec(viewport()->mapToGlobal(request.clientPos))) {
        const int command = chosen->data().toInt();
        // The engine acts first, at the click position; then the command is announced through
        // popupCommand.
        m_EleCore.OnEditCommand(command, request.clientPos);
        emit popupCommand(command);
    }
}

void CMainView::SetTimer(unsigned id, unsigned ms) { m_pWindow->SetTimer(id, ms); }
void CMainView::KillTimer(unsigned id) { m_pWindow->KillTimer(id); }

void CMainView::ShowPointerAt(QPoint clientPos)
{
    // The label's top-left goes to the point. raise keeps it above the other viewport children,
    // such as the ink overlay.
    m_pPointer->move(clientPos);
    m_pPointer->show();
    m_pPointer->raise();
}

void CMainView::HidePointerWindow() { m_pPointer->hide(); }

}  // namespace slatix
