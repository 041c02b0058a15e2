/*
 * Turns a true-colour bitmap into a 256-colour GIF87a file in two calls. QuantizeTo256 unpacks the
 * bitmap into packed 0x00RRGGBB words, then either keeps its colours exactly or builds an octree
 * palette and dithers onto it. EncodeGif87a takes the resulting IndexedImage and writes the
 * header, the palette as the global colour table, one full-screen image descriptor and the LZW
 * sub-blocks. The palette is a fixed 256-entry array, matching the table-size field in the screen
 * flags.
 */
#include "lib/gif/gif_encoder.h"

#include "lib/bytes/byte_writer.h"
#include "lib/gif/gif_format.h"
#include "lib/gif/lzw_encoder.h"
#include "lib/gif/octree_quantizer.h"
#include "lib/gif/palette_mapper.h"

namespace slatix {

namespace {

// R, G and B are each channel's byte offset within a pixel and Step is the bytes per pixel, so one
// loop serves all four layouts and skips any fourth byte.
template <int R, int G, int B, int Step>
void loadRow(const std::uint8_t* src, int width, std::uint32_t* dst)
{
    for (int x = 0; x < width; ++x, src += Step) {
        dst[x] = (std::uint32_t(src[R]) << 16) | (std::uint32_t(src[G]) << 8) | std::uint32_t(src[B]);
    }
}

// One packed 0x00RRGGBB word per pixel, top row first, whatever the source layout.
std::vector<std::uint32_t> loadPixels(const BitmapView& bitmap)
{
    const std::size_t width = std::size_t(bitmap.width);
    // Width is widened to size_t first so that width × height is not computed in int.
    std::vector<std::uint32_t> pixels(width * std::size_t(bitmap.height));
    for (int y = 0; y < bitmap.height; ++y) {
        std::uint32_t* dst = pixels.data() + std::size_t(y) * width;
        const std::uint8_t* src = bitmap.Row(y);
        // A format outside these four cases leaves its rows at the vector's zero fill, which is
        // black.
        switch (bitmap.format) {
            case PixelFormat::Bgra32:
                loadRow<2, 1, 0, 4>(src, bitmap.width, dst);
                break;
            case PixelFormat::Rgba32:
                loadRow<0, 1, 2, 4>(src, bitmap.width, dst);
                break;
            case PixelFormat::Bgr24:
                loadRow<2, 1, 0, 3>(src, bitmap.width, dst);
                break;
            case PixelFormat::Rgb24:
                loadRow<0, 1, 2, 3>(src, bitmap.width, dst);
                break;
        }
    }
    return pixels;
}

// Narrows v to 16 bits; the sides passed here were already checked against kMaxSide.
void putU16(std::vector<std::uint8_t>& out, int v) { bytes::ByteWriter::AppendingTo(out).u16(std::uint16_t(v)); }

}  // namespace

IndexedImage QuantizeTo256(const BitmapView& bitmap)
{
    IndexedImage image;
    image.width = bitmap.width;
    image.height = bitmap.height;
    const std::vector<std::uint32_t> pixels = loadPixels(bitmap);
    image.indices.resize(pixels.size());
    // On success, MapExactColours has filled the palette and every index; on failure, both are
    // overwritten by the octree path below.
    if (MapExactColours(pixels, image.palette, image.indices)) return image;
    // used counts the filled entries, so the ditherer searches only those and never the black
    // padding.
    const int used = BuildOctreePalette(pixels, image.palette);
    DitherToPalette(pixels, image.width, image.height, image.palette, used, image.indices);
    return image;
}

std::vector<std::uint8_t> EncodeGif87a(const IndexedImage& image)
{
    std::vector<std::uint8_t> out;
    // Sides beyond 65535 would not fit the 16-bit descriptor fields; an empty result is the only
    // failure signal.
    if (image.width < 1 || image.height < 1 || image.width > gif::kMaxSide || image.height > gif::kMaxSide) return out;
    if (image.indices.size() != std::size_t(image.width) * std::size_t(image.height)) return out;

    // Dithered photos compress to roughly their pixel count; flat pictures far less.
    out.reserve(gif::kHeaderBytes + image.indices.size() / 2 + 64);
    out.insert(out.end(), gif::kSignature.begin(), gif::kSignature.end());
    putU16(out, image.width);
    putU16(out, image.height);
    out.push_back(gif::kScreenFlags);
    out.push_back(gif::kBackgroundIndex);
    out.push_back(gif::kAspectRatio);
    for (const Rgb& c : image.palette) {
        out.push_back(c.r);
        out.push_back(c.g);
        out.push_back(c.b);
    }
    out.push_back(gif::kImageSeparator);
    // Image left and top are 0, so the single image covers the whole logical screen.
    putU16(out, 0);
    putU16(out, 0);
    putU16(out, image.width);
    putU16(out, image.height);
    out.push_back(gif::kImageFlags);
    // A minimum code size of 8 suits 8-bit indices and makes the LZW clear code 256 and the end
    // code 257.
    out.push_back(gif::kLzwMinCodeSize);
    GifLzwEncoder::Encode(image.indices, out);
    // A zero-length sub-block ends the data that Encode appended.
    out.push_back(gif::kBlockTerminator);
    out.push_back(gif::kTrailer);
    return out;
}

}  // namespace slatix
