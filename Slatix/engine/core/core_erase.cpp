/*
 * Runs the two erasers across a press, drag and release. Kind 0, the free eraser, paints
 * background-coloured segments straight onto the board image as feedback and records the points it
 * passes; the other kinds preview a rectangle from the press point on the scratch image. End hands
 * the recorded points or the rectangle to Apply inside an undo mark, and Apply asks each unlocked
 * entity on the page to erase itself, then sends the erase when anything changed.
 */
#include "Slatix/engine/core/core_erase.h"

#include <QPainter>
#include <QPainterPath>

#include "Slatix/engine/core/core_input.h"
#include "Slatix/engine/core/core_undo.h"
#include "Slatix/engine/core/electronic_pen_core.h"

namespace slatix {

namespace {
constexpr QRgb kAreaEraseColor = 0x64FF0000;
// Converts the Windows RGB value into an opaque QColor.
QColor fromColorRef(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }
}  // namespace

void CoreEraser::Begin(POINT p)
{
    m_core.input().ResetPreview();
    m_points.clear();
    // The points were just cleared, so only the free eraser records points; the area eraser waits
    // for Drag.
    if (m_core.EraseKind() != 0) return;
    // m_points is empty here, so last is p and the first segment is a round-capped dot at the
    // press point.
    const POINT last = m_points.empty() ? p : m_points.back();
    m_points.push_back(p);
    QImage& board = m_core.board();
    // The point stays recorded even when there is no board image to paint on.
    if (board.isNull()) return;
    QPainter painter(&board);
    painter.setPen(QPen(fromColorRef(m_core.BackgroundColor()), m_width, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPoint(last.x, last.y), QPoint(p.x, p.y));
    painter.end();
    m_core.present(board);
}

void CoreEraser::Drag(POINT p)
{
    // TogglePreview alternates, so only every other move acts, and moves that are skipped add no
    // point to the stroke.
    const bool act = m_core.input().TogglePreview();
    QImage& board = m_core.board();
    if (!act || board.isNull()) return;
    if (m_core.EraseKind() == 0) {
        const POINT last = m_points.empty() ? p : m_points.back();
        {
            QPainter painter(&board);
            painter.setRenderHint(QPainter::Antialiasing, true);
            painter.setPen(QPen(fromColorRef(m_core.BackgroundColor()), m_width, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(QPoint(last.x, last.y), QPoint(p.x, p.y));
        }
        m_points.push_back(p);
        m_core.present(board);
        return;
    }
    // The scratch image is first restored from the board, so earlier rectangles disappear and only
    // the current one shows.
    m_core.presentScratchFromBoard();
    {
        QPainter painter(&m_core.scratch());
        painter.setRenderHint(QPainter::Antialiasing, true);
        const POINT start = m_core.PressPoint();
        // normalized keeps the rectangle valid when the drag goes up or left of the press point.
        const RECT r = RECT{start.x, start.y, p.x, p.y}.normalized();
        QPainterPath outline;
        outline.addRect(QRectF(r.left, r.top, r.width(), r.height()));
        painter.strokePath(outline, QPen(QColor::fromRgba(kAreaEraseColor), 16, Qt::SolidLine, Qt::RoundCap));
        painter.setPen(QPen(QColor::fromRgba(kAreaEraseColor), 1, Qt::DashLine));
        painter.drawRect(QRect(r.left, r.top, r.width(), r.height()));
    }
    m_core.present(m_core.scratch());
}

void CoreEraser::End(POINT p)
{
    // Copied and cleared first, so the next Begin starts with an empty stroke.
    const std::vector<POINT> points(m_points.begin(), m_points.end());
    m_points.clear();
    const int pageId = m_core.CurrentPageId();
    const int kind = m_core.EraseKind();
    // A step only when something was erased.
    m_core.undo().Mark();
    const POINT start = m_core.PressPoint();
    const bool changed = Apply(kind, pageId, start, p, points, m_width, true);
    if (changed) m_core.undo().RecordSinceMark();
    // The area eraser also blanks its rectangle on the board image, except on document pages,
    // before the full redraw.
    if (kind == 1) {
        const PageRecord* page = m_core.CurrentPage();
        QImage& board = m_core.board();
        if (page && page->mode != kPageDocument && !board.isNull()) {
            const RECT r = RECT{start.x, start.y, p.x, p.y}.normalized();
            QPainter painter(&board);
            painter.fillRect(QRect(r.left, r.top, r.width(), r.height()), fromColorRef(m_core.BackgroundColor()));
            painter.end();
            m_core.present(board);
        }
    }
    m_core.Redraw(true);
}

bool CoreEraser::Apply(int kind, int pageId, POINT start, POINT end, const std::vector<POINT>& points, int width,
                       bool send)
{
    PageRecord* page = m_core.Entities().GetPage(pageId);
    if (!page) return false;
    bool changed = false;
    const RECT area = RECT{start.x, start.y, end.x, end.y}.normalized();
    // Locked entities are skipped; |= still visits every entity after the first one that changes.
    for (auto& e : page->entities) {
        if (e->m_bLocked) continue;
        changed |= kind == 0 ? e->EraseStroke(points, width) : e->EraseRect(area);
    }
    // The page is touched, and the erase sent, only when some entity changed; sendAllowed decides
    // whether send is honoured.
    if (changed) m_core.Entities().Touch(pageId);
    if (changed && m_core.sendAllowed(send)) m_core.Link().SendErase(kind, pageId, start, end, width, points);
    return changed;
}

}  // namespace slatix
