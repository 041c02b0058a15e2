#pragma once
// Loads and stores of little-endian integers on raw memory. The callers have
// checked the bounds; ByteReader and ByteWriter are the checked way in.

#include <bit>
#include <concepts>
#include <cstdint>
#include <cstring>

namespace slatix::bytes {

template <std::unsigned_integral T>
constexpr T ByteSwap(T v)
{
    T r = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        r = T(r << 8) | T(v & 0xFF);
        v = T(v >> 8);
    }
    return r;
}

// memcpy rather than shifts: compilers turn it into one unaligned load or store.
template <std::unsigned_integral T>
inline T LoadLE(const std::uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::big) v = ByteSwap(v);
    return v;
}

template <std::unsigned_integral T>
inline void StoreLE(std::uint8_t* p, T v)
{
    if constexpr (std::endian::native == std::endian::big) v = ByteSwap(v);
    std::memcpy(p, &v, sizeof v);
}

inline std::uint16_t LoadLE16(const std::uint8_t* p) { return LoadLE<std::uint16_t>(p); }
inline std::uint32_t LoadLE32(const std::uint8_t* p) { return LoadLE<std::uint32_t>(p); }
inline std::uint64_t LoadLE64(const std::uint8_t* p) { return LoadLE<std::uint64_t>(p); }
inline void StoreLE16(std::uint8_t* p, std::uint16_t v) { StoreLE(p, v); }
inline void StoreLE32(std::uint8_t* p, std::uint32_t v) { StoreLE(p, v); }
inline void StoreLE64(std::uint8_t* p, std::uint64_t v) { StoreLE(p, v); }

}  // namespace slatix::bytes
