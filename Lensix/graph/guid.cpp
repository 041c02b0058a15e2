#include "Lensix/graph/guid.h"

namespace slatix::lensix {

std::array<std::uint8_t, 16> GuidBytes(const Guid& g)
{
    std::array<std::uint8_t, 16> b{};
    for (int i = 0; i < 4; ++i) b[i] = std::uint8_t(g.Data1 >> (8 * i));
    for (int i = 0; i < 2; ++i) b[4 + i] = std::uint8_t(g.Data2 >> (8 * i));
    for (int i = 0; i < 2; ++i) b[6 + i] = std::uint8_t(g.Data3 >> (8 * i));
    for (int i = 0; i < 8; ++i) b[8 + i] = g.Data4[i];
    return b;
}

Guid GuidFromBytes(const std::uint8_t* p)
{
    Guid g;
    g.Data1 = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
    g.Data2 = std::uint16_t(p[4] | p[5] << 8);
    g.Data3 = std::uint16_t(p[6] | p[7] << 8);
    for (int i = 0; i < 8; ++i) g.Data4[i] = p[8 + i];
    return g;
}

}  // namespace slatix::lensix
