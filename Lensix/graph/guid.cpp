/*
 * Converts between a Guid and its 16 stored bytes: Data1 as four little-endian bytes, Data2 and
 * Data3 as two each, then Data4 unchanged.
 */
#include "Lensix/graph/guid.h"

#include "Lensix/graph/byte_io.h"

namespace slatix::lensix {

std::array<std::uint8_t, 16> GuidBytes(const Guid& g)
{
    std::array<std::uint8_t, 16> b{};
    ByteWriter::Filling(b).u32(g.Data1).u16(g.Data2).u16(g.Data3).bytes(g.Data4);
    return b;
}

Guid GuidFromBytes(const std::uint8_t* p)
{
    // The caller must supply at least 16 readable bytes at p.
    ByteReader r({p, 16});
    Guid g;
    g.Data1 = r.u32();
    g.Data2 = r.u16();
    g.Data3 = r.u16();
    const auto tail = r.bytes(8);
    std::copy(tail.begin(), tail.end(), std::begin(g.Data4));
    return g;
}

}  // namespace slatix::lensix
