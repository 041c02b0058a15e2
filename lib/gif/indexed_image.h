#pragma once
// A picture of at most 256 colours: what one GIF image holds.

#include <array>
#include <cstdint>
#include <vector>

namespace slatix {

struct Rgb
{
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

using GifPalette = std::array<Rgb, 256>;

struct IndexedImage
{
    int width = 0;
    int height = 0;
    GifPalette palette{};               // entries no pixel uses stay black
    std::vector<std::uint8_t> indices;  // width × height, top row first, no padding
};

}  // namespace slatix
