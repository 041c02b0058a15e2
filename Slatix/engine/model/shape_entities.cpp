/*
 * Drawable shapes built on CShapeEntity: line, triangle, rectangle, circle, polygon, watercolour
 * brush, pen and brush. Some kinds derive their outline from m_rcBounds through BuildOutline;
 * CColorPen, CEntityPen and CMultiangle grow it point by point instead. Create stores the outline
 * and marks the entity built, and drawing uses that stored outline, while several kinds paint one
 * rebuilt from the current bounds in preview mode. Clone and CopyFrom copy the base fields first
 * and then the kind's own fields through CopyKindFields. SameKindState compares those same fields
 * against a frozen image of the same kind.
 */
#include "Slatix/engine/model/shape_entities.h"

#include <QLineF>
#include <QPainterPathStroker>
#include <QPolygonF>
#include <algorithm>
#include <cmath>

#include "Slatix/engine/model/attribute_table.h"

namespace slatix {

// ---- common --------------------------------------------------------------

bool CShapeEntity::HitTest(int x, int y) { return m_rcHit.inflated(8).contains(x, y); }

void CShapeEntity::Create()
{
    SetOutline(BuildOutline());
    // Curves (ellipses) come with fractional control points.
    KeepStoredPrecision();
    m_bCreated = 1;
}

std::unique_ptr<CEntity> CShapeEntity::Clone() const
{
    // MakeEmpty yields an object of the caller's own kind, so the copy keeps the derived type as
    // well as its kind fields.
    std::unique_ptr<CShapeEntity> copy = MakeEmpty();
    copy->CopyBaseFrom(*this);
    copy->CopyKindFields(*this);
    return copy;
}

void CShapeEntity::CopyFrom(const CEntity& source)
{
    CopyBaseFrom(source);
    // Kind fields are copied only when the source is a shape with the same m_nType; otherwise only
    // the base fields change.
    if (auto* shape = dynamic_cast<const CShapeEntity*>(&source); shape && source.m_nType == m_nType) {
        CopyKindFields(*shape);
    }
}

void CShapeEntity::DrawShape(QPainter& painter, int mode, bool fillable, Qt::PenCapStyle cap)
{
    if (m_rcBounds.isNull()) return;
    const QPen pen = MakePen(DrawnPenWidth(), cap);
    // Preview paints an outline rebuilt from the current bounds; other modes paint the outline
    // stored by Create.
    if (mode == kDrawPreview) {
        PaintPath(painter, BuildOutline().ToPainterPath(), pen, fillable, false);
    } else {
        PaintPath(painter, OutlinePainterPath(), pen, fillable, true);
    }
}

std::optional<QRect> CShapeEntity::PaintedPixels() const
{
    // The bounds place the circle's centre dot even without an outline.
    const RECT b = m_rcBounds.normalized();
    const QRectF outline = Outline().GetBounds();
    // The outline's box is joined with the bounds and then grown by PenReach, so a wider pen or an
    // arrow head widens the painted box.
    return PixelsAround(outline.united(QRectF(b.left, b.top, b.width(), b.height())), PenReach());
}

// ---- watercolour brush and its read forms ---------------------------------

CColorPen::CColorPen() { m_nType = kEntityColorPen; }

CColorPen::CColorPen(int pageId, int aux, HWND view, IEntityOwner* owner)
    : CShapeEntity(kEntityColorPen, pageId, aux, view, owner)
{
    m_nWidth = kWidth;
    m_nAlpha = kAlpha;
}

void CColorPen::LoadAttributes()
{
    const CAttributeTable* attrs = AttributesOrNull();
    if (!attrs) return;
    const RECT drag = attrs->GetRect(kAttrDragRect);
    m_rcBounds = drag;
    m_crFill = attrs->GetColor(kAttrFillColor, 0xFFFFFF);
    m_crPen = attrs->GetColor(kAttrPenColor, 0x0000FF);
    m_nAngle = attrs->GetInt(kAttrRotation, 0);
    m_nScale = attrs->GetInt(kAttrScale, 100);
    // The sentinel (-1000, -1000) together with at most one outline point marks the first call,
    // which starts a figure at the drag's top-left. Each later call adds a segment from the last
    // point to the drag's bottom-right, so repeated calls extend one polyline.
    if (Outline().PointCount() <= 1 && m_ptLast == POINT{-1000, -1000}) {
        EditOutline().Reset();
        EditOutline().StartFigure();
        m_ptLast = {drag.left, drag.top};
    } else {
        EditOutline().AddLine(float(m_ptLast.x), float(m_ptLast.y), float(drag.right), float(drag.bottom));
        m_ptLast = {drag.right, drag.bottom};
    }
}

void CColorPen::Create()
{
    // Keeps the outline built up by LoadAttributes and only recomputes the bounds from it.
    RefreshBounds();
    m_bCreated = 1;
}

void CColorPen::CopyKindFields(const CShapeEntity& s)
{
    if (auto* pen = dynamic_cast<const CColorPen*>(&s)) m_ptLast = pen->m_ptLast;
}

bool CColorPen::SameKindState(const CEntity& image) const
{
    return m_ptLast == static_cast<const CColorPen&>(image).m_ptLast;
}

void CColorPen::Draw(QPainter& painter, int mode, int)
{
    // Nothing is drawn only when both the bounds and the outline are empty.
    if (m_rcBounds.isNull() && Outline().IsEmpty()) return;
    QPen pen = MakePen(DrawnPenWidth(), Qt::RoundCap, false);
    pen.setJoinStyle(Qt::RoundJoin);
    // Drawn with round caps and joins, and the path is never filled.
    PaintPath(painter, OutlinePainterPath(), pen, false, mode != kDrawPreview);
}

CEntityPen::CEntityPen()
{
    m_nType = kEntityPen;
    m_nWidth = 4;
}

void CEntityPen::LoadAttributes()
{
    // A cardinal spline (tension 0.5) through the buffered points, as cubic Béziers.
    if (m_Points.size() < 2) return;
    GdiPath path;
    std::vector<QPointF> bez;
    // Indices past either end clamp to the first or last point, so the end tangents use the end
    // point itself.
    const auto pt = [&](std::ptrdiff_t i) {
        i = std::clamp<std::ptrdiff_t>(i, 0, std::ptrdiff_t(m_Points.size()) - 1);
        return QPointF(m_Points[std::size_t(i)].x, m_Points[std::size_t(i)].y);
    };
    // Control points lie a sixth of the neighbour span away (tension 0.5 divided by 3). For points
    // (0,0), (10,0), (20,10), the first segment gets controls (1.67, 0) and (6.67, −1.67) and ends
    // at (10, 0).
    const double t = 0.5 / 3.0;
    // bez holds the start point and then three points per segment, so n points give 1 + 3(n − 1)
    // entries.
    bez.push_back(pt(0));
    for (std::ptrdiff_t i = 0; i + 1 < std::ptrdiff_t(m_Points.size()); ++i) {
        bez.push_back(pt(i) + (pt(i + 1) - pt(i - 1)) * t);
        bez.push_back(pt(i + 1) - (pt(i + 2) - pt(i)) * t);
        bez.push_back(pt(i + 1));
    }
    path.AddBeziers(bez);
    SetOutline(std::move(path));
    RefreshBounds();
}

CEntityBrush::CEntityBrush() { m_nType = kEntityBrush; }

GdiPath CEntityBrush::BuildOutline() const
{
    GdiPath path;
    // Normalized, so a drag in any direction gives a rectangle of positive size.
    const RECT r = m_rcBounds.normalized();
    path.AddRectangle(QRectF(r.left, r.top, r.width(), r.height()));
    return path;
}

// ---- line -----------------------------------------------------------------

CLine::CLine() { m_nType = kEntityLine; }

CLine::CLine(int pageId, int aux, HWND view, IEntityOwner* owner) : CShapeEntity(kEntityLine, pageId, aux, view, owner)
{
}

void CLine::LoadAttributes()
{
    LoadCommonAttributes(false, false);
    // Without an attribute table the end style stays as it was; otherwise it defaults to 0.
    if (const CAttributeTable* attrs = AttributesOrNull()) m_nEndStyle = attrs->GetInt(kAttrLineEnd, 0);
}

GdiPath CLine::BuildOutline() const
{
    GdiPath path;
    // The bounds are not normalized here, so the line runs from the stored left/top to the stored
    // right/bottom. That keeps the drag direction, which decides which end is the start for
    // arrows.
    path.AddLine(float(m_rcBounds.left), float(m_rcBounds.top), float(m_rcBounds.right), float(m_rcBounds.bottom));
    return path;
}

void CLine::CopyKindFields(const CShapeEntity& s)
{
    if (auto* line = dynamic_cast<const CLine*>(&s)) m_nEndStyle = line->m_nEndStyle;
    // The arrow size is reset to kArrowSize whatever the source's kind.
    m_nArrowSize = kArrowSize;
}

bool CLine::SameKindState(const CEntity& image) const
{
    return m_nEndStyle == static_cast<const CLine&>(image).m_nEndStyle;
}

namespace {
// A filled arrow head with its tip at `tip`, pointing away from `from`; sizes in pen widths.
QPolygonF arrowHead(QPointF from, QPointF tip, double penWidth, double size)
{
    QLineF axis(tip, from);
    // A zero-length axis gives an empty polygon, which Draw skips.
    if (axis.length() <= 0) return {};
    // dir is the unit vector toward the tip and normal is perpendicular to it. With pen width 2
    // and size 3, the head is 6 long and 6 wide at its base.
    const QPointF dir = (tip - from) / axis.length();
    const QPointF normal(-dir.y(), dir.x());
    const double length = size * penWidth;
    const double halfWidth = size * penWidth / 2.0;
    const QPointF base = tip - dir * length;
    return QPolygonF({tip, base + normal * halfWidth, base - normal * halfWidth});
}
}  // namespace

double CLine::PenReach() const
{
    const bool arrows = m_nEndStyle == kArrowStart || m_nEndStyle == kArrowEnd || m_nEndStyle == kArrowBoth;
    // With arrows the reach is the pen width times the arrow size, so width 2 with size 3 gives 6;
    // a plain line reaches one pen width.
    return DrawnPenWidth() * (arrows ? std::max(1, m_nArrowSize) : 1);
}

void CLine::Draw(QPainter& painter, int mode, int)
{
    if (m_rcBounds.isNull()) return;
    const bool preview = mode == kDrawPreview;
    // built holds the preview outline so that path can refer to it; other modes refer to the
    // stored outline without copying it.
    const GdiPath built = preview ? BuildOutline() : GdiPath();
    const GdiPath& path = preview ? built : Outline();
    const auto& pts = path.Points();
    if (pts.size() < 2) return;
    QPointF start(pts.front().x, pts.front().y);
    QPointF end(pts.back().x, pts.back().y);
    const double width = DrawnPenWidth();
    const bool arrowStart = m_nEndStyle == kArrowStart || m_nEndStyle == kArrowBoth;
    const bool arrowEnd = m_nEndStyle == kArrowEnd || m_nEndStyle == kArrowBoth;
    // On a kept-coverage target, each piece is drawn through Coverage instead of straight onto the
    // painter, and the painter is never saved.
    const bool kept = !preview && CoverageLayer::KeptCoverageTarget(painter);

    if (!kept) {
        // Pending coverage batches are flushed before painting directly. The save here is matched
        // by the restore at the end of this path.
        CoverageBatch::Flush();
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, true);
        if (!preview) ApplyEraseClip(painter);
    }
    QPolygonF headStart;
    QPolygonF headEnd;
    QPointF lineStart = start;
    QPointF lineEnd = end;
    const double len = QLineF(start, end).length();
    if (len > 0) {
        const QPointF dir = (end - start) / len;
        // Each shortened end stops short of its tip; the inset is capped at half the length, so
        // both insets together never cross the middle. Length 100, width 2 and size 3 give an
        // inset of 5.4 within a head 6 long.
        const double inset = std::min(len / 2, m_nArrowSize * width * 0.9);
        if (arrowStart) {
            headStart = arrowHead(end, start, width, m_nArrowSize);
            lineStart = start + dir * inset;
        }
        if (arrowEnd) {
            headEnd = arrowHead(start, end, width, m_nArrowSize);
            lineEnd = end - dir * inset;
        }
    }
    // Round caps only for kRoundEnds; every other style, arrows included, gets flat caps.
    QPen pen = MakePen(float(width), m_nEndStyle == kRoundEnds ? Qt::RoundCap : Qt::FlatCap);
    if (kept) {
        // The line and each head are fills of their own; the clip is set for each.
        const CoverageKey key{{lineStart.x(), lineStart.y(), lineEnd.x(), lineEnd.y(), width,
                               double(DrawGeneration() * 64 + std::uint64_t(m_nEndStyle * 8 + m_nDashStyle))}};
        const QRectF lineBox = QRectF(lineStart, lineEnd).normalized().adjusted(-width, -width, width, width);
        Coverage(kPenCoverage).Draw(painter, key, pen.color(), lineBox, [&](QPainter& p, const QColor& c) {
            p.save();
            ApplyEraseClip(p);
            QPen coloured = pen;
            coloured.setColor(c);
            p.setPen(coloured);
            p.drawLine(lineStart, lineEnd);
            p.restore();
        });
        // Heads take kExtraCoverage and the slot after it, in the order present, so a lone end
        // head takes kExtraCoverage.
        int slot = kExtraCoverage;
        for (const QPolygonF* head : {&headStart, &headEnd}) {
            if (head->isEmpty()) continue;
            Coverage(slot++).Draw(painter, key, PenColor(), head->boundingRect(), [&](QPainter& p, const QColor& c) {
                p.save();
                ApplyEraseClip(p);
                p.setPen(Qt::NoPen);
                p.setBrush(c);
                p.drawPolygon(*head);
                p.restore();
            });
        }
        // No save was made on this path, so none is restored.
        return;
    }
    painter.setPen(pen);
    painter.drawLine(lineStart, lineEnd);
    painter.setPen(Qt::NoPen);
    painter.setBrush(PenColor());
    if (!headStart.isEmpty()) painter.drawPolygon(headStart);
    if (!headEnd.isEmpty()) painter.drawPolygon(headEnd);
    painter.restore();
}

bool CLine::Serialize(Archive& ar, bool noData)
{
    if (!CEntity::Serialize(ar, noData)) return false;
    if (ar.IsStoring()) {
        // The end style is stored as one byte. Loading resets the arrow size, which is not stored.
        ar.WriteU8(std::uint8_t(m_nEndStyle));
    } else {
        m_nEndStyle = ar.ReadU8();
        m_nArrowSize = kArrowSize;
    }
    return true;
}

// ---- triangle, rectangle ----------------------------------------------------

CTriangle::CTriangle() { m_nType = kEntityTriangle; }

CTriangle::CTriangle(int pageId, int aux, HWND view, IEntityOwner* owner)
    : CShapeEntity(kEntityTriangle, pageId, aux, view, owner)
{
}

GdiPath CTriangle::BuildOutline() const
{
    const int x1 = m_rcBounds.left, y1 = m_rcBounds.top, x2 = m_rcBounds.right, y2 = m_rcBounds.bottom;
    GdiPath path;
    // The apex sits at the middle of the top edge, halved as integers, so bounds from 0 to 11 put
    // it at x 5. The path then runs to the bottom-left and the bottom-right, and closes back to
    // the apex.
    path.AddLine(float(x1 + (x2 - x1) / 2), float(y1), float(x1), float(y2));
    path.AddLine(float(x1), float(y2), float(x2), float(y2));
    path.CloseFigure();
    return path;
}

CRectangle::CRectangle() { m_nType = kEntityRectangle; }

CRectangle::CRectangle(int pageId, int aux, HWND view, IEntityOwner* owner)
    : CShapeEntity(kEntityRectangle, pageId, aux, view, owner)
{
}

GdiPath CRectangle::BuildOutline() const
{
    GdiPath path;
    path.AddRectangle(QRectF(m_rcBounds.left, m_rcBounds.top, m_rcBounds.width(), m_rcBounds.height()));
    return path;
}

std::optional<QRect> CRectangle::OpaquePixels() const
{
    // Only a fill at full alpha with nothing erased counts as opaque.
    if (!m_bFill || m_nAlpha != 255 || !ErasedRegion().IsEmpty()) return std::nullopt;
    // One figure of four straight sides, each along an axis.
    const auto& pts = Outline().Points();
    if (pts.size() != 4) return std::nullopt;
    const QRectF box = Outline().GetBounds();
    for (std::size_t i = 0; i < pts.size(); ++i) {
        const PathPoint& p = pts[i];
        const PathPoint& q = pts[(i + 1) % pts.size()];
        // After masking the type, the first point must be a start and the rest plain line points,
        // so any curve fails.
        if ((p.type & PathPointTypePathTypeMask) != (i == 0 ? PathPointTypeStart : PathPointTypeLine))
            return std::nullopt;
        const bool corner = (p.x == box.left() || p.x == box.right()) && (p.y == box.top() || p.y == box.bottom());
        // Each point must be a corner of the box, and each side must change exactly one
        // coordinate. A zero-length side (both equal) or a slanted one (neither equal) fails, so a
        // rotated rectangle is rejected.
        if (!corner || (p.x == q.x) == (p.y == q.y)) return std::nullopt;
    }
    // Only pixels wholly inside are filled at full coverage; two more on each side
    // are given up so that no rounding of the rasterizer's can reach them.
    return QRect(QPoint(int(std::ceil(box.left())) + 2, int(std::ceil(box.top())) + 2),
                 QPoint(int(std::floor(box.right())) - 3, int(std::floor(box.bottom())) - 3));
}

// ---- circle and ellipse ------------------------------------------------------

CCircle::CCircle() { m_nType = kEntityCircle; }

CCircle::CCircle(int pageId, int aux, HWND view, IEntityOwner* owner, POINT centre)
    : CShapeEntity(kEntityCircle, pageId, aux, view, owner), m_ptCentre(centre)
{
}

void CCircle::LoadAttributes()
{
    LoadCommonAttributes(true, false);
    const CAttributeTable* attrs = AttributesOrNull();
    if (!attrs) return;
    // Only the low byte is kept, and 0 means a circle.
    m_nEllipse = attrs->GetInt(kAttrEllipse, 0) & 0xFF;
    if (m_nEllipse == 0) {
        // For a circle, the drag's top-left is the centre and its distance to the bottom-right,
        // truncated, is the radius. A drag from (100,100) to (103,104) gives r 5 and bounds
        // (95,95)-(105,105).
        const RECT d = m_rcBounds;
        const double dx = double(d.left) - double(d.right);
        const double dy = double(d.top) - double(d.bottom);
        const int r = static_cast<int>(std::sqrt(dx * dx + dy * dy));
        m_rcBounds = {d.left - r, d.top - r, d.left + r, d.top + r};
    }
}

GdiPath CCircle::BuildOutline() const
{
    GdiPath path;
    const RECT r = m_rcBounds.normalized();
    path.AddEllipse(QRectF(r.left, r.top, r.width(), r.height()));
    return path;
}

void CCircle::Draw(QPainter& painter, int mode, int)
{
    if (m_rcBounds.isNull()) return;
    DrawShape(painter, mode, true, Qt::FlatCap);
    // A centre dot, so a circle's middle can be found again.
    const int cx = (m_rcBounds.right - m_rcBounds.left) / 2 + m_rcBounds.left;
    const int cy = (m_rcBounds.bottom - m_rcBounds.top) / 2 + m_rcBounds.top;
    const QRectF dot(cx, cy, 1, 1);
    const QPen dotPen = MakePen(DrawnPenWidth());
    // The dot's stroke outline is cached. It is rebuilt, and m_dotGeneration bumped, when the
    // cache is empty or the dot's rect or pen differ from the cached ones.
    if (mode != kDrawPreview && CanKeepStroke(painter, dotPen)) {
        if (m_dotStroke.isEmpty() || m_dotRect != dot || !(m_dotPen == dotPen)) {
            QPainterPath ellipse;
            ellipse.addEllipse(dot);
            m_dotStroke = QPainterPathStroker(dotPen).createStroke(ellipse);
            m_dotPen = dotPen;
            m_dotRect = dot;
            // The new generation changes the coverage key below, so coverage kept for the old dot
            // is not reused.
            ++m_dotGeneration;
        }
        if (CoverageLayer::KeptCoverageTarget(painter)) {
            const CoverageKey key{{double(DrawGeneration()), double(m_dotGeneration)}};
            Coverage(kExtraCoverage)
                .Draw(painter, key, dotPen.color(), m_dotStroke.controlPointRect(),
                      [&](QPainter& p, const QColor& c) { FillClipped(p, m_dotStroke, c, true); });
            return;
        }
        CoverageBatch::Flush();
        WithDrawState(painter, true, [&] { painter.fillPath(m_dotStroke, dotPen.brush()); });
        return;
    }
    // Used in preview or when the stroke cannot be kept: a 1×1 ellipse stroked with the pen, with
    // the erase clip applied except in preview.
    CoverageBatch::Flush();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (mode != kDrawPreview) ApplyEraseClip(painter);
    painter.setPen(MakePen(DrawnPenWidth()));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRectF(cx, cy, 1, 1));
    painter.restore();
}

void CCircle::ReleaseDrawCaches() const
{
    CShapeEntity::ReleaseDrawCaches();
    // Clearing the stroke makes the next kept draw rebuild it and bump the generation.
    m_dotStroke = QPainterPath();
}

void CCircle::CopyKindFields(const CShapeEntity& s)
{
    // The dot cache is not copied; the copy builds its own on its first kept draw.
    if (auto* c = dynamic_cast<const CCircle*>(&s)) {
        m_nEllipse = c->m_nEllipse;
        m_ptCentre = c->m_ptCentre;
    }
}

bool CCircle::SameKindState(const CEntity& image) const
{
    const auto& c = static_cast<const CCircle&>(image);
    return m_nEllipse == c.m_nEllipse && m_ptCentre == c.m_ptCentre;
}

bool CCircle::Serialize(Archive& ar, bool noData)
{
    if (!CEntity::Serialize(ar, noData)) return false;
    if (ar.IsStoring()) {
        ar.WriteI32(m_nEllipse);
    } else {
        // Only the ellipse flag is stored here; m_ptCentre is not written to or read from the
        // archive.
        m_nEllipse = ar.ReadI32();
    }
    return true;
}

// ---- polygon ------------------------------------------------------------------

CMultiangle::CMultiangle() { m_nType = kEntityMultiangle; }

CMultiangle::CMultiangle(int pageId, int aux, HWND view, IEntityOwner* owner)
    : CShapeEntity(kEntityMultiangle, pageId, aux, view, owner)
{
}

void CMultiangle::LoadAttributes()
{
    // The vertices make the geometry; the drag rectangle only stands in for the bounds.
    const GdiPath keep = Outline();
    LoadCommonAttributes(true, false);
    if (const CAttributeTable* attrs = AttributesOrNull()) m_nPolygon = attrs->GetInt(kAttrPolygonValue, 0);
    // When the outline already had points, the bounds are recomputed from it, so the vertices
    // rather than the drag rectangle set them.
    if (keep.PointCount() > 0) RefreshBounds();
}

void CMultiangle::AddVertex(int x, int y)
{
    // The first vertex only starts the figure and places both the last and the rubber point. Each
    // later vertex adds a segment from the previous one and refreshes the bounds.
    if (Outline().PointCount() == 0 && m_ptLast == POINT{-1000, -1000}) {
        EditOutline().StartFigure();
        m_ptLast = {x, y};
        m_ptRubber = {x, y};
        return;
    }
    EditOutline().AddLine(float(m_ptLast.x), float(m_ptLast.y), float(x), float(y));
    m_ptLast = {x, y};
    RefreshBounds();
}

int CMultiangle::ClosingPointCount() const
{
    // Polygon value 1 gives 5, value 2 gives 6, and any other value gives 0.
    switch (m_nPolygon) {
        case 1:
            return 5;
        case 2:
            return 6;
        default:
            return 0;
    }
}

void CMultiangle::Create()
{
    // Closing adds the edge from the last vertex back to the first.
    EditOutline().CloseFigure();
    RefreshBounds();
    m_bCreated = 1;
}

void CMultiangle::Draw(QPainter& painter, int mode, int)
{
    QPen pen = MakePen(DrawnPenWidth(), Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    if (mode == kDrawPreview) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        if (Outline().PointCount() > 1) painter.drawPath(OutlinePainterPath());
        // The rubber line from the last vertex to m_ptRubber is drawn even before any segment
        // exists.
        painter.drawLine(QPointF(m_ptLast.x, m_ptLast.y), QPointF(m_ptRubber.x, m_ptRubber.y));
        painter.restore();
        return;
    }
    if (Outline().IsEmpty()) return;
    // Painted as a fillable path; an empty outline draws nothing.
    PaintPath(painter, OutlinePainterPath(), pen, true, true);
}

void CMultiangle::CopyKindFields(const CShapeEntity& s)
{
    if (auto* m = dynamic_cast<const CMultiangle*>(&s)) {
        m_nPolygon = m->m_nPolygon;
        m_ptLast = m->m_ptLast;
        m_ptRubber = m->m_ptRubber;
    }
}

bool CMultiangle::SameKindState(const CEntity& image) const
{
    const auto& m = static_cast<const CMultiangle&>(image);
    return m_nPolygon == m.m_nPolygon && m_ptLast == m.m_ptLast && m_ptRubber == m.m_ptRubber;
}

bool CMultiangle::Serialize(Archive& ar, bool noData)
{
    if (!CEntity::Serialize(ar, noData)) return false;
    if (ar.IsStoring()) {
        ar.WriteI32(m_nPolygon);
    } else {
        m_nPolygon = ar.ReadI32();
    }
    return true;
}

}  // namespace slatix
