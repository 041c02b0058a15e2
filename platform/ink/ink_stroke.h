#pragma once
// Ink strokes: points collected from the mouse or a pen, in ink space (units of
// 0.01 mm, kInkUnitsPerPixel per pixel at 96 dpi), with the drawing attributes
// they were taken with and a smoothed Bézier curve through them.

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QTransform>
#include <memory>
#include <vector>

namespace slatix {

constexpr double kInkUnitsPerPixel = 2540.0 / 96.0;  // 26.458

struct InkPoint
{
    double x;
    double y;
    float pressure;  // 0…1; 1 for the mouse
};

struct InkDrawingAttributes
{
    QColor color = Qt::black;  // the alpha channel is the stroke's transparency
    double width = 53;         // ink units
    bool fitToCurve = true;    // draw the smoothed curve rather than the raw polyline
};

// A stroke is a value; strokes are shared through std::shared_ptr between the
// overlay's collection and the entities that draw them. Copies keep the id.
//
// The curve is fitted once, when the stroke is made, and every transform then
// moves the points and the curve together, so transforms are exact (a stroke
// scaled to a box has exactly that box).
class InkStroke
{
public:
    // Takes a new process-wide id. At least one point is expected; a stroke
    // without points has no curve and an empty box.
    InkStroke(std::vector<InkPoint> points, const InkDrawingAttributes& attributes);

    int Id() const { return m_id; }
    const std::vector<InkPoint>& Points() const { return m_points; }
    const InkDrawingAttributes& DrawingAttributes() const { return m_attributes; }
    void SetDrawingAttributes(const InkDrawingAttributes& attributes) { m_attributes = attributes; }

    // Cubic Bézier control points through the points, in ink space: the first
    // point, then three per segment (two controls and the segment's end). A
    // single point gives just that point.
    const std::vector<QPointF>& BezierPoints() const { return m_bezier; }

    // The box of the smoothed curve (not widened by the pen), in ink space.
    // A dot or a straight axis-parallel line gives a box of zero width or height.
    QRectF GetBoundingBox() const;

    void Move(double dx, double dy);
    void Transform(const QTransform& m);
    void ScaleTransform(double sx, double sy);  // about the ink origin
    // Clockwise on screen (y grows downwards), about a point in ink space.
    void Rotate(double degrees, const QPointF& centre);
    // Stretches the stroke so that its box becomes r. Along an axis on which
    // the stroke has no extent it is centred in r instead.
    void ScaleToRectangle(const QRectF& r);

private:
    int m_id;
    std::vector<InkPoint> m_points;
    InkDrawingAttributes m_attributes;
    std::vector<QPointF> m_bezier;
};

// The strokes collection of an overlay. UI thread only.
class InkStrokes
{
public:
    // Adding a stroke that is already in the collection (same id) or a null
    // stroke changes nothing.
    void Add(std::shared_ptr<InkStroke> stroke);
    bool Remove(int id);
    void Clear() { m_strokes.clear(); }
    int Count() const { return static_cast<int>(m_strokes.size()); }
    std::shared_ptr<InkStroke> Item(int i) const;  // nullptr out of range
    std::shared_ptr<InkStroke> FindById(int id) const;
    // Makes a stroke with a new id and adds it to the collection.
    std::shared_ptr<InkStroke> CreateStroke(std::vector<InkPoint> points, const InkDrawingAttributes& attributes);

private:
    std::vector<std::shared_ptr<InkStroke>> m_strokes;
};

}  // namespace slatix
