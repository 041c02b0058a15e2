#pragma once
// The kinds the drawing tools drag out: strokes, lines and closed shapes.

#include "Slatix/engine/model/entity.h"

namespace slatix {

// Shared behaviour of the drawable kinds: hit test on the inflated hit bounds,
// Clone through the kind's own copy, Create from BuildOutline.
class CShapeEntity : public CEntity
{
public:
    using CEntity::CEntity;
    bool HitTest(int x, int y) override;
    void Create() override;
    std::unique_ptr<CEntity> Clone() const override;
    void CopyFrom(const CEntity& source) override;
    bool BlendsKeptCoverage() const override { return true; }
    std::optional<QRect> PaintedPixels() const override;

protected:
    // How far beyond the outline the normal draw may paint: with mitred joins, as
    // far as the miter limit lets a join reach.
    virtual double PenReach() const { return kPenMiterLimit * DrawnPenWidth(); }
    virtual std::unique_ptr<CShapeEntity> MakeEmpty() const = 0;
    // The kind's own fields beyond the base.
    virtual void CopyKindFields(const CShapeEntity&) {}
    // The outline the current bounds and fields describe.
    virtual GdiPath BuildOutline() const = 0;
    // Preview draws the outline the bounds describe now; normal draws the stored one.
    void DrawShape(QPainter& painter, int mode, bool fillable, Qt::PenCapStyle cap);
};

// Translucent watercolour brush: one straight segment per preview step.
class CColorPen : public CShapeEntity
{
public:
    static constexpr int kWidth = 16;
    static constexpr int kAlpha = 100;
    CColorPen();
    CColorPen(int pageId, int aux, HWND view, IEntityOwner* owner);
    void LoadAttributes() override;
    void Create() override;
    void Draw(QPainter& painter, int mode, int unused = 0) override;
    POINT m_ptLast{-1000, -1000};

protected:
    // Round joins and caps: half the pen's width.
    double PenReach() const override { return DrawnPenWidth(); }
    std::unique_ptr<CShapeEntity> MakeEmpty() const override { return std::make_unique<CColorPen>(); }
    void CopyKindFields(const CShapeEntity& s) override;
    bool SameKindState(const CEntity& image) const override;
    GdiPath BuildOutline() const override { return Outline(); }
};

// A pencil stroke as read from a file or message: drawn from its outline.
class CEntityPen : public CColorPen
{
public:
    CEntityPen();
    void LoadAttributes() override;
    std::vector<POINT> m_Points;  // buffered points a spline is fitted through

protected:
    std::unique_ptr<CShapeEntity> MakeEmpty() const override { return std::make_unique<CEntityPen>(); }
};

// Only ever read: a rectangle outline that draws nothing.
class CEntityBrush : public CShapeEntity
{
public:
    CEntityBrush();
    void LoadAttributes() override { LoadCommonAttributes(false, true); }
    void Draw(QPainter&, int, int = 0) override {}

protected:
    std::unique_ptr<CShapeEntity> MakeEmpty() const override { return std::make_unique<CEntityBrush>(); }
    GdiPath BuildOutline() const override;
};

class CLine : public CShapeEntity
{
public:
    static constexpr int kArrowSize = 6;
    enum EndStyle : int { kRoundEnds = 0, kArrowStart = 1, kArrowEnd = 2, kArrowBoth = 3 };
    CLine();
    CLine(int pageId, int aux, HWND view, IEntityOwner* owner);
    void LoadAttributes() override;
    void Draw(QPainter& painter, int mode, int unused = 0) override;
    bool Serialize(Archive& ar, bool noData = false) override;
    int m_nEndStyle = kRoundEnds;
    int m_nArrowSize = kArrowSize;

protected:
    // A single segment (no joins); arrow heads reach their size in pen widths from the ends.
    double PenReach() const override;
    std::unique_ptr<CShapeEntity> MakeEmpty() const override { return std::make_unique<CLine>(); }
    void CopyKindFields(const CShapeEntity& s) override;
    bool SameKindState(const CEntity& image) const override;
    GdiPath BuildOutline() const override;
};

class CTriangle : public CShapeEntity
{
public:
    CTriangle();
    CTriangle(int pageId, int aux, HWND view, IEntityOwner* owner);
    void LoadAttributes() override { LoadCommonAttributes(true, false); }
    void Draw(QPainter& painter, int mode, int = 0) override { DrawShape(painter, mode, true, Qt::FlatCap); }

protected:
    std::unique_ptr<CShapeEntity> MakeEmpty() const override { return std::make_unique<CTriangle>(); }
    GdiPath BuildOutline() const override;
};

class CRectangle : public CShapeEntity
{
public:
    CRectangle();
    CRectangle(int pageId, int aux, HWND view, IEntityOwner* owner);
    void LoadAttributes() override { LoadCommonAttributes(true, true); }
    void Draw(QPainter& painter, int mode, int = 0) override { DrawShape(painter, mode, true, Qt::FlatCap); }

    std::optional<QRect> OpaquePixels() const override;

protected:
    // Right-angled joins: a mitre reaches half the width times the square root of two.
    double PenReach() const override { return DrawnPenWidth(); }
    std::unique_ptr<CShapeEntity> MakeEmpty() const override { return std::make_unique<CRectangle>(); }
    GdiPath BuildOutline() const override;
};

class CCircle : public CShapeEntity
{
public:
    CCircle();
    CCircle(int pageId, int aux, HWND view, IEntityOwner* owner, POINT centre = {});
    void LoadAttributes() override;
    void Draw(QPainter& painter, int mode, int unused = 0) override;
    void ReleaseDrawCaches() const override;
    bool Serialize(Archive& ar, bool noData = false) override;
    int m_nEllipse = 0;  // 0 circle by centre and radius, 1 ellipse in the dragged box
    POINT m_ptCentre{};

protected:
    std::unique_ptr<CShapeEntity> MakeEmpty() const override { return std::make_unique<CCircle>(); }
    void CopyKindFields(const CShapeEntity& s) override;
    bool SameKindState(const CEntity& image) const override;
    GdiPath BuildOutline() const override;

private:
    // The centre dot's stroke area, for the pen and place it was built for.
    mutable QPainterPath m_dotStroke;
    mutable QPen m_dotPen;
    mutable QRectF m_dotRect;
    mutable std::uint64_t m_dotGeneration = 0;
};

class CMultiangle : public CShapeEntity
{
public:
    CMultiangle();
    CMultiangle(int pageId, int aux, HWND view, IEntityOwner* owner);
    void LoadAttributes() override;
    void Create() override;
    void Draw(QPainter& painter, int mode, int unused = 0) override;
    bool Serialize(Archive& ar, bool noData = false) override;
    void AddVertex(int x, int y);
    // Point count at which a polygon of this value closes by itself; 0 = closed by the right button.
    int ClosingPointCount() const;
    int m_nPolygon = 0;
    POINT m_ptLast{-1000, -1000};
    POINT m_ptRubber{};

protected:
    double PenReach() const override { return DrawnPenWidth(); }
    std::unique_ptr<CShapeEntity> MakeEmpty() const override { return std::make_unique<CMultiangle>(); }
    void CopyKindFields(const CShapeEntity& s) override;
    bool SameKindState(const CEntity& image) const override;
    GdiPath BuildOutline() const override { return Outline(); }
};

}  // namespace slatix
