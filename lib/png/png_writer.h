#pragma once
// PNG files from 8-bit pixels, written for speed: zlib's fastest level, runs
// only, and one row filter for the whole picture, so a large board page is
// written in a few tens of milliseconds. Any PNG reader decodes them to exactly
// the given pixels.

#include <cstdint>
#include <string>
#include <vector>

#include "lib/gif/bitmap_view.h"

namespace slatix {

enum class PngChannels : std::uint8_t {
    Rgb,   // the fourth byte of 32-bit pixels is dropped: an opaque picture
    Rgba,  // the fourth byte is straight (not premultiplied) alpha; 24-bit pixels get 255
};

// How each row is predicted from the bytes before it (the PNG filter types).
enum class PngRowFilter : std::uint8_t { None = 0, Sub = 1, Up = 2 };

struct PngOptions
{
    PngChannels channels = PngChannels::Rgb;
    PngRowFilter filter = PngRowFilter::Up;
    int level = 1;  // zlib compression level, 0 … 9
    // Deflate looks only for repeats of the bytes just before (zlib's run-length
    // strategy). After the Up filter a board's flat colours are long runs of zeros,
    // so this writes about as small a file as a full search, in about 60 % of the time.
    bool runsOnly = true;
    // The rows are deflated in this many parts at once, each on a thread of its
    // own, and the parts joined into one stream. Each part after the first starts
    // without the bytes before it to refer to, so the file grows a little.
    int parts = 1;
};

struct PngResult
{
    std::vector<std::uint8_t> bytes;  // the whole file; empty when `problem` says why not
    std::string problem;
};

PngResult EncodePng(const BitmapView& view, const PngOptions& options = {});

// Encodes and replaces `path` atomically. Returns an empty string on success,
// otherwise what failed; the file is then left as it was.
std::string WritePngFile(const std::string& path, const BitmapView& view, const PngOptions& options = {});

}  // namespace slatix
