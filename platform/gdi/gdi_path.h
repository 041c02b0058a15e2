#pragma once
// A graphics path held the way GDI+ holds it: an array of float points, each with
// a type byte. Files and messages carry exactly these arrays, so keeping them as
// they are (unknown flag bits included) lets a path make the round trip
// file → path → file unchanged. Drawing goes through QPainterPath.
//
// Value type; not thread-safe for concurrent mutation, copies are independent.

#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QTransform>
#include <cstdint>
#include <span>
#include <vector>

namespace slatix {

enum PathPointType : std::uint8_t {
    PathPointTypeStart = 0,
    PathPointTypeLine = 1,
    PathPointTypeBezier = 3,
    PathPointTypePathTypeMask = 0x07,
    PathPointTypeDashMode = 0x10,
    PathPointTypePathMarker = 0x20,
    PathPointTypeCloseSubpath = 0x80,
};

struct PathPoint
{
    float x;
    float y;
    std::uint8_t type;
    friend bool operator==(const PathPoint&, const PathPoint&) = default;
};

class GdiPath
{
public:
    // Empty; fill mode winding (the only fill mode the board uses).
    GdiPath();
    // Takes the points and types as given (nothing is checked or repaired);
    // a following Add… starts a new figure when the last point closes one.
    static GdiPath FromPoints(std::vector<PathPoint> pts);
    // Moves become start points, lines line points, cubics three Bézier points;
    // a subpath that ends where it began gets the close flag on its last point.
    static GdiPath FromPainterPath(const QPainterPath& path);

    const std::vector<PathPoint>& Points() const { return m_points; }
    int PointCount() const { return static_cast<int>(m_points.size()); }
    bool IsEmpty() const { return m_points.empty(); }

    void Reset();
    // The next point added starts a new figure.
    void StartFigure();
    // Sets the close flag on the last point; the next point starts a new figure.
    void CloseFigure();

    // Line, lines and Béziers continue the open figure as GDI+ does: when a figure
    // is open, their first point joins it as a line point instead of starting anew.
    void AddLine(float x1, float y1, float x2, float y2);
    void AddLines(std::span<const QPointF> pts);
    // 1 + 3n points; anything else adds nothing.
    void AddBeziers(std::span<const QPointF> pts);
    // Closed figures of their own. Rectangle: 4 points clockwise from the top-left.
    // Ellipse: 13 points, 4 cubic Béziers from the rightmost point through the
    // bottom. Polygon: fewer than 3 points add nothing.
    void AddRectangle(const QRectF& r);
    void AddEllipse(const QRectF& r);
    void AddPolygon(std::span<const QPointF> pts);
    // Appends other's figures; with connect, other's first figure continues the
    // open figure of this path.
    void AddPath(const GdiPath& other, bool connect);

    void Transform(const QTransform& m);
    void Translate(float dx, float dy);

    // World bounds without a pen, tight around Bézier curves; an empty QRectF for
    // an empty path.
    QRectF GetBounds() const;
    // Winding fill; closed figures are closed. A malformed array (no leading start
    // point, a Bézier run cut short, an unknown type) still converts: such points
    // become line points.
    QPainterPath ToPainterPath() const;
    // The area a pen of that width covers when it strokes the path (round joins;
    // round caps unless told otherwise), as a fillable area with its own fill rule.
    // A figure that never leaves its first point (a tap of the eraser) becomes a
    // dot with round or square caps, which a plain stroke of it would not give.
    QPainterPath Widen(float width, Qt::PenCapStyle cap = Qt::RoundCap) const;
    bool IsVisible(const QPointF& p) const;
    bool IsOutlineVisible(const QPointF& p, float penWidth) const;

    friend bool operator==(const GdiPath& a, const GdiPath& b) { return a.m_points == b.m_points; }

private:
    void appendContinuing(std::span<const QPointF> pts, std::uint8_t restType);
    void appendClosedFigure(std::span<const QPointF> pts);

    std::vector<PathPoint> m_points;
    bool m_newFigure = true;
};

}  // namespace slatix
