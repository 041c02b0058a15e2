#pragma once
// Choosing the 256 colours. Pixels here are packed 0x00RRGGBB, top row first.

#include <cstdint>
#include <span>

#include "lib/gif/indexed_image.h"

namespace slatix {

// When the picture has at most 256 distinct colours: fills `palette` with them
// (first seen first), `indices` with each pixel's entry, and returns true.
// Otherwise returns false and leaves both in an unspecified state. Screenshots
// of plain windows often take this path and then lose nothing.
bool MapExactColours(std::span<const std::uint32_t> pixels, GifPalette& palette, std::span<std::uint8_t> indices);

// An octree palette: colours are counted in a 6-bit-per-channel octree whose
// leaves are merged, cheapest first (the merge that adds the least squared
// colour error), until at most 256 remain; each entry is the mean of its leaf.
// Returns the number of entries used (1..256); the rest of `palette` is black.
int BuildOctreePalette(std::span<const std::uint32_t> pixels, GifPalette& palette);

}  // namespace slatix
