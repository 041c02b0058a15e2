// Region data as files and messages carry it (the erased area of an entity).
// Malformed data must be refused without reading past the end; data that is
// read must be written back to bytes that read as the same tree, and the area
// queries must cope with whatever tree the data described.

#include <QtGlobal>
#include <cstdlib>

#include "platform/gdi/region.h"

using slatix::Region;

namespace {

void check(bool ok)
{
    if (!ok) std::abort();
}

// Set operations on paths grow with the square of the tree; the queries run on
// trees of a size an erased area has, not on the largest the data may hold.
constexpr std::size_t kMaxQueriedBytes = 2048;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Paths with non-finite points make Qt warn on every call.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::optional<Region> region = Region::FromData({data, size});
    if (!region) return 0;

    const std::vector<std::uint8_t> written = region->GetData();
    const std::optional<Region> again = Region::FromData(written);
    check(again.has_value());
    check(*again == *region);
    check(again->GetData() == written);

    if (size <= kMaxQueriedBytes) {
        const bool empty = region->IsEmpty();
        const bool infinite = region->IsInfinite();
        check(!(empty && infinite));
        const QRectF bounds = region->GetBounds();
        if (infinite) check(bounds == Region::kInfiniteBounds);
        region->ToPath();
        region->IsVisible(bounds.center());
        Region moved = *region;
        moved.Translate(3, -7);
        check(Region::FromData(moved.GetData()).has_value());
    }
    return 0;
}
