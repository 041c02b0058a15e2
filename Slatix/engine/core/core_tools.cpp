#include "Slatix/engine/core/electronic_pen_core.h"
#include "Slatix/engine/model/ink_pen.h"
#include "platform/gdi/logfont.h"
#include "platform/ink/ink_overlay.h"
#include "platform/win/messages.h"

namespace slatix {

namespace {
constexpr int kHitClient = 1;  // HTCLIENT

struct ToolEntry
{
    int command;
    int mode;
    int shapeKind;  // -1: unchanged
    int ink;        // 1 enable, 0 disable, -1 leave
};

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
    const int* set = mode == kModeRotate ? rotate : pick;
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
        default:
            return kCursorDefault;
    }
}
}  // namespace

CElectronicPenCore::CElectronicPenCore() { StoreDefaultAttributes(); }

CElectronicPenCore::~CElectronicPenCore() = default;

POINT CElectronicPenCore::PageScroll(int pageId) const
{
    const PageRecord* page = m_EntityList.GetPage(pageId);
    return page ? POINT{page->scrollX, page->scrollY} : POINT{};
}

void CElectronicPenCore::StoreDefaultAttributes()
{
    m_Attributes.SetColor(kAttrFillColor, 0xFFFFFF);
    m_Attributes.SetColor(kAttrPenColor, 0x0000FF);
    m_Attributes.Set(kAttrAlpha, 255);
    m_Attributes.Set(kAttrPenWidth, 2);
    m_Attributes.Set(kAttrDashStyle, 0);
    m_Attributes.SetRect(kAttrDragRect, {});
    m_Attributes.SetFont(kAttrFont, SystemIconTitleFont(26));
    m_Attributes.Set(kAttrLineEnd, 0);
    m_Attributes.Set(kAttrFillFlag, 0);
    m_Attributes.Set(kAttrEllipse, 0);
    m_Attributes.Set(kAttrPolygonValue, 1);
    m_Attributes.Set(kAttrUnused11, 0);
    m_Attributes.Set(kAttrRotation, 0);
    m_Attributes.Set(kAttrScale, m_nScale);
}

bool CElectronicPenCore::OnToolCommand(int command)
{
    const ToolEntry* entry = nullptr;
    for (const ToolEntry& t : kTools) {
        if (t.command == command) entry = &t;
    }
    if (!entry) return command == ID_COLOR;
    AbortUnfinished();
    if (command == ID_POINTER && !(HasPages() && IsTeacher())) return true;

    if (entry->shapeKind >= 0) m_nShapeKind = entry->shapeKind;
    switch (command) {
        case ID_PICK:
        case ID_TEXT:
            m_bTextBoxToggle = true;
            break;
        case ID_ERASE_FREE:
            m_nEraseKind = 0;
            break;
        case ID_ERASE_AREA:
            m_nEraseKind = 1;
            break;
        case ID_CIRCLE:
            m_Attributes.Set(kAttrEllipse, 0);
            break;
        case ID_ELLIPSE:
            m_Attributes.Set(kAttrEllipse, 1);
            break;
        case ID_POLYGON:
            m_Attributes.Set(kAttrPolygonValue, 0);
            break;
        default:
            break;
    }
    if (entry->ink >= 0) setInkEnabled(entry->ink == 1);
    SetMode(entry->mode);
    if (command == ID_DRAGALL) m_Tracker.m_nStyle = CTracker::kHatchedBorder;
    if (command == ID_PLAYBACK) StartPlayback();
    if (m_pView) m_pView->SetCursorResource(CursorResourceForMode());
    return true;
}

void CElectronicPenCore::setInkEnabled(bool enabled)
{
    m_bInkEnabled = enabled;
    m_bInkOutside = false;
    if (!m_pOverlay) return;
    if (enabled) {
        // The overlay draws with the tool bar's colour and width (ink units per width step).
        const COLORREF c = m_Attributes.GetColor(kAttrPenColor);
        InkDrawingAttributes& attrs = m_pOverlay->DefaultDrawingAttributes();
        attrs.color = QColor(GetRValue(c), GetGValue(c), GetBValue(c), m_Attributes.GetInt(kAttrAlpha, 255));
        attrs.width = m_Attributes.GetInt(kAttrPenWidth, 2) * 30.0;
    }
    m_pOverlay->SetEnabled(enabled);
}

void CElectronicPenCore::SetMode(int mode)
{
    if (m_nMode == kModeDragAll && mode != kModeDragAll) {
        m_nHitHandle = -1;
        m_Tracker.m_rect = {};
        m_Tracker.m_nStyle = CTracker::kResizeOutside | CTracker::kHatchedBorder;
    }
    if (m_nMode == kModeSpotlight && mode != kModeSpotlight) HideSpotlight();
    if (m_nMode == kModePlayback && mode != kModePlayback && m_pView) m_pView->KillTimer(kTimerPlayback);
    m_nMode = mode;
    m_pCurEntity = nullptr;
    // Other boards hear of it only when there was a pointer to hide.
    if (mode != kModePointer) HidePointer(m_bPointerShown);
    if (mode == kModeSpotlight) ShowSpotlight(m_ptSpotlight.x, m_ptSpotlight.y);
}

void CElectronicPenCore::AbortUnfinished()
{
    if (m_pCurEntity && !m_pCurEntity->m_bCreated) {
        m_EntityList.RemoveEntity(m_nCurPageId, m_pCurEntity->m_dwId);
        m_bPolygonInProgress = false;
        m_pCurEntity = nullptr;
        Redraw(true);
    }
    m_pCurEntity = nullptr;
    if (m_pView) m_pView->ShowTextEdit(false);
}

void CElectronicPenCore::SetAttribute(int key, std::int32_t value) { m_Attributes.Set(key, value); }

int CElectronicPenCore::CursorResourceForMode() const
{
    if (!HasPages() || !IsTeacher()) return kCursorArrow;
    switch (m_nMode) {
        case kModeDraw:
            switch (m_nShapeKind) {
                case kEntityPen:
                    return kCursorPencil;
                case kEntityColorPen:
                    return kCursorWatercolor;
                case kEntityText:
                    return kCursorText;
                case kShapeFill:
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
            return m_nEraseKind == 0 ? kCursorEraseFree : kCursorEraseArea;
        case kModePickColor:
            return kCursorEyedropper;
        case kModePointer:
            return kCursorPointer;
        default:
            return kCursorDefault;
    }
}

bool CElectronicPenCore::OnSetCursor(int hitCode, QPoint clientPos)
{
    if (hitCode != kHitClient || !m_pView) return false;
    if (HasPages() && IsTeacher() && (m_nMode == kModePick || m_nMode == kModeRotate || m_nMode == kModeDragAll)) {
        if (m_bTracking) return true;
        const POINT p = ToBoard(clientPos.x(), clientPos.y());
        const int handle = (m_pCurEntity || m_nMode == kModeDragAll) ? m_Tracker.HitTest(p.x, p.y) : -1;
        const int cursor = trackerCursor(m_nMode, handle);
        if (cursor == kCursorDefault) return false;
        m_pView->SetCursorResource(cursor);
        return true;
    }
    const int cursor = CursorResourceForMode();
    if (cursor == kCursorDefault) return false;
    m_pView->SetCursorResource(cursor);
    return true;
}

void CElectronicPenCore::PickColor(int x, int y)
{
    QRgb pixel = 0xFF000000;
    if (!m_board.isNull() && x >= 0 && y >= 0 && x < m_board.width() && y < m_board.height()) {
        pixel = m_board.pixel(x, y);
    }
    const COLORREF color = RGB(qRed(pixel), qGreen(pixel), qBlue(pixel));
    if (color != m_Attributes.GetColor(kAttrPenColor)) {
        m_Attributes.SetColor(kAttrPenColor, color);
        postToFrame(kMsgChooseColor, 0, 0);
    }
}

void CElectronicPenCore::FillAt(int x, int y)
{
    const COLORREF fill = m_Attributes.GetColor(kAttrFillColor);
    CEntity* hit = m_EntityList.HitTest(m_nCurPageId, x, y);
    if (hit) {
        PushUndoSnapshot();
        hit->SetFillColor(fill);
    }
    Redraw(true);
    if (hit && sendAllowed(true)) m_pLink->SendPaint(m_nCurPageId, hit->m_dwId, fill);
}

void CElectronicPenCore::postToFrame(unsigned msg, std::uintptr_t wParam, std::intptr_t lParam)
{
    if (m_pView && m_pView->FrameHandle() != 0) PostMessage(m_pView->FrameHandle(), msg, wParam, lParam);
}

}  // namespace slatix
