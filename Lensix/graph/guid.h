#pragma once
// Identifiers of media types, format blocks and properties. A small value type
// of the media layer; the control layer converts to the object layer's GUID at
// its boundary.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace slatix::lensix {

struct Guid
{
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::array<std::uint8_t, 8> data4{};

    friend bool operator==(const Guid&, const Guid&) = default;
    bool IsNull() const { return *this == Guid{}; }

    // The 16 bytes as the system stores them (first three fields little-endian).
    std::array<std::uint8_t, 16> Bytes() const;
    static Guid FromBytes(const std::uint8_t* p);
    // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case.
    std::string ToString() const;
};

namespace detail {
constexpr std::uint8_t HexNibble(char c)
{
    return c >= '0' && c <= '9'   ? std::uint8_t(c - '0')
           : c >= 'a' && c <= 'f' ? std::uint8_t(c - 'a' + 10)
           : c >= 'A' && c <= 'F' ? std::uint8_t(c - 'A' + 10)
                                  : throw "bad hex digit in GUID literal";
}
constexpr std::uint64_t HexValue(std::string_view s)
{
    std::uint64_t v = 0;
    for (char c : s) v = (v << 4) | HexNibble(c);
    return v;
}
}  // namespace detail

// "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" at compile time.
constexpr Guid MakeGuid(std::string_view s)
{
    if (s.size() != 36 || s[8] != '-' || s[13] != '-' || s[18] != '-' || s[23] != '-') throw "bad GUID literal";
    Guid g;
    g.data1 = std::uint32_t(detail::HexValue(s.substr(0, 8)));
    g.data2 = std::uint16_t(detail::HexValue(s.substr(9, 4)));
    g.data3 = std::uint16_t(detail::HexValue(s.substr(14, 4)));
    g.data4[0] = std::uint8_t(detail::HexValue(s.substr(19, 2)));
    g.data4[1] = std::uint8_t(detail::HexValue(s.substr(21, 2)));
    for (int i = 0; i < 6; ++i) g.data4[2 + i] = std::uint8_t(detail::HexValue(s.substr(24 + 2 * i, 2)));
    return g;
}

// Media major types, sub-types and format types.
constexpr Guid MEDIATYPE_Video = MakeGuid("73646976-0000-0010-8000-00AA00389B71");
constexpr Guid MEDIATYPE_Audio = MakeGuid("73647561-0000-0010-8000-00AA00389B71");
constexpr Guid MEDIASUBTYPE_RGB24 = MakeGuid("E436EB7D-524F-11CE-9F53-0020AF0BA770");
constexpr Guid MEDIASUBTYPE_RGB32 = MakeGuid("E436EB7E-524F-11CE-9F53-0020AF0BA770");
constexpr Guid MEDIASUBTYPE_RGB565 = MakeGuid("E436EB7B-524F-11CE-9F53-0020AF0BA770");
constexpr Guid MEDIASUBTYPE_RGB8 = MakeGuid("E436EB7A-524F-11CE-9F53-0020AF0BA770");
constexpr Guid MEDIASUBTYPE_PCM = MakeGuid("00000001-0000-0010-8000-00AA00389B71");
constexpr Guid MEDIASUBTYPE_IEEE_FLOAT = MakeGuid("00000003-0000-0010-8000-00AA00389B71");
constexpr Guid WMMEDIASUBTYPE_WMV2 = MakeGuid("32564D57-0000-0010-8000-00AA00389B71");
constexpr Guid WMMEDIASUBTYPE_WMV3 = MakeGuid("33564D57-0000-0010-8000-00AA00389B71");
constexpr Guid WMMEDIASUBTYPE_WMAudioV8 = MakeGuid("00000161-0000-0010-8000-00AA00389B71");
constexpr Guid FORMAT_VideoInfo = MakeGuid("05589F80-C356-11CE-BF01-00AA0055595A");
constexpr Guid FORMAT_WaveFormatEx = MakeGuid("05589F81-C356-11CE-BF01-00AA0055595A");

// Pin category property of capture pins.
constexpr Guid AMPROPSETID_Pin = MakeGuid("9B00F101-1567-11D1-B3F1-00AA003761C5");
constexpr Guid PIN_CATEGORY_CAPTURE = MakeGuid("FB6C4281-0353-11D1-905F-0000C0CC16BA");
constexpr Guid PIN_CATEGORY_PREVIEW = MakeGuid("FB6C4282-0353-11D1-905F-0000C0CC16BA");

}  // namespace slatix::lensix
