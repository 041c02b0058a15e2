#pragma once
// The fixed values of the GIF87a files the writer makes: one 256-entry global
// colour table, one image, LZW codes of 9 to 12 bits. Shared by the writer and
// anything that reads its files back.

#include <array>
#include <cstdint>

namespace slatix::gif {

inline constexpr std::array<std::uint8_t, 6> kSignature = {'G', 'I', 'F', '8', '7', 'a'};

// Global colour table present, colour resolution field 6, unsorted, table-size field 7.
inline constexpr std::uint8_t kScreenFlags = 0xE7;
inline constexpr int kPaletteEntries = 256;
inline constexpr std::uint8_t kBackgroundIndex = 0;
inline constexpr std::uint8_t kAspectRatio = 0;

inline constexpr std::uint8_t kImageSeparator = 0x2C;  // ','
inline constexpr std::uint8_t kImageFlags = 0;         // no local table, not interlaced
inline constexpr std::uint8_t kBlockTerminator = 0;
inline constexpr std::uint8_t kTrailer = 0x3B;  // ';'

// Logical screen and image sizes are 16-bit fields.
inline constexpr int kMaxSide = 65535;

inline constexpr std::uint8_t kLzwMinCodeSize = 8;
inline constexpr int kClearCode = 256;
inline constexpr int kEndCode = 257;
inline constexpr int kFirstFreeCode = 258;
inline constexpr int kInitialCodeBits = 9;
inline constexpr int kMaxCodeBits = 12;
inline constexpr int kCodeLimit = 1 << kMaxCodeBits;  // 4096: no code is ever this large

inline constexpr int kHashSize = 5003;  // prime, a little above 4096 + 20 %
inline constexpr int kHashShift = 4;    // primary slot = (pixel << 4) ^ prefix, always below kHashSize
static_assert(((255 << kHashShift) | (kCodeLimit - 1)) < kHashSize);

inline constexpr int kSubBlockBytes = 254;

// Size of a file's fixed parts: header, screen descriptor, colour table, image
// descriptor, minimum code size byte; then the sub-blocks, terminator, trailer.
inline constexpr int kHeaderBytes = 6 + 7 + 3 * kPaletteEntries + 10 + 1;

}  // namespace slatix::gif
