/*
 * Encodes a bitmap as an 8-bit RGB or RGBA PNG by splitting its rows into up to options.parts
 * bands that are filtered and raw-deflated in parallel. Each band gets the row above it for Up
 * filtering and ends with a sync flush, so the deflated bands concatenate into one stream; only
 * the band ending at the last row finishes it. EncodePng merges the bands' Adler-32 sums, writes
 * the zlib header and trailer itself, and spreads the bytes over IDAT chunks of at most 1 MiB.
 * WritePngFile hands the result to WriteFileAtomically.
 */
#include "lib/png/png_writer.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <system_error>
#include <thread>

#include "lib/archive/atomic_file.h"

namespace slatix {
namespace {

constexpr std::array<std::uint8_t, 8> kSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// IDAT chunks are cut at this size so no chunk length comes near the format's 2^31 limit.
constexpr std::size_t kMaxChunkData = std::size_t(1) << 20;

// Most significant byte first, as every PNG integer is stored.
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
    // The 4-byte length and 4-byte type come before the data, so the data begins 8 bytes after the
    // length field.
    const std::size_t dataStart = lengthAt + 8;
    const auto length = std::uint32_t(out.size() - dataStart);
    for (int i = 0; i < 4; ++i) out[lengthAt + std::size_t(i)] = std::uint8_t(length >> (24 - 8 * i));
    uLong crc = crc32(0L, Z_NULL, 0);
    // The PNG CRC covers the type and the data but not the length, hence the start at lengthAt + 4
    // and the count of length + 4.
    crc = crc32(crc, out.data() + lengthAt + 4, uInt(length + 4));
    putU32(out, std::uint32_t(crc));
}

// Writes a zero length placeholder and the four type letters, then returns the placeholder's
// offset so closeChunk can fill it in once the data is appended.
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
            // Three-byte sources get opaque alpha when an RGBA file is asked for; without alpha,
            // any stored alpha is dropped.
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
    // Each filtered row starts with its filter type byte, so out needs length + 1 bytes.
    out[0] = std::uint8_t(filter);
    ++out;
    switch (filter) {
        case PngRowFilter::None:
            std::memcpy(out, row, length);
            break;
        case PngRowFilter::Sub:
            // The first pixel has no left neighbour and is copied unchanged.
            std::memcpy(out, row, std::min(bpp, length));
            for (std::size_t i = bpp; i < length; ++i) out[i] = std::uint8_t(row[i] - row[i - bpp]);
            break;
        case PngRowFilter::Up:
            for (std::size_t i = 0; i < length; ++i) out[i] = std::uint8_t(row[i] - previous[i]);
            break;
    }
}

// The rows [first, last) filtered and deflated without zlib's wrapper. A part
// that does not end the picture ends on a byte boundary with no final block, so
// the parts joined in order are one deflate stream.
struct Part
{
    std::vector<std::uint8_t> deflated;
    // The checksum and byte count of this part's filtered data; adler32_combine needs both to
    // merge the parts.
    uLong adler = adler32(0L, Z_NULL, 0);
    uLong length = 0;
    // Stays false when deflateInit2 fails, which EncodePng reports.
    bool ok = false;
};

void deflatePart(const BitmapView& view, const PngOptions& options, int first, int last, Part& part)
{
    const bool alpha = options.channels == PngChannels::Rgba;
    const std::size_t bpp = alpha ? 4 : 3;
    const std::size_t rowBytes = std::size_t(view.width) * bpp;
    z_stream z{};
    // windowBits −15 gives raw deflate with no zlib header or trailer, because EncodePng writes
    // one wrapper around all the parts.
    if (deflateInit2(&z, options.level, Z_DEFLATED, -15, 8, options.runsOnly ? Z_RLE : Z_DEFAULT_STRATEGY) != Z_OK)
        return;
    std::vector<std::uint8_t> rows(2 * rowBytes);
    std::uint8_t* row = rows.data();
    std::uint8_t* previous = rows.data() + rowBytes;
    // A part that does not start at the top unpacks the row above it, so its first row is
    // Up-filtered exactly as in a single stream.
    if (first > 0) unpackRow(view.Row(first - 1), view.width, view.format, alpha, previous);
    std::vector<std::uint8_t> filtered(rowBytes + 1);
    part.deflated.resize(std::max<std::size_t>(deflateBound(&z, uLong(rowBytes + 1)), 64 * 1024));
    std::size_t used = 0;
    const auto drain = [&](int flush) {
        do {
            // Keeps at least 64 KiB free before each deflate call by doubling the buffer.
            if (part.deflated.size() - used < 64 * 1024) part.deflated.resize(part.deflated.size() * 2);
            z.next_out = part.deflated.data() + used;
            z.avail_out = uInt(part.deflated.size() - used);
            deflate(&z, flush);
            used = part.deflated.size() - z.avail_out;
        } while (z.avail_out == 0);
    };
    for (int y = first; y < last; ++y) {
        unpackRow(view.Row(y), view.width, view.format, alpha, row);
        // The picture's top row has no row above it, so Up becomes None there.
        filterRow(y == 0 && options.filter == PngRowFilter::Up ? PngRowFilter::None : options.filter, row, previous,
                  rowBytes, bpp, filtered.data());
        // The checksum includes each row's filter byte, since those bytes are part of the
        // compressed data.
        part.adler = adler32(part.adler, filtered.data(), uInt(filtered.size()));
        part.length += uLong(filtered.size());
        z.next_in = filtered.data();
        z.avail_in = uInt(filtered.size());
        drain(Z_NO_FLUSH);
        std::swap(row, previous);
    }
    z.next_in = nullptr;
    z.avail_in = 0;
    // Z_SYNC_FLUSH ends a middle part on a byte boundary without a final block; Z_FINISH closes
    // the stream in the part that holds the last row.
    drain(last == view.height ? Z_FINISH : Z_SYNC_FLUSH);
    deflateEnd(&z);
    part.deflated.resize(used);
    part.ok = true;
}

}  // namespace

PngResult EncodePng(const BitmapView& view, const PngOptions& options)
{
    PngResult result;
    if (view.Check() != BitmapProblem::None) {
        result.problem = "the picture has no pixels or does not fit its buffer";
        return result;
    }
    // The hand-made zlib header below derives its level field from this value.
    if (options.level < 0 || options.level > 9) {
        result.problem = "the compression level is 0 to 9";
        return result;
    }
    const bool alpha = options.channels == PngChannels::Rgba;

    // Each part on a thread of its own, the first on this one.
    const int count = std::clamp(options.parts, 1, view.height);
    std::vector<Part> parts(static_cast<std::size_t>(count));
    // Row bounds are computed in 64 bits. For example, height 10 and count 3 give bands 0–3, 3–6
    // and 6–10; because count never exceeds height, every band has at least one row.
    const auto firstRow = [&](int k) { return int(std::int64_t(view.height) * k / count); };
    std::vector<std::thread> threads;
    try {
        for (int k = 1; k < count; ++k) {
            threads.emplace_back(deflatePart, std::cref(view), std::cref(options), firstRow(k), firstRow(k + 1),
                                 std::ref(parts[std::size_t(k)]));
        }
    } catch (const std::system_error&) {
        // No thread to be had: the parts not started are deflated here below.
    }
    deflatePart(view, options, 0, firstRow(1), parts[0]);
    // Thread k serves part k, so if thread creation stopped early, the parts from threads.size() +
    // 1 onward were never started and are deflated here.
    for (std::size_t k = threads.size() + 1; k < parts.size(); ++k) {
        deflatePart(view, options, firstRow(int(k)), firstRow(int(k) + 1), parts[k]);
    }
    // Every thread is joined before any part is read, including on the failure return below.
    for (std::thread& t : threads) t.join();
    uLong adler = adler32(0L, Z_NULL, 0);
    std::size_t deflatedBytes = 0;
    for (const Part& part : parts) {
        if (!part.ok) {
            result.problem = "zlib cannot start";
            return result;
        }
        adler = adler32_combine(adler, part.adler, z_off_t(part.length));
        deflatedBytes += part.deflated.size();
    }

    std::vector<std::uint8_t>& out = result.bytes;
    // Room for the deflated bytes, 12 bytes of length, type and CRC per extra IDAT chunk, and 128
    // bytes for the signature, IHDR, zlib wrapper and IEND.
    out.reserve(deflatedBytes + deflatedBytes / kMaxChunkData * 12 + 128);
    out.insert(out.end(), kSignature.begin(), kSignature.end());
    const std::size_t ihdr = openChunk(out, "IHDR");
    putU32(out, std::uint32_t(view.width));
    putU32(out, std::uint32_t(view.height));
    out.push_back(8);                  // bits per channel
    out.push_back(alpha ? 6 : 2);      // colour type: RGBA or RGB
    out.insert(out.end(), {0, 0, 0});  // deflate, adaptive filtering, not interlaced
    closeChunk(out, ihdr);

    std::size_t chunk = openChunk(out, "IDAT");
    const auto emit = [&](const std::uint8_t* bytes, std::size_t n) {
        while (n > 0) {
            // A full chunk is closed only when more bytes remain, so no empty IDAT is opened
            // early; the last chunk is closed after the checksum.
            if (out.size() - (chunk + 8) >= kMaxChunkData) {
                closeChunk(out, chunk);
                chunk = openChunk(out, "IDAT");
            }
            // For example, with 1 MiB − 10 bytes already in the chunk and 100 bytes to write, 10
            // bytes go here and 90 go into the next chunk.
            const std::size_t take = std::min(kMaxChunkData - (out.size() - (chunk + 8)), n);
            out.insert(out.end(), bytes, bytes + take);
            bytes += take;
            n -= take;
        }
    };
    // zlib's wrapper around the joined parts: the header zlib writes for this
    // level, then the checksum of every filtered byte.
    const unsigned flevel = options.runsOnly || options.level < 2 ? 0
                            : options.level < 6                   ? 1
                            : options.level == 6                  ? 2
                                                                  : 3;
    const unsigned header = (0x78u << 8) | (flevel << 6);
    // FCHECK makes the 16-bit header a multiple of 31. For flevel 2, 0x7880 is 30848, which leaves
    // 3 modulo 31, so the second byte is 0x80 + 28 = 0x9C.
    const std::array<std::uint8_t, 2> head{0x78, std::uint8_t((flevel << 6) + 31 - header % 31)};
    emit(head.data(), head.size());
    for (const Part& part : parts) emit(part.deflated.data(), part.deflated.size());
    // The Adler-32 of all the filtered bytes, most significant byte first, forms the zlib trailer.
    const std::array<std::uint8_t, 4> check{std::uint8_t(adler >> 24), std::uint8_t(adler >> 16),
                                            std::uint8_t(adler >> 8), std::uint8_t(adler)};
    emit(check.data(), check.size());
    closeChunk(out, chunk);
    // IEND carries no data, so it is closed straight after it is opened.
    closeChunk(out, openChunk(out, "IEND"));
    return result;
}

std::string WritePngFile(const std::string& path, const BitmapView& view, const PngOptions& options)
{
    const PngResult png = EncodePng(view, options);
    // When encoding fails, no file is written and the problem text is returned; otherwise the
    // result is whatever WriteFileAtomically returns.
    if (!png.problem.empty()) return png.problem;
    return WriteFileAtomically(path, png.bytes);
}

}  // namespace slatix
