#include "lib/png/png_writer.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "lib/archive/atomic_file.h"

namespace slatix {
namespace {

constexpr std::array<std::uint8_t, 8> kSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// IDAT chunks are cut at this size so no chunk length comes near the format's 2^31 limit.
constexpr std::size_t kMaxChunkData = std::size_t(1) << 20;

void putU32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    out.push_back(std::uint8_t(v >> 24));
    out.push_back(std::uint8_t(v >> 16));
    out.push_back(std::uint8_t(v >> 8));
    out.push_back(std::uint8_t(v));
}

// Appends a chunk whose data already sits at out[dataStart…]; fills in its length and CRC.
void closeChunk(std::vector<std::uint8_t>& out, std::size_t lengthAt)
{
    const std::size_t dataStart = lengthAt + 8;
    const auto length = std::uint32_t(out.size() - dataStart);
    for (int i = 0; i < 4; ++i) out[lengthAt + std::size_t(i)] = std::uint8_t(length >> (24 - 8 * i));
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, out.data() + lengthAt + 4, uInt(length + 4));
    putU32(out, std::uint32_t(crc));
}

std::size_t openChunk(std::vector<std::uint8_t>& out, const char (&type)[5])
{
    const std::size_t at = out.size();
    putU32(out, 0);
    out.insert(out.end(), type, type + 4);
    return at;
}

// One stored row as R G B (A) bytes, in the order the file wants them.
void unpackRow(const std::uint8_t* src, int width, PixelFormat format, bool alpha, std::uint8_t* dst)
{
    const bool bgr = format == PixelFormat::Bgra32 || format == PixelFormat::Bgr24;
    const int in = BytesPerPixel(format);
    for (int x = 0; x < width; ++x, src += in) {
        dst[0] = bgr ? src[2] : src[0];
        dst[1] = src[1];
        dst[2] = bgr ? src[0] : src[2];
        if (alpha) {
            dst[3] = in == 4 ? src[3] : 0xFF;
            dst += 4;
        } else {
            dst += 3;
        }
    }
}

void filterRow(PngRowFilter filter, const std::uint8_t* row, const std::uint8_t* previous, std::size_t length,
               std::size_t bpp, std::uint8_t* out)
{
    out[0] = std::uint8_t(filter);
    ++out;
    switch (filter) {
        case PngRowFilter::None:
            std::memcpy(out, row, length);
            break;
        case PngRowFilter::Sub:
            std::memcpy(out, row, std::min(bpp, length));
            for (std::size_t i = bpp; i < length; ++i) out[i] = std::uint8_t(row[i] - row[i - bpp]);
            break;
        case PngRowFilter::Up:
            for (std::size_t i = 0; i < length; ++i) out[i] = std::uint8_t(row[i] - previous[i]);
            break;
    }
}

}  // namespace

PngResult EncodePng(const BitmapView& view, const PngOptions& options)
{
    PngResult result;
    if (view.Check() != BitmapProblem::None) {
        result.problem = "the picture has no pixels or does not fit its buffer";
        return result;
    }
    if (options.level < 0 || options.level > 9) {
        result.problem = "the compression level is 0 to 9";
        return result;
    }
    const bool alpha = options.channels == PngChannels::Rgba;
    const std::size_t bpp = alpha ? 4 : 3;
    const std::size_t rowBytes = std::size_t(view.width) * bpp;

    std::vector<std::uint8_t>& out = result.bytes;
    out.reserve(rowBytes * std::size_t(view.height) / 4 + 1024);
    out.insert(out.end(), kSignature.begin(), kSignature.end());
    const std::size_t ihdr = openChunk(out, "IHDR");
    putU32(out, std::uint32_t(view.width));
    putU32(out, std::uint32_t(view.height));
    out.push_back(8);                  // bits per channel
    out.push_back(alpha ? 6 : 2);      // colour type: RGBA or RGB
    out.insert(out.end(), {0, 0, 0});  // deflate, adaptive filtering, not interlaced
    closeChunk(out, ihdr);

    z_stream z{};
    if (deflateInit2(&z, options.level, Z_DEFLATED, 15, 8, options.runsOnly ? Z_RLE : Z_DEFAULT_STRATEGY) != Z_OK) {
        result.bytes.clear();
        result.problem = "zlib cannot start";
        return result;
    }
    std::vector<std::uint8_t> rows(2 * rowBytes);
    std::uint8_t* row = rows.data();
    std::uint8_t* previous = rows.data() + rowBytes;
    std::vector<std::uint8_t> filtered(rowBytes + 1);
    std::vector<std::uint8_t> deflated(std::max<std::size_t>(deflateBound(&z, uLong(rowBytes + 1)), 64 * 1024));

    std::size_t chunk = openChunk(out, "IDAT");
    const auto drain = [&](int flush) {
        do {
            z.next_out = deflated.data();
            z.avail_out = uInt(deflated.size());
            deflate(&z, flush);
            const std::size_t produced = deflated.size() - z.avail_out;
            std::size_t used = 0;
            while (used < produced) {
                if (out.size() - (chunk + 8) >= kMaxChunkData) {
                    closeChunk(out, chunk);
                    chunk = openChunk(out, "IDAT");
                }
                const std::size_t room = kMaxChunkData - (out.size() - (chunk + 8));
                const std::size_t take = std::min(room, produced - used);
                out.insert(out.end(), deflated.data() + used, deflated.data() + used + take);
                used += take;
            }
        } while (z.avail_out == 0);
    };
    for (int y = 0; y < view.height; ++y) {
        unpackRow(view.Row(y), view.width, view.format, alpha, row);
        filterRow(y == 0 && options.filter == PngRowFilter::Up ? PngRowFilter::None : options.filter, row, previous,
                  rowBytes, bpp, filtered.data());
        z.next_in = filtered.data();
        z.avail_in = uInt(filtered.size());
        drain(Z_NO_FLUSH);
        std::swap(row, previous);
    }
    z.next_in = nullptr;
    z.avail_in = 0;
    drain(Z_FINISH);
    deflateEnd(&z);
    closeChunk(out, chunk);
    closeChunk(out, openChunk(out, "IEND"));
    return result;
}

std::string WritePngFile(const std::string& path, const BitmapView& view, const PngOptions& options)
{
    const PngResult png = EncodePng(view, options);
    if (!png.problem.empty()) return png.problem;
    return WriteFileAtomically(path, png.bytes);
}

}  // namespace slatix
