#pragma once
// The two stages of writing a GIF: reducing a true-colour bitmap to 256 colours,
// and laying an indexed picture out as a GIF87a file.

#include <cstdint>
#include <vector>

#include "lib/gif/bitmap_view.h"
#include "lib/gif/indexed_image.h"

namespace slatix {

// Pictures with at most 256 colours keep them exactly (no dithering needed);
// others get an octree palette and Floyd–Steinberg dithering. Requires
// bitmap.Check() == BitmapProblem::None. May throw std::bad_alloc.
IndexedImage QuantizeTo256(const BitmapView& bitmap);

// The whole file: header, 256-entry global colour table, one image with LZW
// data, trailer. Empty when a side is outside 1..65535 or the number of indices
// does not match the sides. May throw std::bad_alloc.
std::vector<std::uint8_t> EncodeGif87a(const IndexedImage& image);

}  // namespace slatix
