#pragma once
// Everything drawn on the board is an entity. Geometry is held as a GDI+-style
// path (the outline) plus the region erased from it; bounds are refreshed from the
// outline after every change. Entities belong to the UI thread.

#include <QPainter>
#include <QPainterPath>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "Slatix/engine/model/coverage_layer.h"
#include "Slatix/engine/model/entity_owner.h"
#include "Slatix/engine/model/page_journal.h"
#include "Slatix/engine/model/tracker.h"
#include "lib/archive/archive.h"
#include "lib/core/wintypes.h"
#include "platform/gdi/gdi_path.h"
#include "platform/gdi/region.h"

namespace slatix {

enum EntityType : int {
    kEntityEnd = 0,
    kEntityPen = 1,
    kEntityBrush = 2,
    kEntityColorPen = 3,
    kEntityLine = 4,
    kEntityTriangle = 5,
    kEntityCircle = 6,
    kEntityRectangle = 7,
    kEntityMultiangle = 8,
    kEntityText = 9,
    kEntityImage = 10,
    kEntityResImage = 11,
};

// Draw modes: rubber-band preview while dragging out, or the finished entity.
constexpr int kDrawPreview = 4;
constexpr int kDrawNormal = 0;

class CEntity
{
public:
    // Stream form: no id; the id comes from the archive.
    CEntity();
    // A new entity of a tool: takes a fresh id.
    CEntity(int type, int pageId, int aux, HWND view, IEntityOwner* owner);
    virtual ~CEntity() = default;
    CEntity(const CEntity&) = delete;
    CEntity& operator=(const CEntity&) = delete;

    virtual void Move(int dx, int dy);
    virtual bool HitTest(int x, int y);
    virtual void Rotate(int degrees);
    virtual void SetFillColor(COLORREF color);
    virtual void Draw(QPainter& painter, int mode, int unused = 0);
    // True for kinds whose Draw blends kept coverage into an open CoverageBatch and
    // flushes it before painting any other way; other kinds are drawn after the
    // batch is flushed.
    virtual bool BlendsKeptCoverage() const { return false; }
    // Lets go of what drawing built and kept for the next draw (device paths, the
    // pen's area, kept coverage); the next draw builds it again. For pages drawn
    // once, such as an export, so their memory stays flat.
    virtual void ReleaseDrawCaches() const;
    // For a normal draw on an untransformed painter, in device pixels: every pixel
    // the draw may change (none when the kind cannot tell), and the pixels it leaves
    // in its own opaque colour whatever lay beneath (none for most kinds). A page
    // drawn once leaves out what later opaque fills hide (VisibleEntities).
    virtual std::optional<QRect> PaintedPixels() const { return std::nullopt; }
    virtual std::optional<QRect> OpaquePixels() const { return std::nullopt; }
    virtual void Create();
    virtual void LoadAttributes();
    std::unique_ptr<CEntity> Duplicate() const;
    virtual std::unique_ptr<CEntity> Clone() const;
    virtual void CopyFrom(const CEntity& source);
    // A frozen copy of the entity as it is now (unselected, same id) for undo steps.
    // The entity keeps it and hands out the same copy until it is marked changed or
    // something Clone carries differs from it, so steps share every entity they did
    // not touch. Null for kinds that do not clone.
    std::shared_ptr<const CEntity> Image() const;
    // Takes `image` as the frozen copy when it is this entity's state (a clone of it
    // just restored by undo): the next step shares it instead of copying again.
    void AdoptImage(std::shared_ptr<const CEntity> image) const;
    // The frozen copy when it still matches the entity; null otherwise.
    const CEntity* CurrentImage() const;
    // The entity's own mutators call this: the frozen copy is made again at the next
    // undo step without comparing fields. A field written from outside is still
    // found by the comparison CurrentImage makes while the count has not moved.
    // On a page, the page's journal hears of the change first, while the frozen copy
    // still holds the entity as it was.
    void MarkChanged()
    {
        if (m_journal) m_journal->Changing(*this);
        ++m_revision;
    }
    // True when `other` holds what Clone carries of this entity (ids included).
    bool SameState(const CEntity& other) const;
    virtual bool Serialize(Archive& ar, bool noData = false);
    int Send(std::uint32_t targetUser, bool noData);

    // Pencil strokes move and transform through their ink; other kinds ignore these.
    virtual void InkMove(int dx, int dy, int curX, int curY, int prevX, int prevY);
    virtual void InkTransform(float m11, float m12, float m21, float m22, float dx, float dy, int flags);
    virtual void InkBounds(RECT& out);
    virtual void InkTransformAbout(float m11, float m12, float m21, float m22, float dx, float dy, int flags);
    virtual void InkScale(int percent);

    void SetScale(int percent);
    // The box an eraser must touch: pencil strokes their hit bounds, lines their
    // hit bounds grown by 50, other kinds the outline's bounds with the pen.
    RECT EraseTestBox() const;
    // Area eraser: the rectangle's part within the test box joins the erased region.
    // Locked entities are skipped. True when the erased region changed.
    bool EraseRect(const RECT& rect);
    // Free eraser: the touching runs of eraser points, widened by the eraser width.
    bool EraseStroke(const std::vector<POINT>& points, int width);
    // Zoom change: SetScale, or the ink scale for strokes that live in the ink.
    virtual void ApplyScale(int percent) { SetScale(percent); }
    // Bounds from the outline's world bounds; hit bounds inflated by half the pen width.
    void RefreshBounds();
    // Transforms outline and erased region together; bounds are refreshed.
    void TransformGeometry(const QTransform& m);
    // Files and messages carry the outline in whole pixels, and a board that reads
    // an entity turns it from those. After a turn (or when a kind makes fractional
    // points) the outline is brought to what they carry, so the entity here and its
    // copy on a board that read it hold the same points and every later turn agrees.
    // Bounds are refreshed.
    virtual void KeepStoredPrecision();
    static QTransform ShearAbout(float shx, float shy, float px, float py);
    static QTransform ScaleAbout(float sx, float sy, float px, float py);

    // Type code followed by the serialised body: what files and messages carry.
    std::vector<std::uint8_t> SerializeToBytes(bool noData);

    const GdiPath& Outline() const { return m_Path; }
    GdiPath& EditOutline();
    void SetOutline(GdiPath path);
    const Region& ErasedRegion() const { return m_Region; }
    Region& EditErasedRegion();
    const QPainterPath& OutlinePainterPath() const;

    // Fields, in the order files carry them where they are carried.
    int m_nWidth = 2;
    int m_nAngle = 0;
    int m_bMovable = 1;
    int m_bResizable = 1;
    int m_bLocked = 0;
    int m_nType = 0;
    COLORREF m_crFill = 0xFFFFFF;
    COLORREF m_crPen = 0x0000FF;
    int m_nAlpha = 255;
    std::uint32_t m_dwId = 0;
    int m_nAux = 0;
    RECT m_rcBounds{};
    int m_nPageId = 0;
    int m_nDashStyle = 0;
    int m_nScale = 100;
    IEntityOwner* m_pOwner = nullptr;  // observes the engine; not owned
    HWND m_hView = 0;
    RECT m_rcHit{};
    std::vector<std::uint32_t> m_ValueList;
    int m_bCreated = 0;

private:
    // Next to m_bCreated: an undo step reads these of every entity on the page.
    // Counts changes (MarkChanged); the frozen copy remembers the count it was made at.
    std::uint64_t m_revision = 0;
    mutable std::uint64_t m_imageRevision = 0;
    mutable std::shared_ptr<const CEntity> m_image;
    // The journal of the page whose list holds the entity, and whether the entity
    // was part of that page when the journal last sealed (PageJournal keeps both).
    friend class PageJournal;
    PageJournal* m_journal = nullptr;
    bool m_sealedPresent = false;

public:
    int m_bFill = 0;
    int m_nReserved = -1;
    int m_bSelected = 0;
    CTracker m_Tracker;

protected:
    // Copies every base field and the geometry; used by Clone and CopyFrom.
    void CopyBaseFrom(const CEntity& source);
    // The common attribute load of the drawing kinds.
    void LoadCommonAttributes(bool withFill, bool normalizeDrag);
    // Pictures take only their place from the attributes (bounds, alpha,
    // rotation, scale), and only until they are created: a placed picture is
    // not reshaped by a later drag's preview steps.
    void LoadPlacementAttributes();
    // Pens are mitred up to this many pen widths from the join.
    static constexpr double kPenMiterLimit = 10;
    // The pixels a draw reaching `reach` beyond `box` may touch, antialiased edges included.
    static QRect PixelsAround(const QRectF& box, double reach);
    QColor PenColor() const;
    QColor FillColor() const;
    float DrawnPenWidth() const { return float(m_nWidth) * float(m_nScale) / 100.0f; }
    QPen MakePen(float width, Qt::PenCapStyle cap = Qt::FlatCap, bool dashed = true) const;
    // Clip that leaves out the erased region; false when nothing is erased.
    bool ApplyEraseClip(QPainter& painter) const;
    // Fill (when the fill flag is set and fillable) then stroke, in normal mode with the erase clip.
    void PaintPath(QPainter& painter, const QPainterPath& path, const QPen& pen, bool fillable, bool clipErased) const;
    // True when filling a kept stroke area draws what the painter's own stroke of
    // `pen` would: an untransformed painter and a pen wider than a pixel (thinner
    // pens take the painter's thin-line path).
    static bool CanKeepStroke(const QPainter& painter, const QPen& pen);
    // Runs `paint` antialiased and, when asked and something is erased, inside the
    // erase clip; the painter is as before afterwards. Without a clip only the hint
    // is put back, which is cheaper than saving the painter's whole state.
    template <class Paint>
    void WithDrawState(QPainter& painter, bool clipErased, Paint&& paint) const
    {
        if (clipErased && !m_Region.IsEmpty()) {
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing, true);
            ApplyEraseClip(painter);
            paint();
            painter.restore();
            return;
        }
        const bool antialiased = painter.testRenderHint(QPainter::Antialiasing);
        if (!antialiased) painter.setRenderHint(QPainter::Antialiasing, true);
        paint();
        if (!antialiased) painter.setRenderHint(QPainter::Antialiasing, false);
    }
    const CAttributeTable* AttributesOrNull() const;
    // Kept coverage of the entity's solid fills (see coverage_layer.h), made on the
    // first draw onto a plain image: kInside the outline's fill, kPen the pen's area,
    // then two for a kind's own extras (a centre dot, arrow heads).
    enum CoverageSlot : int { kInsideCoverage = 0, kPenCoverage = 1, kExtraCoverage = 2, kCoverageSlots = 4 };
    CoverageLayer& Coverage(int slot) const;
    // Counts changes of the outline, the erased region and the bounds, which is what
    // the coverage of the outline's fills depends on; part of their keys.
    std::uint64_t DrawGeneration() const { return m_drawGeneration; }
    // Fills `path` with `colour`, inside the erase clip when `clipErased`.
    void FillClipped(QPainter& painter, const QPainterPath& path, const QColor& colour, bool clipErased) const;
    // True when `image`, a clone of this entity's kind, holds what Clone copies
    // beyond the base fields and the geometry.
    virtual bool SameKindState(const CEntity& image) const;

private:
    bool addErased(const Region& area);
    bool sameBaseState(const CEntity& image) const;

    GdiPath m_Path;
    Region m_Region;
    mutable QPainterPath m_cachedPath;
    mutable bool m_pathDirty = true;
    mutable QPainterPath m_cachedEraseClip;
    mutable bool m_eraseClipDirty = true;
    // The area the pen covers along the outline, built by the same stroker the
    // painter would run, for the pen it was built with; redrawing fills it.
    mutable QPainterPath m_cachedStroke;
    mutable QPen m_cachedStrokePen;
    mutable bool m_strokeDirty = true;
    mutable std::uint64_t m_drawGeneration = 0;
    mutable std::unique_ptr<std::array<CoverageLayer, kCoverageSlots>> m_coverage;
};

}  // namespace slatix
