#pragma once
// Identifiers of media types, format blocks and properties, as the object
// layer's GUID, and their 16-byte stored form.

#include <array>
#include <cstdint>

#include "platform/com/guid.h"

namespace slatix::lensix {

using Guid = GUID;

// The 16 bytes as the system stores them (first three fields little-endian).
std::array<std::uint8_t, 16> GuidBytes(const Guid& g);
Guid GuidFromBytes(const std::uint8_t* p);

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
constexpr Guid MEDIASUBTYPE_H264 = MakeGuid("34363248-0000-0010-8000-00AA00389B71");
constexpr Guid MEDIASUBTYPE_MPEG_HEAAC = MakeGuid("00001610-0000-0010-8000-00AA00389B71");
constexpr Guid FORMAT_VideoInfo = MakeGuid("05589F80-C356-11CE-BF01-00AA0055595A");
constexpr Guid FORMAT_WaveFormatEx = MakeGuid("05589F81-C356-11CE-BF01-00AA0055595A");

// Wave-format sub-types share one pattern: the format tag, then a fixed tail.
constexpr Guid WaveSubtype(std::uint16_t formatTag)
{
    Guid g = MEDIASUBTYPE_PCM;
    g.Data1 = formatTag;
    return g;
}

// Pin category property of capture pins.
constexpr Guid AMPROPSETID_Pin = MakeGuid("9B00F101-1567-11D1-B3F1-00AA003761C5");
constexpr Guid PIN_CATEGORY_CAPTURE = MakeGuid("FB6C4281-0353-11D1-905F-0000C0CC16BA");
constexpr Guid PIN_CATEGORY_PREVIEW = MakeGuid("FB6C4282-0353-11D1-905F-0000C0CC16BA");

}  // namespace slatix::lensix
