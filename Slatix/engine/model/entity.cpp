/*
 * Holds an entity's outline (a GdiPath of float points) and its erased region, its style and
 * placement fields, and the drawing caches derived from them. Geometry edits go through
 * EditOutline, SetOutline and EditErasedRegion, which set dirty flags and move m_drawGeneration
 * on, so the cached QPainterPath, stroke, erase clip and kept coverage are rebuilt lazily at the
 * next draw. Serialize writes and reads the fields in one fixed order, and Send hands the stored
 * bytes to the owner's link. Image keeps a frozen copy that stays valid while the revision and
 * fields match. PaintPath draws either through the kept stroke and coverage or straight through
 * QPainter.
 */
#include "Slatix/engine/model/entity.h"

#include <QPainterPathStroker>
#include <QVector>
#include <cmath>

#include "Slatix/engine/model/attribute_table.h"
#include "Slatix/engine/model/board_link.h"
#include "Slatix/engine/model/entity_id.h"

namespace slatix {

namespace {
// Erased regions and outlines come from files and messages; a point count above
// this is treated as damage rather than allocated.
constexpr std::uint32_t kMaxOutlinePoints = 4'000'000;
// 64u << 20 is 67,108,864 bytes, the most an erased region read from an archive may claim.
constexpr std::uint32_t kMaxRegionBytes = 64u << 20;
constexpr std::uint32_t kMaxValueListCount = 1'000'000;

// Truncates toward zero and clamps: 3.9 gives 3 and -3.9 gives -3, a non-finite value gives 0, and
// anything from 2147483520 (the largest float below 2^31) upward gives INT_MAX. The cast on the
// last line therefore never sees an out-of-range value.
int truncToInt(float v)
{
    if (!std::isfinite(v)) return 0;
    if (v >= 2147483520.0f) return 2147483647;
    if (v <= -2147483648.0f) return -2147483647 - 1;
    return static_cast<int>(v);
}

// The nearest whole pixel, which the writer's truncation then keeps as it is.
float nearestPixel(float v) { return std::isfinite(v) ? float(truncToInt(std::nearbyint(v))) : 0.0f; }
}  // namespace

CEntity::CEntity() = default;

CEntity::CEntity(int type, int pageId, int aux, HWND view, IEntityOwner* owner)
    : m_nType(type), m_dwId(NextEntityId()), m_nAux(aux), m_nPageId(pageId), m_pOwner(owner), m_hView(view)
{
}

// The dirty flags, generation and MarkChanged are set before the reference is handed out, so any
// change the caller then makes through it is already accounted for.
GdiPath& CEntity::EditOutline()
{
    m_pathDirty = true;
    ++m_drawGeneration;
    MarkChanged();
    return m_Path;
}

void CEntity::SetOutline(GdiPath path)
{
    m_Path = std::move(path);
    m_pathDirty = true;
    ++m_drawGeneration;
    MarkChanged();
}

// Same as EditOutline for the erased region. Only the erase clip depends on the region, so only
// that clip is marked dirty.
Region& CEntity::EditErasedRegion()
{
    m_eraseClipDirty = true;
    ++m_drawGeneration;
    MarkChanged();
    return m_Region;
}

// Rebuilds the Qt path only when it is dirty. The stroke is derived from this path, so it is
// marked dirty too, and the generation moves on so coverage keyed on the old generation no longer
// matches.
const QPainterPath& CEntity::OutlinePainterPath() const
{
    if (m_pathDirty) {
        m_cachedPath = m_Path.ToPainterPath();
        m_pathDirty = false;
        m_strokeDirty = true;
        ++m_drawGeneration;
    }
    return m_cachedPath;
}

// Bounds truncate each edge of the path's float box. For example, x 10.7 and width 5.6 give left
// 10 and right 16. The hit rectangle is grown by half the pen width, so width 4 turns 10..16 into
// 8..18. The erase clip is built from m_rcHit, so it goes dirty here as well.
void CEntity::RefreshBounds()
{
    MarkChanged();
    const QRectF b = m_Path.GetBounds();
    m_rcBounds = {truncToInt(float(b.x())), truncToInt(float(b.y())), truncToInt(float(b.x() + b.width())),
                  truncToInt(float(b.y() + b.height()))};
    m_rcHit = m_rcBounds.inflated(m_nWidth / 2);
    m_eraseClipDirty = true;
    ++m_drawGeneration;
}

// The region is only touched when it has content, so an entity without erasures keeps a clean
// erase clip.
void CEntity::TransformGeometry(const QTransform& m)
{
    EditOutline().Transform(m);
    if (!m_Region.IsEmpty()) EditErasedRegion().Transform(m);
    RefreshBounds();
}

// Rounds every point to a whole pixel so the outline in memory equals what Serialize's truncation
// will store. The outline is replaced only if some point moved, but the bounds are refreshed
// either way.
void CEntity::KeepStoredPrecision()
{
    std::vector<PathPoint> points = m_Path.Points();
    bool moved = false;
    for (PathPoint& p : points) {
        const float x = nearestPixel(p.x);
        const float y = nearestPixel(p.y);
        moved = moved || x != p.x || y != p.y;
        p.x = x;
        p.y = y;
    }
    if (moved) SetOutline(GdiPath::FromPoints(std::move(points)));
    RefreshBounds();
}

// Translate, shear, translate back: (px, py) maps to itself and everything else shears around it.
QTransform CEntity::ShearAbout(float shx, float shy, float px, float py)
{
    QTransform t;
    t.translate(px, py);
    t.shear(shx, shy);
    t.translate(-px, -py);
    return t;
}

// As ShearAbout: with sx 2 about (10, 10), the point (15, 10) goes to (20, 10) and the pivot stays
// put.
QTransform CEntity::ScaleAbout(float sx, float sy, float px, float py)
{
    QTransform t;
    t.translate(px, py);
    t.scale(sx, sy);
    t.translate(-px, -py);
    return t;
}

// Path and region move by whole pixels, and RefreshBounds then recomputes both rectangles from the
// moved path.
void CEntity::Move(int dx, int dy)
{
    m_rcBounds = m_rcBounds.offset(dx, dy);
    EditOutline().Translate(float(dx), float(dy));
    if (!m_Region.IsEmpty()) EditErasedRegion().Translate(float(dx), float(dy));
    RefreshBounds();
}

// The base kind is hit nowhere.
bool CEntity::HitTest(int, int) { return false; }

// The pivot is the centre of the integer bounds, using integer division: left 10 and right 15 give
// cx 12. After rotating, the points are snapped back to whole pixels.
void CEntity::Rotate(int degrees)
{
    m_nAngle += degrees;
    MarkChanged();
    const float cx = float((m_rcBounds.left + m_rcBounds.right) / 2);
    const float cy = float((m_rcBounds.top + m_rcBounds.bottom) / 2);
    QTransform t;
    t.translate(cx, cy);
    t.rotate(degrees);
    t.translate(-cx, -cy);
    TransformGeometry(t);
    KeepStoredPrecision();
}

// Setting a fill colour also turns filling on.
void CEntity::SetFillColor(COLORREF color)
{
    m_crFill = color;
    m_bFill = 1;
    MarkChanged();
}

void CEntity::Draw(QPainter&, int, int) {}

void CEntity::ReleaseDrawCaches() const
{
    // Dirty flags first: rebuilding the path moves the draw generation on, so no
    // coverage kept under the old generation could be mistaken for current.
    m_cachedPath = QPainterPath();
    m_pathDirty = true;
    m_cachedStroke = QPainterPath();
    m_strokeDirty = true;
    m_cachedEraseClip = QPainterPath();
    m_eraseClipDirty = true;
    m_coverage.reset();
}
void CEntity::Create() {}
void CEntity::LoadAttributes() {}

// A copy with a fresh id, so it is a separate entity rather than the same one on another board. It
// is null whenever Clone is (the base Clone always is).
std::unique_ptr<CEntity> CEntity::Duplicate() const
{
    auto copy = Clone();
    if (copy) copy->m_dwId = NextEntityId();
    return copy;
}

std::unique_ptr<CEntity> CEntity::Clone() const { return nullptr; }

void CEntity::CopyFrom(const CEntity&) {}

bool CEntity::sameBaseState(const CEntity& o) const
{
    // Every field CopyBaseFrom carries except the geometry, which the revision covers.
    return m_nWidth == o.m_nWidth && m_nAngle == o.m_nAngle && m_bMovable == o.m_bMovable &&
           m_bResizable == o.m_bResizable && m_bLocked == o.m_bLocked && m_nType == o.m_nType &&
           m_crFill == o.m_crFill && m_crPen == o.m_crPen && m_nAlpha == o.m_nAlpha && m_dwId == o.m_dwId &&
           m_nAux == o.m_nAux && m_rcBounds == o.m_rcBounds && m_nPageId == o.m_nPageId &&
           m_nDashStyle == o.m_nDashStyle && m_nScale == o.m_nScale && m_pOwner == o.m_pOwner && m_hView == o.m_hView &&
           m_rcHit == o.m_rcHit && m_bFill == o.m_bFill && m_nReserved == o.m_nReserved && m_ValueList == o.m_ValueList;
}

bool CEntity::SameKindState(const CEntity&) const { return true; }

// Full equality: geometry, the created flag, the base fields and whatever the kind compares.
bool CEntity::SameState(const CEntity& other) const
{
    return m_Path == other.m_Path && m_Region == other.m_Region && m_bCreated == other.m_bCreated &&
           sameBaseState(other) && SameKindState(other);
}

// m_imageRevision is the m_revision at which m_image was taken; a later revision or any differing
// field makes the copy stale.
const CEntity* CEntity::CurrentImage() const
{
    if (!m_image || m_imageRevision != m_revision) return nullptr;
    // Fields are public and written from outside too; a written field shows only
    // here, by comparison with the frozen copy.
    if (!sameBaseState(*m_image) || !SameKindState(*m_image)) return nullptr;
    return m_image.get();
}

// Reuses the current frozen copy if there is one; otherwise clones anew. The clone keeps this
// entity's id and is never marked selected. When Clone yields nothing, null is returned and
// m_image is left as it was.
std::shared_ptr<const CEntity> CEntity::Image() const
{
    if (CurrentImage()) return m_image;
    std::unique_ptr<CEntity> copy = Clone();
    if (!copy) return nullptr;
    copy->m_dwId = m_dwId;  // the same entity to other boards
    copy->m_bSelected = 0;
    m_image = std::move(copy);
    m_imageRevision = m_revision;
    return m_image;
}

// The caller's copy becomes the frozen image for the present revision; nothing checks that it
// matches.
void CEntity::AdoptImage(std::shared_ptr<const CEntity> image) const
{
    m_image = std::move(image);
    m_imageRevision = m_revision;
}

// Copies every base field, including id, owner and view. Outline and region go through their
// setters so this entity's caches are invalidated, and the result always counts as created.
void CEntity::CopyBaseFrom(const CEntity& s)
{
    MarkChanged();
    m_nWidth = s.m_nWidth;
    m_nAngle = s.m_nAngle;
    m_bMovable = s.m_bMovable;
    m_bResizable = s.m_bResizable;
    m_bLocked = s.m_bLocked;
    m_nType = s.m_nType;
    m_crFill = s.m_crFill;
    m_crPen = s.m_crPen;
    m_nAlpha = s.m_nAlpha;
    m_dwId = s.m_dwId;
    m_nAux = s.m_nAux;
    m_rcBounds = s.m_rcBounds;
    m_nPageId = s.m_nPageId;
    m_nDashStyle = s.m_nDashStyle;
    m_nScale = s.m_nScale;
    m_pOwner = s.m_pOwner;
    m_hView = s.m_hView;
    m_rcHit = s.m_rcHit;
    m_ValueList = s.m_ValueList;
    m_bFill = s.m_bFill;
    m_nReserved = s.m_nReserved;
    SetOutline(s.m_Path);
    EditErasedRegion() = s.m_Region;
    m_bCreated = 1;
}

// The transform first undoes the present scale and then applies the new one, about the origin.
// Going from 200 to 150 gives 0.5 × 1.5 = 0.75, and 200% × 0.75 = 150%. An unchanged or
// non-positive percent does nothing, and a non-positive stored scale skips the undo step.
void CEntity::SetScale(int percent)
{
    if (percent == m_nScale || percent <= 0) return;
    QTransform t;
    if (m_nScale != 100 && m_nScale > 0) t.scale(100.0 / m_nScale, 100.0 / m_nScale);
    t *= QTransform::fromScale(percent / 100.0, percent / 100.0);
    m_nScale = percent;
    MarkChanged();
    TransformGeometry(t);
}

void CEntity::InkMove(int, int, int, int, int, int) {}
void CEntity::InkTransform(float, float, float, float, float, float, int) {}
void CEntity::InkBounds(RECT&) {}
void CEntity::InkTransformAbout(float, float, float, float, float, float, int) {}
void CEntity::InkScale(int) {}

// Storing refuses an entity not yet created, which makes SerializeToBytes return empty. Loading
// reads exactly this order back. Each point is two truncated ints and a type byte, the 9 bytes
// checked when reading.
bool CEntity::Serialize(Archive& ar, bool)
{
    if (ar.IsStoring()) {
        if (!m_bCreated) return false;
        ar.WriteI32(m_nType);
        ar.WriteU32(m_dwId);
        ar.WriteI32(m_nAux);
        ar.WriteI32(m_nPageId);
        ar.WriteU32(m_crFill);
        ar.WriteU32(m_crPen);
        ar.WriteI32(m_nAlpha);
        ar.WriteI32(m_rcBounds.left), ar.WriteI32(m_rcBounds.top);
        ar.WriteI32(m_rcBounds.right), ar.WriteI32(m_rcBounds.bottom);
        ar.WriteI32(m_nDashStyle);
        ar.WriteI32(m_rcHit.left), ar.WriteI32(m_rcHit.top), ar.WriteI32(m_rcHit.right), ar.WriteI32(m_rcHit.bottom);
        ar.WriteI32(m_nScale);
        ar.WriteI32(m_nWidth);
        ar.WriteI32(m_nAngle);
        ar.WriteI32(m_bMovable);
        ar.WriteI32(m_bResizable);
        ar.WriteI32(m_bFill);
        ar.WriteI32(m_bLocked);
        ar.WriteI32(m_nReserved);
        ar.WriteI32(static_cast<std::int32_t>(m_ValueList.size()));
        for (std::uint32_t v : m_ValueList) ar.WriteU32(v);
        const std::vector<std::uint8_t> region = m_Region.GetData();
        ar.WriteI32(static_cast<std::int32_t>(region.size()));
        ar.WriteBytes(region);
        const auto& pts = m_Path.Points();
        ar.WriteI32(static_cast<std::int32_t>(pts.size()));
        for (const PathPoint& p : pts) {
            ar.WriteI32(truncToInt(p.x));
            ar.WriteI32(truncToInt(p.y));
            ar.WriteU8(p.type);
        }
        return true;
    }

    // Loading replaces every field, and the type is read here again after whatever the caller
    // consumed.
    MarkChanged();
    m_nType = ar.ReadI32();
    m_dwId = ar.ReadU32();
    m_nAux = ar.ReadI32();
    m_nPageId = ar.ReadI32();
    m_crFill = ar.ReadU32();
    m_crPen = ar.ReadU32();
    m_nAlpha = ar.ReadI32();
    m_rcBounds.left = ar.ReadI32(), m_rcBounds.top = ar.ReadI32();
    m_rcBounds.right = ar.ReadI32(), m_rcBounds.bottom = ar.ReadI32();
    m_nDashStyle = ar.ReadI32();
    m_rcHit.left = ar.ReadI32(), m_rcHit.top = ar.ReadI32();
    m_rcHit.right = ar.ReadI32(), m_rcHit.bottom = ar.ReadI32();
    m_nScale = ar.ReadI32();
    m_nWidth = ar.ReadI32();
    m_nAngle = ar.ReadI32();
    m_bMovable = ar.ReadI32();
    m_bResizable = ar.ReadI32();
    m_bFill = ar.ReadI32();
    m_bLocked = ar.ReadI32();
    m_nReserved = ar.ReadI32();

    // The count is capped, and RequireAvailable is asked for 4 bytes per value before the resize,
    // so a damaged count throws instead of allocating.
    const std::uint32_t valueCount = ar.ReadU32();
    if (valueCount > kMaxValueListCount) throw ArchiveError("entity: value list too long");
    ar.RequireAvailable(valueCount, 4);
    m_ValueList.resize(valueCount);
    for (auto& v : m_ValueList) v = ar.ReadU32();

    const std::uint32_t regionSize = ar.ReadU32();
    if (regionSize > kMaxRegionBytes) throw ArchiveError("entity: erased region too large");
    const std::vector<std::uint8_t> regionBytes = ar.ReadBytes(regionSize);
    // Zero region bytes means no erased region; bytes that Region::FromData rejects throw.
    if (regionBytes.empty()) {
        EditErasedRegion() = Region();
    } else {
        std::optional<Region> region = Region::FromData(regionBytes);
        if (!region) throw ArchiveError("entity: malformed erased region");
        EditErasedRegion() = std::move(*region);
    }

    const std::uint32_t pointCount = ar.ReadU32();
    if (pointCount > kMaxOutlinePoints) throw ArchiveError("entity: outline too long");
    ar.RequireAvailable(pointCount, 9);
    // Points arrive as whole pixels; SetOutline then invalidates every cache built on the old
    // outline.
    std::vector<PathPoint> pts(pointCount);
    for (PathPoint& p : pts) {
        p.x = float(ar.ReadI32());
        p.y = float(ar.ReadI32());
        p.type = ar.ReadU8();
    }
    SetOutline(GdiPath::FromPoints(std::move(pts)));
    m_bCreated = 1;
    return true;
}

// The type code is written once here and again as Serialize's first field, which gives the "type
// code followed by body" layout SendDrawEntity expects.
std::vector<std::uint8_t> CEntity::SerializeToBytes(bool noData)
{
    Archive ar = Archive::ForStoring();
    ar.WriteI32(m_nType);
    if (!Serialize(ar, noData)) return {};
    return ar.TakeBuffer();
}

// Without an owner, or when Serialize refuses, nothing is sent; the result is 0 in every case.
int CEntity::Send(std::uint32_t targetUser, bool noData)
{
    if (!m_pOwner) return 0;
    std::vector<std::uint8_t> bytes = SerializeToBytes(noData);
    if (!bytes.empty()) m_pOwner->Link().SendDrawEntity(bytes, targetUser);
    return 0;
}

const CAttributeTable* CEntity::AttributesOrNull() const { return m_pOwner ? &m_pOwner->Attributes() : nullptr; }

// Only an entity not yet created takes its placement from the owner's attribute table. The
// defaults are alpha 255, rotation 0 and scale 100.
void CEntity::LoadPlacementAttributes()
{
    const CAttributeTable* attrs = AttributesOrNull();
    if (!attrs || m_bCreated) return;
    MarkChanged();
    m_rcBounds = attrs->GetRect(kAttrDragRect);
    m_nAlpha = attrs->GetInt(kAttrAlpha, 255);
    m_nAngle = attrs->GetInt(kAttrRotation, 0);
    m_nScale = attrs->GetInt(kAttrScale, 100);
}

// Unlike LoadPlacementAttributes, this applies to created entities too. The fill flag is read only
// when withFill, and the drag rectangle goes through normalized() only when normalizeDrag.
void CEntity::LoadCommonAttributes(bool withFill, bool normalizeDrag)
{
    const CAttributeTable* attrs = AttributesOrNull();
    if (!attrs) return;
    MarkChanged();
    RECT drag = attrs->GetRect(kAttrDragRect);
    m_rcBounds = normalizeDrag ? drag.normalized() : drag;
    m_nAlpha = attrs->GetInt(kAttrAlpha, 255);
    m_nWidth = attrs->GetInt(kAttrPenWidth, 2);
    m_nDashStyle = attrs->GetInt(kAttrDashStyle, 0);
    m_crFill = attrs->GetColor(kAttrFillColor, 0xFFFFFF);
    m_crPen = attrs->GetColor(kAttrPenColor, 0x0000FF);
    m_nAngle = attrs->GetInt(kAttrRotation, 0);
    m_nScale = attrs->GetInt(kAttrScale, 100);
    if (withFill) m_bFill = attrs->GetInt(kAttrFillFlag, 0);
}

// For example, box (10.5, 20, 5, 5) with reach 2 gives corners (7, 17) and (19, 28): floor or ceil
// the reached edge, then one more pixel.
QRect CEntity::PixelsAround(const QRectF& box, double reach)
{
    // A pixel more on each side than the geometry reaches: coverage is computed from
    // the geometry, so this is slack for rounding only.
    return QRect(QPoint(int(std::floor(box.left() - reach)) - 1, int(std::floor(box.top() - reach)) - 1),
                 QPoint(int(std::ceil(box.right() + reach)) + 1, int(std::ceil(box.bottom() + reach)) + 1));
}

// Both colours take the entity's alpha through ToArgb.
QColor CEntity::PenColor() const { return QColor::fromRgba(ToArgb(m_crPen, m_nAlpha)); }
QColor CEntity::FillColor() const { return QColor::fromRgba(ToArgb(m_crFill, m_nAlpha)); }

// Dash styles 1 to 4 pick a pattern and every other value stays solid; Qt measures dash patterns
// in pen widths.
QPen CEntity::MakePen(float width, Qt::PenCapStyle cap, bool dashed) const
{
    QPen pen(PenColor(), width, Qt::SolidLine, cap, Qt::MiterJoin);
    pen.setMiterLimit(kPenMiterLimit);
    if (dashed) {
        // Dash lengths in pen widths, as the board's files were drawn with.
        switch (m_nDashStyle) {
            case 1:
                pen.setDashPattern({3, 1});
                break;
            case 2:
                pen.setDashPattern({1, 1});
                break;
            case 3:
                pen.setDashPattern({3, 1, 1, 1});
                break;
            case 4:
                pen.setDashPattern({3, 1, 1, 1, 1, 1});
                break;
            default:
                break;
        }
    }
    return pen;
}

// The clip is the hit rectangle, grown by 4 plus the scaled pen width (width 4 at scale 150 grows
// it by 10), minus the erased region. It is intersected with the painter's present clip. A false
// result means no clip was set.
bool CEntity::ApplyEraseClip(QPainter& painter) const
{
    if (m_Region.IsEmpty()) return false;
    if (m_eraseClipDirty) {
        QPainterPath all;
        const RECT h = m_rcHit.inflated(4 + m_nWidth * m_nScale / 100);
        all.addRect(QRectF(h.left, h.top, h.width(), h.height()));
        m_cachedEraseClip = all.subtracted(m_Region.ToPath());
        m_eraseClipDirty = false;
    }
    painter.setClipPath(m_cachedEraseClip, Qt::IntersectClip);
    return true;
}

// The slot array is allocated on first use, so entities never drawn through coverage carry none;
// slot must be below kCoverageSlots.
CoverageLayer& CEntity::Coverage(int slot) const
{
    if (!m_coverage) m_coverage = std::make_unique<std::array<CoverageLayer, kCoverageSlots>>();
    return (*m_coverage)[std::size_t(slot)];
}

// save and restore keep the erase clip from outliving this fill. That matters for CoverageLayer's
// scratch painter, which stays open and must be left as found.
void CEntity::FillClipped(QPainter& painter, const QPainterPath& path, const QColor& colour, bool clipErased) const
{
    if (clipErased && !m_Region.IsEmpty()) {
        painter.save();
        ApplyEraseClip(painter);
        painter.fillPath(path, colour);
        painter.restore();
        return;
    }
    painter.fillPath(path, colour);
}

// The kept stroke is computed in path coordinates, so it is used only for a real, non-cosmetic pen
// wider than 1 under an identity transform.
bool CEntity::CanKeepStroke(const QPainter& painter, const QPen& pen)
{
    return pen.style() != Qt::NoPen && !pen.isCosmetic() && pen.widthF() > 1 && painter.transform().isIdentity();
}

void CEntity::PaintPath(QPainter& painter, const QPainterPath& path, const QPen& pen, bool fillable,
                        bool clipErased) const
{
    // Only the cached outline itself, up to date, takes this path; any other path is drawn
    // directly below.
    if (&path == &m_cachedPath && !m_pathDirty && CanKeepStroke(painter, pen)) {
        // The stored outline: fill, then the pen's area, which is what drawPath does,
        // without running the stroker again on every redraw.
        if (m_strokeDirty || !(pen == m_cachedStrokePen)) {
            m_cachedStroke = QPainterPathStroker(pen).createStroke(path);
            m_cachedStrokePen = pen;
            m_strokeDirty = false;
            ++m_drawGeneration;
        }
        // The key holds the draw generation and whether clipping applies, so any geometry, stroke
        // or clip change gives a new key. The colour stays out of the key because it is applied at
        // blend time.
        if (CoverageLayer::KeptCoverageTarget(painter)) {
            const bool clip = clipErased && !m_Region.IsEmpty();
            const CoverageKey key{{double(m_drawGeneration), clip ? 1.0 : 0.0}};
            if (fillable && m_bFill) {
                Coverage(kInsideCoverage)
                    .Draw(painter, key, FillColor(), path.controlPointRect(),
                          [&](QPainter& p, const QColor& c) { FillClipped(p, path, c, clip); });
            }
            Coverage(kPenCoverage)
                .Draw(painter, key, pen.color(), m_cachedStroke.controlPointRect(),
                      [&](QPainter& p, const QColor& c) { FillClipped(p, m_cachedStroke, c, clip); });
            return;
        }
        // Queued blends are flushed first so they land beneath this direct paint, keeping the
        // drawing order.
        CoverageBatch::Flush();
        WithDrawState(painter, clipErased, [&] {
            if (fillable && m_bFill) painter.fillPath(path, FillColor());
            painter.fillPath(m_cachedStroke, pen.brush());
        });
        return;
    }
    // The general case: drawPath runs the stroker again each time, and queued coverage is flushed
    // first for the same ordering reason.
    CoverageBatch::Flush();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (clipErased) {
        // Bounds may have moved since the clip was cached; geometry edits mark it dirty too.
        ApplyEraseClip(painter);
    }
    painter.setPen(pen);
    painter.setBrush(fillable && m_bFill ? QBrush(FillColor()) : QBrush(Qt::NoBrush));
    painter.drawPath(path);
    painter.restore();
}

}  // namespace slatix
