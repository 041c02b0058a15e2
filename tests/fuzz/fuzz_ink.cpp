// Ink point arrays as a pen or the mouse delivers them: any number of points,
// repeated points, jitter, long jumps. The fitted curve must start and end where
// the pen did, and scaling a stroke to a box must give exactly that box.
//
// Input: [flags][box left, top as int16][box width, height as uint16] then
// 9-byte points (x, y as int32 in hundredths of an ink unit, pressure byte).

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/ink/ink_renderer.h"
#include "platform/ink/ink_stroke.h"

using namespace slatix;

namespace {

void check(bool ok)
{
    if (!ok) std::abort();
}

std::int32_t i32At(const std::uint8_t* p)
{
    return std::int32_t(std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
                        (std::uint32_t(p[3]) << 24));
}
std::uint16_t u16At(const std::uint8_t* p) { return std::uint16_t(p[0] | (p[1] << 8)); }

// Equal up to the rounding of arithmetic on values of the given magnitude.
bool near(double a, double b, double magnitude) { return std::abs(a - b) <= 1e-9 * (1 + magnitude); }

constexpr std::size_t kHeaderSize = 9;
constexpr std::size_t kPointSize = 9;
// Drawing is linear in the points but slow per point; a stroke this long is
// already several seconds of writing.
constexpr std::size_t kMaxDrawnPoints = 512;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < kHeaderSize) return 0;
    const std::uint8_t flags = data[0];
    const QRectF target(std::int16_t(u16At(data + 1)), std::int16_t(u16At(data + 3)), u16At(data + 5), u16At(data + 7));
    std::vector<InkPoint> points;
    double magnitude = 0;
    for (std::size_t at = kHeaderSize; at + kPointSize <= size; at += kPointSize) {
        const InkPoint p{i32At(data + at) / 100.0, i32At(data + at + 4) / 100.0, data[at + 8] / 255.0f};
        magnitude = std::max({magnitude, std::abs(p.x), std::abs(p.y)});
        points.push_back(p);
    }
    InkDrawingAttributes attributes;
    attributes.fitToCurve = (flags & 1) != 0;
    attributes.width = 1 + (flags >> 1);
    InkStroke stroke(points, attributes);

    const std::vector<QPointF>& bezier = stroke.BezierPoints();
    if (points.empty()) {
        check(bezier.empty());
        return 0;
    }
    check(bezier.size() % 3 == 1);
    check(bezier.front() == QPointF(points.front().x, points.front().y));
    check(near(bezier.back().x(), points.back().x, magnitude) && near(bezier.back().y(), points.back().y, magnitude));

    // The box holds the curve's ends.
    const QRectF box = stroke.GetBoundingBox();
    for (const QPointF& end : {bezier.front(), bezier.back()}) {
        check(end.x() >= box.left() - 1e-9 * (1 + magnitude) && end.x() <= box.right() + 1e-9 * (1 + magnitude));
        check(end.y() >= box.top() - 1e-9 * (1 + magnitude) && end.y() <= box.bottom() + 1e-9 * (1 + magnitude));
    }

    if (points.size() <= kMaxDrawnPoints) {
        InkRenderer renderer;
        QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.Draw(painter, stroke);
    }

    // Along an axis with extent the box becomes the target's; along one without,
    // the stroke sits on the target's centre line.
    InkStroke scaled = stroke;
    scaled.ScaleToRectangle(target);
    const QRectF result = scaled.GetBoundingBox();
    const double scale =
        magnitude + std::abs(target.left()) + std::abs(target.top()) + target.width() + target.height() +
        magnitude *
            std::max(target.width() / std::max(box.width(), 1e-300), target.height() / std::max(box.height(), 1e-300));
    if (box.width() > 0) {
        check(near(result.left(), target.left(), scale) && near(result.right(), target.right(), scale));
    } else {
        check(near(result.left(), target.center().x(), scale) && result.width() == 0);
    }
    if (box.height() > 0) {
        check(near(result.top(), target.top(), scale) && near(result.bottom(), target.bottom(), scale));
    } else {
        check(near(result.top(), target.center().y(), scale) && result.height() == 0);
    }
    return 0;
}
