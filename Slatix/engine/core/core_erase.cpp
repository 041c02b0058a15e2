#include <QPainter>
#include <QPainterPath>

#include "Slatix/engine/core/core_input.h"
#include "Slatix/engine/core/core_undo.h"
#include "Slatix/engine/core/electronic_pen_core.h"

namespace slatix {

namespace {
constexpr QRgb kAreaEraseColor = 0x64FF0000;
QColor fromColorRef(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }
}  // namespace

void CElectronicPenCore::eraseBegin(POINT p)
{
    m_input->ResetPreview();
    m_EraserPoints.clear();
    if (EraseKind() != 0) return;
    const POINT last = m_EraserPoints.empty() ? p : m_EraserPoints.back();
    m_EraserPoints.push_back(p);
    if (m_board.isNull()) return;
    QPainter painter(&m_board);
    painter.setPen(QPen(fromColorRef(m_crBackground), m_nEraserWidth, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPoint(last.x, last.y), QPoint(p.x, p.y));
    painter.end();
    present(m_board);
}

void CElectronicPenCore::eraseDrag(POINT p)
{
    const bool act = m_input->TogglePreview();
    if (!act || m_board.isNull()) return;
    if (EraseKind() == 0) {
        const POINT last = m_EraserPoints.empty() ? p : m_EraserPoints.back();
        {
            QPainter painter(&m_board);
            painter.setRenderHint(QPainter::Antialiasing, true);
            painter.setPen(QPen(fromColorRef(m_crBackground), m_nEraserWidth, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(QPoint(last.x, last.y), QPoint(p.x, p.y));
        }
        m_EraserPoints.push_back(p);
        present(m_board);
        return;
    }
    presentScratchFromBoard();
    {
        QPainter painter(&m_scratch);
        painter.setRenderHint(QPainter::Antialiasing, true);
        const POINT start = PressPoint();
        const RECT r = RECT{start.x, start.y, p.x, p.y}.normalized();
        QPainterPath outline;
        outline.addRect(QRectF(r.left, r.top, r.width(), r.height()));
        painter.strokePath(outline, QPen(QColor::fromRgba(kAreaEraseColor), 16, Qt::SolidLine, Qt::RoundCap));
        painter.setPen(QPen(QColor::fromRgba(kAreaEraseColor), 1, Qt::DashLine));
        painter.drawRect(QRect(r.left, r.top, r.width(), r.height()));
    }
    present(m_scratch);
}

void CElectronicPenCore::eraseEnd(POINT p)
{
    const std::vector<POINT> points(m_EraserPoints.begin(), m_EraserPoints.end());
    m_EraserPoints.clear();
    // Taken before the change and kept only when something was erased.
    CEntityList::Snapshot before = m_undo->SnapshotOf(m_nCurPageId);
    const POINT start = PressPoint();
    const bool changed = ApplyErase(EraseKind(), m_nCurPageId, start, p, points, m_nEraserWidth, true);
    if (changed) m_undo->Record(std::move(before));
    if (EraseKind() == 1) {
        const PageRecord* page = CurrentPage();
        if (page && page->mode != kPageDocument && !m_board.isNull()) {
            const RECT r = RECT{start.x, start.y, p.x, p.y}.normalized();
            QPainter painter(&m_board);
            painter.fillRect(QRect(r.left, r.top, r.width(), r.height()), fromColorRef(m_crBackground));
            painter.end();
            present(m_board);
        }
    }
    Redraw(true);
}

bool CElectronicPenCore::ApplyErase(int kind, int pageId, POINT start, POINT end, const std::vector<POINT>& points,
                                    int width, bool send)
{
    PageRecord* page = m_EntityList.GetPage(pageId);
    if (!page) return false;
    bool changed = false;
    const RECT area = RECT{start.x, start.y, end.x, end.y}.normalized();
    for (auto& e : page->entities) {
        if (e->m_bLocked) continue;
        changed |= kind == 0 ? e->EraseStroke(points, width) : e->EraseRect(area);
    }
    if (changed && sendAllowed(send)) {
        m_pLink->SendErase(kind, pageId, start, end, width, points);
    }
    return changed;
}

}  // namespace slatix
