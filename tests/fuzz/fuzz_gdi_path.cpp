// Path point arrays as entity outlines and region paths carry them: any mix of
// points and type bytes, in any order, with any coordinates. Conversion,
// bounds, widening and hit tests must cope with all of them, and a region made
// of such a path must survive its own data layout.
//
// Input: [pen width byte][cap byte] then 9-byte points (x, y as little-endian
// floats, then the type byte).

#include <QtGlobal>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/gdi/gdi_path.h"
#include "platform/gdi/region.h"

using namespace slatix;

namespace {

void check(bool ok)
{
    if (!ok) std::abort();
}

float floatAt(const std::uint8_t* p)
{
    return std::bit_cast<float>(std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
                                (std::uint32_t(p[3]) << 24));
}

bool sameBits(const PathPoint& a, const PathPoint& b)
{
    return std::bit_cast<std::uint32_t>(a.x) == std::bit_cast<std::uint32_t>(b.x) &&
           std::bit_cast<std::uint32_t>(a.y) == std::bit_cast<std::uint32_t>(b.y) && a.type == b.type;
}

// Widening and hit tests are quadratic in the worst case; outlines this long
// are already far beyond what one stroke has.
constexpr std::size_t kMaxWidenedPoints = 256;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Non-finite points make Qt warn on every call.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2) return 0;
    const float width = float(data[0]) / 4;
    const Qt::PenCapStyle cap = (data[1] & 1) ? Qt::SquareCap : Qt::RoundCap;
    std::vector<PathPoint> points;
    for (std::size_t at = 2; at + 9 <= size; at += 9) {
        points.push_back({floatAt(data + at), floatAt(data + at + 4), data[at + 8]});
    }
    const GdiPath path = GdiPath::FromPoints(points);
    check(std::equal(points.begin(), points.end(), path.Points().begin(), path.Points().end(), sameBits));

    const QPainterPath painter = path.ToPainterPath();
    const QRectF bounds = path.GetBounds();
    if (points.empty()) check(bounds.isEmpty());
    GdiPath::FromPainterPath(painter);

    if (points.size() <= kMaxWidenedPoints) {
        path.Widen(width, cap);
        path.IsVisible(bounds.center());
        path.IsOutlineVisible(bounds.topLeft(), width);
    }

    // Appending to whatever the array ends with keeps every earlier point.
    GdiPath grown = path;
    grown.AddLine(1, 2, 3, 4);
    check(grown.PointCount() == path.PointCount() + 2);
    check(std::equal(points.begin(), points.end(), grown.Points().begin(), sameBits));

    // The array travels inside region data unchanged, bit for bit.
    const Region region = Region::FromPath(path);
    const auto again = Region::FromData(region.GetData());
    check(again.has_value() && *again == region);
    return 0;
}
