#pragma once
// Mapping true-colour pixels onto a chosen palette.

#include <array>
#include <cstdint>
#include <span>

#include "lib/gif/indexed_image.h"

namespace slatix {

// Nearest entry (squared RGB distance) among the first `used` entries of a
// palette. Entries are kept sorted by green so that a search can stop as soon
// as the green difference alone exceeds the best distance found.
class PaletteSearch
{
public:
    PaletteSearch(const GifPalette& palette, int used);
    std::uint8_t Nearest(int r, int g, int b) const;

private:
    struct Entry
    {
        std::int32_t g, r, b;
        std::uint8_t index;
    };
    std::array<Entry, 256> m_entries{};
    int m_used = 0;
};

// Writes one palette index per pixel with Floyd–Steinberg error diffusion on
// alternating row directions. `pixels` are 0x00RRGGBB, width × height, top row
// first; `indices` must be as long.
void DitherToPalette(std::span<const std::uint32_t> pixels, int width, int height, const GifPalette& palette, int used,
                     std::span<std::uint8_t> indices);

}  // namespace slatix
