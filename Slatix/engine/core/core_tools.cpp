/*
 * Turns tool commands into the engine's current mode, shape kind and ink state, picks the cursors
 * that go with them, and runs the presentation tools. OnToolCommand looks the command up in
 * kTools, applies its per-command setting, then goes through SetInkEnabled and SetMode. SetMode
 * first undoes what leaving drag-all, spotlight, playback or the pointer requires. Playback is
 * driven by the view's timer: StartPlayback gathers the page's entities, and each tick's
 * PlaybackStep draws one of them. Playback and the spotlight paint only the core's scratch image
 * and present it, leaving the board image unchanged.
 */
#include "Slatix/engine/core/core_tools.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <climits>
#include <cstdint>

#include "Slatix/engine/core/core_input.h"
#include "Slatix/engine/core/electronic_pen_core.h"
#include "platform/ink/ink_overlay.h"
#include "platform/win/messages.h"

namespace slatix {

namespace {
constexpr int kHitClient = 1;  // HTCLIENT

// One row per tool command: the mode it enters, the shape kind it selects, and what it does to the
// pencil's ink overlay.
struct ToolEntry
{
    int command;
    int mode;
    int shapeKind;  // -1: unchanged
    int ink;        // 1 enable, 0 disable, -1 leave
};

// Only the pencil turns ink on. The spotlight, playback and drag-all rows leave ink as it is, and
// every other row turns it off. Circle and ellipse share kEntityCircle and differ only in
// kAttrEllipse.
constexpr ToolEntry kTools[] = {
    {ID_PICK, kModePick, -1, 0},
    {ID_ROTATE, kModeRotate, -1, 0},
    {ID_ERASE_FREE, kModeErase, -1, 0},
    {ID_ERASE_AREA, kModeErase, -1, 0},
    {ID_PENCIL, kModeDraw, kEntityPen, 1},
    {ID_WATERCOLOR, kModeDraw, kEntityColorPen, 0},
    {ID_LINE, kModeDraw, kEntityLine, 0},
    {ID_TRIANGLE, kModeDraw, kEntityTriangle, 0},
    {ID_QUADRILATERAL, kModeDraw, kEntityRectangle, 0},
    {ID_CIRCLE, kModeDraw, kEntityCircle, 0},
    {ID_ELLIPSE, kModeDraw, kEntityCircle, 0},
    {ID_POLYGON, kModeDraw, kEntityMultiangle, 0},
    {ID_FILL, kModeDraw, kShapeFill, 0},
    {ID_EYEDROPPER, kModePickColor, -1, 0},
    {ID_TEXT, kModeDraw, kEntityText, 0},
    {ID_POINTER, kModePointer, -1, 0},
    {ID_SPOTLIGHT, kModeSpotlight, -1, -1},
    {ID_PLAYBACK, kModePlayback, -1, -1},
    {ID_DRAGALL, kModeDragAll, -1, -1},
};

// Tracker cursor sets: top-left/bottom-right, top-right/bottom-left, top/bottom, left/right, middle.
int trackerCursor(int mode, int handle)
{
    static constexpr int pick[] = {kCursorSizeNwSe, kCursorSizeNeSw, kCursorSizeNS, kCursorSizeWE, kCursorMove};
    static constexpr int rotate[] = {kCursorRotate, kCursorRotate, kCursorSkewTopBottom, kCursorSkewLeftRight,
                                     kCursorMove};
    // Rotate mode shows rotate and skew cursors on the handles. Every other mode shows the sizing
    // set.
    const int* set = mode == kModeRotate ? rotate : pick;
    // In drag-all, every handle and even a miss show the move cursor.
    if (mode == kModeDragAll) return kCursorMove;
    switch (handle) {
        case CTracker::kHitTopLeft:
        case CTracker::kHitBottomRight:
            return set[0];
        case CTracker::kHitTopRight:
        case CTracker::kHitBottomLeft:
            return set[1];
        case CTracker::kHitTop:
        case CTracker::kHitBottom:
            return set[2];
        case CTracker::kHitLeft:
        case CTracker::kHitRight:
            return set[3];
        case CTracker::kHitMiddle:
            return set[4];
        // A miss (-1) gives kCursorDefault, which OnSetCursor reports as not handled.
        default:
            return kCursorDefault;
    }
}
}  // namespace

// The spotlight starts in the middle of the default canvas size.
CoreTools::CoreTools(CElectronicPenCore& core) : m_core(core) { ResetSpotlight(kCanvasWidth, kCanvasHeight); }

bool CoreTools::ToggleTextBox()
{
    // Returns the value from before the flip, so presses give true, false, true and so on after
    // each reset to true in OnToolCommand.
    const bool open = m_textBoxToggle;
    m_textBoxToggle = !m_textBoxToggle;
    return open;
}

bool CoreTools::OnToolCommand(int command)
{
    const ToolEntry* entry = nullptr;
    for (const ToolEntry& t : kTools) {
        if (t.command == command) entry = &t;
    }
    // Commands not in the table are not handled. The exception is ID_COLOR, which is reported as
    // handled with nothing changed.
    if (!entry) return command == ID_COLOR;
    // Any half-drawn shape is dropped before the tool changes, even when the pointer tool is then
    // refused.
    m_core.AbortUnfinished();
    // The pointer tool needs pages and a teacher. Otherwise the command is consumed and the mode
    // stays as it was.
    if (command == ID_POINTER && !(m_core.HasPages() && m_core.IsTeacher())) return true;

    if (entry->shapeKind >= 0) m_shapeKind = entry->shapeKind;
    CAttributeTable& attributes = m_core.MutableAttributes();
    switch (command) {
        case ID_PICK:
        case ID_TEXT:
            // This makes the next press after choosing pick or text open the text box.
            m_textBoxToggle = true;
            break;
        case ID_ERASE_FREE:
            m_eraseKind = 0;
            break;
        case ID_ERASE_AREA:
            m_eraseKind = 1;
            break;
        case ID_CIRCLE:
            attributes.Set(kAttrEllipse, 0);
            break;
        case ID_ELLIPSE:
            attributes.Set(kAttrEllipse, 1);
            break;
        case ID_POLYGON:
            // The polygon value goes back to 0 each time the polygon tool is chosen.
            attributes.Set(kAttrPolygonValue, 0);
            break;
        default:
            break;
    }
    if (entry->ink >= 0) SetInkEnabled(entry->ink == 1);
    SetMode(entry->mode);
    // Drag-all's tracker shows only the hatched border. SetMode restores the resize style when
    // drag-all is left.
    if (command == ID_DRAGALL) m_core.tracker().m_nStyle = CTracker::kHatchedBorder;
    // Choosing playback while it runs restarts it from the first entity.
    if (command == ID_PLAYBACK) StartPlayback();
    if (IBoardView* view = m_core.View()) view->SetCursorResource(CursorResourceForMode());
    return true;
}

void CoreTools::SetInkEnabled(bool enabled)
{
    m_inkEnabled = enabled;
    // Clearing this makes TrackInkBounds treat the pen as inside until it crosses an edge.
    m_inkOutside = false;
    InkOverlay* overlay = m_core.Overlay();
    // With no overlay, only the flags change.
    if (!overlay) return;
    if (enabled) {
        // The overlay draws with the tool bar's colour and width (ink units per width step).
        const CAttributeTable& attributes = m_core.Attributes();
        const COLORREF c = attributes.GetColor(kAttrPenColor);
        InkDrawingAttributes& attrs = overlay->DefaultDrawingAttributes();
        attrs.color = QColor(GetRValue(c), GetGValue(c), GetBValue(c), attributes.GetInt(kAttrAlpha, 255));
        // For example, a pen width of 2 gives an ink width of 60.
        attrs.width = attributes.GetInt(kAttrPenWidth, 2) * 30.0;
    }
    overlay->SetEnabled(enabled);
}

void CoreTools::TrackInkBounds(POINT p)
{
    // Only the pencil in draw mode, with ink on, is tracked.
    if (m_mode != kModeDraw || m_shapeKind != kEntityPen || !m_inkEnabled) return;
    // Only the right and bottom edges count, so negative coordinates are inside.
    const bool outside = p.x > m_core.CanvasWidth() || p.y > m_core.CanvasHeight();
    // Acts only when the side changes, so the overlay is toggled and the board redrawn once per
    // crossing.
    if (outside == m_inkOutside) return;
    m_inkOutside = outside;
    if (InkOverlay* overlay = m_core.Overlay()) overlay->SetEnabled(!outside);
    m_core.Redraw(false);
}

void CoreTools::SetMode(int mode)
{
    IBoardView* view = m_core.View();
    // Leaving drag-all clears its hit handle and tracker box, and restores the resize-outside
    // hatched style.
    if (m_mode == kModeDragAll && mode != kModeDragAll) {
        m_core.setHitHandle(-1);
        m_core.tracker().m_rect = {};
        m_core.tracker().m_nStyle = CTracker::kResizeOutside | CTracker::kHatchedBorder;
    }
    if (m_mode == kModeSpotlight && mode != kModeSpotlight) HideSpotlight();
    if (m_mode == kModePlayback && mode != kModePlayback && view) view->KillTimer(kTimerPlayback);
    m_mode = mode;
    // Every mode change drops the current entity.
    m_core.setCurrentEntity(nullptr);
    // Other boards hear of it only when there was a pointer to hide.
    if (mode != kModePointer) HidePointer(m_pointerShown);
    // Entering spotlight, or choosing it again, draws it at its last position.
    if (mode == kModeSpotlight) ShowSpotlight(m_spotlight.x, m_spotlight.y);
}

void CoreTools::SelectStamp(int resourceId)
{
    m_core.AbortUnfinished();
    m_core.MutableAttributes().Set(kAttrResourcePicture, resourceId);
    m_shapeKind = kEntityResImage;
    SetInkEnabled(false);
    SetMode(kModeDraw);
    if (IBoardView* view = m_core.View()) view->SetCursorResource(CursorResourceForMode());
}

int CoreTools::CursorResourceForMode() const
{
    // With no pages, or for a non-teacher, the cursor is the arrow whatever the mode.
    if (!m_core.HasPages() || !m_core.IsTeacher()) return kCursorArrow;
    switch (m_mode) {
        case kModeDraw:
            switch (m_shapeKind) {
                case kEntityPen:
                    return kCursorPencil;
                case kEntityColorPen:
                    return kCursorWatercolor;
                case kEntityText:
                    return kCursorText;
                case kShapeFill:
                // Stamps share the fill cursor.
                case kEntityResImage:
                    return kCursorFill;
                case kEntityLine:
                case kEntityTriangle:
                case kEntityRectangle:
                case kEntityCircle:
                case kEntityMultiangle:
                    return kCursorShape;
                default:
                    return kCursorDefault;
            }
        case kModeErase:
            return m_eraseKind == 0 ? kCursorEraseFree : kCursorEraseArea;
        case kModePickColor:
            return kCursorEyedropper;
        case kModePointer:
            return kCursorPointer;
        default:
            return kCursorDefault;
    }
}

bool CoreTools::OnSetCursor(int hitCode, QPoint clientPos)
{
    IBoardView* view = m_core.View();
    // Only the client area is handled, and only while a view exists.
    if (hitCode != kHitClient || !view) return false;
    if (m_core.HasPages() && m_core.IsTeacher() &&
        (m_mode == kModePick || m_mode == kModeRotate || m_mode == kModeDragAll)) {
        // While the tracker is dragging, the cursor is left as it is and reported as handled.
        if (m_core.IsTracking()) return true;
        const POINT p = m_core.ToBoard(clientPos.x(), clientPos.y());
        // Handles are tested only when an entity is current or in drag-all. Otherwise -1 leads to
        // the default cursor and a false return.
        const int handle = (m_core.CurrentEntity() || m_mode == kModeDragAll) ? m_core.Tracker().HitTest(p.x, p.y) : -1;
        const int cursor = trackerCursor(m_mode, handle);
        if (cursor == kCursorDefault) return false;
        view->SetCursorResource(cursor);
        return true;
    }
    const int cursor = CursorResourceForMode();
    if (cursor == kCursorDefault) return false;
    view->SetCursorResource(cursor);
    return true;
}

void CoreTools::PickColor(int x, int y)
{
    const QImage& board = m_core.BoardImage();
    // Outside the board, or with no board image, the picked colour is opaque black.
    QRgb pixel = 0xFF000000;
    if (!board.isNull() && x >= 0 && y >= 0 && x < board.width() && y < board.height()) pixel = board.pixel(x, y);
    // The pixel's alpha is dropped.
    const COLORREF color = RGB(qRed(pixel), qGreen(pixel), qBlue(pixel));
    CAttributeTable& attributes = m_core.MutableAttributes();
    // The frame is told only when the pen colour actually changes.
    if (color != attributes.GetColor(kAttrPenColor)) {
        attributes.SetColor(kAttrPenColor, color);
        m_core.postToFrame(kMsgChooseColor, 0, 0);
    }
}

void CoreTools::FillAt(int x, int y)
{
    const COLORREF fill = m_core.Attributes().GetColor(kAttrFillColor);
    const int pageId = m_core.CurrentPageId();
    CEntity* hit = m_core.Entities().HitTest(pageId, x, y);
    if (hit) {
        // The snapshot is taken before the fill, so undo brings the old colour back.
        m_core.PushUndoSnapshot();
        hit->SetFillColor(fill);
    }
    // The board is redrawn even when nothing was hit.
    m_core.Redraw(true);
    if (hit && m_core.sendAllowed(true)) m_core.Link().SendPaint(pageId, hit->m_dwId, fill);
}

void CoreTools::OnTimer(unsigned id)
{
    if (id == kTimerPlayback) PlaybackStep();
}

void CoreTools::StartPlayback()
{
    m_playbackList.clear();
    if (const PageRecord* page = m_core.CurrentPage()) {
        // These are raw pointers in page order. PlaybackStep checks each one against the page
        // before using it.
        for (const auto& e : page->entities) m_playbackList.push_back(e.get());
    }
    m_playbackPos = 0;
    // The scratch image is cleared to the background and shown, so playback builds the page up
    // from empty.
    m_core.fillBackground(m_core.scratch());
    m_core.present(m_core.scratch());
    if (IBoardView* view = m_core.View()) view->SetTimer(kTimerPlayback, kPlaybackIntervalMs);
}

void CoreTools::PlaybackStep()
{
    // The page may have changed under playback; only entities still on it are drawn.
    if (m_playbackPos >= m_playbackList.size()) {
        if (IBoardView* view = m_core.View()) view->KillTimer(kTimerPlayback);
        m_playbackList.clear();
        return;
    }
    CEntity* e = m_playbackList[m_playbackPos++];
    const PageRecord* page = m_core.CurrentPage();
    const bool stillThere =
        page && std::any_of(page->entities.begin(), page->entities.end(), [e](const auto& p) { return p.get() == e; });
    if (stillThere) {
        QPainter painter(&m_core.scratch());
        e->Draw(painter, kDrawNormal);
    }
    // Every tick presents the scratch image, even when its entity was skipped.
    m_core.present(m_core.scratch());
}

void CoreTools::ForgetPlayback()
{
    m_playbackList.clear();
    m_playbackPos = 0;
}

void CoreTools::ShowPointer(int zoom, int x, int y, bool send)
{
    // A zoom of zero or less is taken as 100, which also keeps the division below safe.
    if (zoom <= 0) zoom = 100;
    // A received pointer carries any 32-bit numbers: worked in 64 bits and kept in range.
    const auto fit = [](std::int64_t v) { return int(std::clamp<std::int64_t>(v, INT_MIN, INT_MAX)); };
    // Converts to 100% board coordinates: x=300 at zoom 150 gives 200, and that is the value sent.
    const int x100 = fit(std::int64_t(x) * 100 / zoom);
    const int y100 = fit(std::int64_t(y) * 100 / zoom);
    if (send && m_core.Link().IsRoomConnected()) m_core.Link().SendPointer(x100, y100);
    m_pointerShown = true;
    if (IBoardView* view = m_core.View()) {
        const QPoint scroll = view->ScrollPosition();
        const std::int64_t z = m_core.Zoom();
        // Shown at the board's own zoom, less the scroll, with fixed offsets of 32 and 5. For
        // example, x100=200 at zoom 200 with no scroll gives 368.
        view->ShowPointerAt(QPoint(fit(x100 * z / 100 - scroll.x() - 32), fit(y100 * z / 100 - scroll.y() - 5)));
    }
}

void CoreTools::HidePointer(bool send)
{
    m_pointerShown = false;
    if (IBoardView* view = m_core.View()) view->HidePointerWindow();
    // The hide is sent only when sendAllowed(send) agrees.
    if (m_core.sendAllowed(send)) m_core.Link().SendHidePointer();
}

void CoreTools::ShowSpotlight(int x, int y)
{
    m_spotlight = {x, y};
    // The spotlight is marked shown even when there is no board image to draw on.
    m_spotlightShown = true;
    DrawSpotlight();
}

void CoreTools::DrawSpotlight()
{
    if (m_core.BoardImage().isNull()) return;
    // The scratch image is refreshed from the board each time, so the previous circle does not
    // remain.
    m_core.presentScratchFromBoard();
    {
        QPainter painter(&m_core.scratch());
        painter.setRenderHint(QPainter::Antialiasing, true);
        QPainterPath cover;
        cover.addRect(QRectF(0, 0, m_core.CanvasWidth(), m_core.CanvasHeight()));
        QPainterPath hole;
        // Filling the canvas rectangle minus this circle dims everything outside the spotlight.
        hole.addEllipse(QPointF(m_spotlight.x, m_spotlight.y), m_spotlightRadius, m_spotlightRadius);
        // Hatch fore- and background are the same translucent black: an even dimming.
        painter.fillPath(cover.subtracted(hole), QColor(0, 0, 0, 0x80));
    }
    m_core.present(m_core.scratch());
}

void CoreTools::HideSpotlight()
{
    m_spotlightShown = false;
    // The flag is cleared even when there is no board image to restore from.
    if (m_core.BoardImage().isNull()) return;
    m_core.presentScratchFromBoard();
    m_core.present(m_core.scratch());
}

void CoreTools::ResetSpotlight(int canvasWidth, int canvasHeight)
{
    m_spotlightRadius = kSpotlightRadius;
    // Integer halves, so an odd canvas width puts the centre on the lower pixel.
    m_spotlight = {canvasWidth / 2, canvasHeight / 2};
}

}  // namespace slatix
