#include "Lensix/graph/guid.h"

#include <cstdio>

namespace slatix::lensix {

std::array<std::uint8_t, 16> Guid::Bytes() const
{
    std::array<std::uint8_t, 16> b{};
    for (int i = 0; i < 4; ++i) b[i] = std::uint8_t(data1 >> (8 * i));
    for (int i = 0; i < 2; ++i) b[4 + i] = std::uint8_t(data2 >> (8 * i));
    for (int i = 0; i < 2; ++i) b[6 + i] = std::uint8_t(data3 >> (8 * i));
    for (int i = 0; i < 8; ++i) b[8 + i] = data4[i];
    return b;
}

Guid Guid::FromBytes(const std::uint8_t* p)
{
    Guid g;
    g.data1 = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
    g.data2 = std::uint16_t(p[4] | p[5] << 8);
    g.data3 = std::uint16_t(p[6] | p[7] << 8);
    for (int i = 0; i < 8; ++i) g.data4[i] = p[8 + i];
    return g;
}

std::string Guid::ToString() const
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", data1, data2, data3, data4[0],
                  data4[1], data4[2], data4[3], data4[4], data4[5], data4[6], data4[7]);
    return buf;
}

}  // namespace slatix::lensix
