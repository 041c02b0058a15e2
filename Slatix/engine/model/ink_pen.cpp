/*
 * Keeps one ink stroke, held in the overlay's ink units, and the entity's outline, held in board
 * pixels, describing the same curve. The constructor shifts the client-space stroke by the scroll
 * into board space; LoadAttributes registers it with the overlay and rebuilds the outline from its
 * Bezier points. Every later geometric change goes through ApplyPixelTransform so stroke and
 * outline move together. Draw uses the overlay's renderer when it can and otherwise strokes the
 * outline itself.
 */
#include "Slatix/engine/model/ink_pen.h"

#include "Slatix/engine/model/attribute_table.h"
#include "platform/ink/ink_overlay.h"

namespace slatix {

namespace {
// Pixel ↔ ink: the renderer's conversion when there is an overlay, the plain
// 96 dpi factor otherwise (headless boards).
QTransform pixelToInk() { return QTransform::fromScale(kInkUnitsPerPixel, kInkUnitsPerPixel); }
QTransform inkToPixel() { return QTransform::fromScale(1.0 / kInkUnitsPerPixel, 1.0 / kInkUnitsPerPixel); }
}  // namespace

CEntityInkPen::CEntityInkPen(int pageId, HWND view, IEntityOwner* owner, std::shared_ptr<InkStroke> stroke,
                             QPoint scroll)
    : CEntity(kEntityPen, pageId, 0, view, owner), m_pStroke(std::move(stroke))
{
    m_nWidth = 4;
    if (m_pStroke) {
        // Scroll is in pixels and the stroke in ink units, so a scroll of (0,300) moves the stroke
        // down by 300 * kInkUnitsPerPixel ink units.
        m_pStroke->Move(scroll.x() * kInkUnitsPerPixel, scroll.y() * kInkUnitsPerPixel);
        m_nInkId = m_pStroke->Id();
    }
}

CEntityInkPen::~CEntityInkPen()
{
    // The overlay's ink is keyed by the stroke id, so the stroke is removed from it by m_nInkId;
    // without an overlay there is nothing to remove.
    if (m_pStroke && m_pOwner && m_pOwner->Overlay()) m_pOwner->Overlay()->Ink().Remove(m_nInkId);
}

void CEntityInkPen::LoadAttributes()
{
    LoadCommonAttributes(true, true);
    if (!m_pStroke) return;
    m_nInkId = m_pStroke->Id();
    if (m_pOwner && m_pOwner->Overlay()) {
        InkStrokes& ink = m_pOwner->Overlay()->Ink();
        // Checked by id first so loading the same stroke twice does not add it to the overlay
        // twice.
        if (!ink.FindById(m_nInkId)) ink.Add(m_pStroke);
    }
    if (m_pOwner) m_ptScroll = m_pOwner->PageScroll(m_nPageId);
    rebuildOutlineFromStroke();
    m_bCreated = 1;
}

void CEntityInkPen::rebuildOutlineFromStroke()
{
    const std::vector<QPointF> bezier = m_pStroke->BezierPoints();
    GdiPath path;
    // A single point becomes a zero-length line, so a dot still has a non-empty outline to
    // hit-test and store.
    if (bezier.size() == 1) {
        path.AddLine(float(bezier[0].x() / kInkUnitsPerPixel), float(bezier[0].y() / kInkUnitsPerPixel),
                     float(bezier[0].x() / kInkUnitsPerPixel), float(bezier[0].y() / kInkUnitsPerPixel));
    } else if (!bezier.empty()) {
        std::vector<QPointF> px;
        px.reserve(bezier.size());
        const QTransform t = inkToPixel();
        for (const QPointF& p : bezier) px.push_back(t.map(p));
        path.AddBeziers(px);
    }
    SetOutline(std::move(path));
    // The stroke keeps its own precision for the overlay; the outline is what
    // files and messages carry.
    KeepStoredPrecision();
}

void CEntityInkPen::Draw(QPainter& painter, int mode, int)
{
    if (!m_pStroke) return;
    InkOverlay* overlay = m_pOwner ? m_pOwner->Overlay() : nullptr;
    // The renderer draws the whole stroke and cannot leave out erased parts, so it is used only
    // when nothing is erased or for a preview.
    if (overlay && (ErasedRegion().IsEmpty() || mode == kDrawPreview)) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, true);
        overlay->Renderer().Draw(painter, *m_pStroke);
        painter.restore();
        return;
    }
    // Pen width grows with scale: width 4 at scale 100 gives 5.2 pixels.
    QPen pen = MakePen(float(m_nWidth * 1.3 * m_nScale / 100.0), Qt::RoundCap, false);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.save();
    const RECT h = m_rcHit.inflated(m_nWidth);
    painter.setClipRect(QRect(h.left, h.top, h.width(), h.height()));
    PaintPath(painter, OutlinePainterPath(), pen, true, true);
    painter.restore();
}

bool CEntityInkPen::HitTest(int x, int y)
{
    // Bounds are refreshed first so the hit area follows the stroke after transforms.
    if (m_pStroke) RefreshBounds();
    return m_rcHit.inflated(8).contains(x, y);
}

void CEntityInkPen::ApplyPixelTransform(const QTransform& pixels)
{
    // QTransform applies left to right here: ink units are turned into pixels, the pixel change
    // applied, then turned back, so the stroke gets the same change as the outline.
    if (m_pStroke) m_pStroke->Transform(pixelToInk().inverted() * pixels * pixelToInk());
    TransformGeometry(pixels);
}

void CEntityInkPen::Rotate(int degrees)
{
    m_nAngle += degrees;
    // About the centre of the whole-pixel bounds, as the read form of the stroke
    // turns: a board that read the stroke from a file turns it alike.
    const float cx = float((m_rcBounds.left + m_rcBounds.right) / 2);
    const float cy = float((m_rcBounds.top + m_rcBounds.bottom) / 2);
    QTransform t;
    t.translate(cx, cy);
    t.rotate(degrees);
    t.translate(-cx, -cy);
    ApplyPixelTransform(t);
    KeepStoredPrecision();
}

std::unique_ptr<CEntity> CEntityInkPen::Clone() const
{
    if (!m_pStroke) return nullptr;
    std::shared_ptr<InkStroke> stroke;
    if (m_pOwner && m_pOwner->Overlay()) {
        // Through the overlay the copy gets a stroke registered with its ink and a new id; without
        // one, a plain copy of the stroke is made.
        stroke = m_pOwner->Overlay()->Ink().CreateStroke(m_pStroke->Points(), m_pStroke->DrawingAttributes());
    } else {
        stroke = std::make_shared<InkStroke>(*m_pStroke);
    }
    // A zero scroll is passed because the source stroke is already in board space.
    auto copy = std::make_unique<CEntityInkPen>(m_nPageId, m_hView, m_pOwner, std::move(stroke), QPoint());
    const std::uint32_t freshId = copy->m_dwId;
    copy->CopyBaseFrom(*this);
    // The copy's own id is restored after CopyBaseFrom so the page does not see two entities with
    // one id.
    copy->m_dwId = freshId;
    copy->m_nInkId = copy->m_pStroke->Id();
    copy->m_ptScroll = m_ptScroll;
    return copy;
}

bool CEntityInkPen::SameKindState(const CEntity& image) const
{
    // The stroke's points move only with the outline (ApplyPixelTransform), whose
    // edits the revision already counts; a replaced stroke shows in its size, ends
    // or drawing attributes.
    const auto& ink = static_cast<const CEntityInkPen&>(image);
    if (m_ptScroll != ink.m_ptScroll || !m_pStroke || !ink.m_pStroke) return false;
    const auto& a = m_pStroke->Points();
    const auto& b = ink.m_pStroke->Points();
    const auto samePoint = [](const InkPoint& p, const InkPoint& q) {
        return p.x == q.x && p.y == q.y && p.pressure == q.pressure;
    };
    const InkDrawingAttributes& da = m_pStroke->DrawingAttributes();
    const InkDrawingAttributes& db = ink.m_pStroke->DrawingAttributes();
    // Compares point counts, end points and drawing attributes only, which is enough to notice a
    // replaced stroke without walking every point.
    return a.size() == b.size() && (a.empty() || (samePoint(a.front(), b.front()) && samePoint(a.back(), b.back()))) &&
           da.color == db.color && da.width == db.width && da.fitToCurve == db.fitToCurve;
}

void CEntityInkPen::InkMove(int dx, int dy, int, int, int, int)
{
    // Only the delta is used; the current and previous positions are ignored.
    ApplyPixelTransform(QTransform::fromTranslate(dx, dy));
}

void CEntityInkPen::InkTransform(float m11, float m12, float m21, float m22, float dx, float dy, int)
{
    ApplyPixelTransform(QTransform(m11, m12, m21, m22, dx, dy));
}

void CEntityInkPen::InkTransformAbout(float m11, float m12, float m21, float m22, float dx, float dy, int)
{
    const QPointF c = Outline().GetBounds().center();
    QTransform t;
    t.translate(c.x(), c.y());
    t = QTransform(m11, m12, m21, m22, dx, dy) * QTransform::fromTranslate(c.x(), c.y());
    // Moves the outline's bounds centre to the origin, applies the matrix and its dx, dy, then
    // moves back, so scaling or rotating keeps the stroke centred where it was.
    ApplyPixelTransform(QTransform::fromTranslate(-c.x(), -c.y()) * t);
}

void CEntityInkPen::InkBounds(RECT& out)
{
    RefreshBounds();
    out = m_rcBounds;
}

void CEntityInkPen::InkScale(int percent)
{
    // A repeated or non-positive percent is ignored, which also prevents dividing by zero.
    if (percent == m_nScale || percent <= 0) return;
    if (m_pOwner) m_ptScroll = m_pOwner->PageScroll(m_nPageId);
    QTransform t;
    // The old scale is undone before the new one is applied: going from 200 to 50 multiplies by
    // 0.5 and then 0.5, giving 0.25, which turns 200 % size into 50 %. Both scale about the board
    // origin.
    if (m_nScale != 100 && m_nScale > 0) t.scale(100.0 / m_nScale, 100.0 / m_nScale);
    if (percent != 100) t *= QTransform::fromScale(percent / 100.0, percent / 100.0);
    m_nScale = percent;
    ApplyPixelTransform(t);
}

}  // namespace slatix
