/*
 * Reads a GIF that holds exactly one image: header, optional global colour table, one image
 * descriptor, data sub-blocks and trailer. Any other layout is rejected, including extension
 * blocks, a local colour table or bytes after the trailer. Cursor walks the file. Its readers do
 * no bounds checks, so DecodeGif calls Has before each read. The joined sub-block data then go to
 * decodeLzw, which records every code, the number of clear codes and the decoded palette indices
 * in the DecodedGif. DecodeGif then checks that the index count matches the image size.
 */
#include "gif_test_decoder.h"

#include <algorithm>

namespace slatix::test {

namespace {

class Cursor
{
public:
    explicit Cursor(std::span<const std::uint8_t> data) : m_data(data) {}
    // The subtraction cannot wrap only while m_pos stays at or below the size, which holds as long
    // as each read is preceded by a Has check.
    bool Has(std::size_t n) const { return m_data.size() - m_pos >= n; }
    std::uint8_t U8() { return m_data[m_pos++]; }
    // Little-endian: the bytes 0x01 0x00 give 1.
    int U16()
    {
        const int lo = m_data[m_pos], hi = m_data[m_pos + 1];
        m_pos += 2;
        return lo | (hi << 8);
    }
    std::span<const std::uint8_t> Take(std::size_t n)
    {
        auto s = m_data.subspan(m_pos, n);
        m_pos += n;
        return s;
    }
    std::size_t Left() const { return m_data.size() - m_pos; }

private:
    std::span<const std::uint8_t> m_data;
    std::size_t m_pos = 0;
};

// Decodes variable-width LZW codes with a 4096-entry table. Each entry is stored as a prefix code
// plus a suffix byte, and first holds the string's first byte. It appends pixels to gif.indices,
// and on failure it sets error and returns false.
bool decodeLzw(const std::vector<std::uint8_t>& data, DecodedGif& gif, std::string& error)
{
    // With minCodeSize 8, clear is 256 and end is 257.
    const int clear = 1 << gif.minCodeSize, end = clear + 1;
    // A prefix of -1 marks a root entry, which ends the walk that rebuilds a string.
    std::vector<int> prefix(4096, -1);
    std::vector<std::uint8_t> suffix(4096), first(4096);
    for (int i = 0; i < clear; ++i) {
        suffix[std::size_t(i)] = std::uint8_t(i);
        first[std::size_t(i)] = std::uint8_t(i);
    }
    // For minCodeSize 8 the codes start 9 bits wide and the first free table slot is 258.
    int width = gif.minCodeSize + 1, next = end + 1, previous = -1;
    std::size_t bitPos = 0;
    std::vector<std::uint8_t> stack;
    const std::size_t totalBits = data.size() * 8;

    while (true) {
        if (bitPos + std::size_t(width) > totalBits) {
            error = "LZW data ends without an end code";
            return false;
        }
        int code = 0;
        for (int i = 0; i < width; ++i, ++bitPos) {
            // Bits are packed least significant first. Bit i of the code comes from bit bitPos % 8
            // of byte bitPos / 8.
            code |= ((data[bitPos / 8] >> (bitPos % 8)) & 1) << i;
        }
        gif.codes.push_back(code);
        if (code == clear) {
            ++gif.clearCodes;
            width = gif.minCodeSize + 1;
            next = end + 1;
            previous = -1;
            continue;
        }
        if (code == end) break;
        // The first code after a clear must be a literal pixel, and it adds no table entry.
        if (previous < 0) {
            if (code >= clear) {
                error = "first code after a clear is not a pixel";
                return false;
            }
            gif.indices.push_back(std::uint8_t(code));
            previous = code;
            continue;
        }
        int emitFrom = code;
        std::uint8_t head;
        if (code < next) {
            head = first[std::size_t(code)];
        } else if (code == next) {
            // A code equal to next is the one the encoder has just defined. Its string is the
            // previous string plus that string's own first byte.
            head = first[std::size_t(previous)];
        } else {
            error = "code " + std::to_string(code) + " used before it was defined";
            return false;
        }
        // Once 4096 entries exist the table stops growing and the width stays at 12 bits.
        if (next < 4096) {
            prefix[std::size_t(next)] = previous;
            suffix[std::size_t(next)] = head;
            first[std::size_t(next)] = first[std::size_t(previous)];
            ++next;
            // When next reaches 1 << width the codes widen; after code 511 is defined, next is 512
            // and the width goes from 9 to 10 bits.
            if (next == (1 << width) && width < 12) ++width;
        }
        stack.clear();
        // Walks the prefix chain from the code back to its root, collecting suffix bytes last to
        // first. They are then appended in reverse.
        for (int c = emitFrom; c >= 0; c = prefix[std::size_t(c)]) stack.push_back(suffix[std::size_t(c)]);
        gif.indices.insert(gif.indices.end(), stack.rbegin(), stack.rend());
        previous = code;
    }
    // Whole bytes past the end code would be data the writer should not have produced.
    if ((totalBits - bitPos) >= 8) {
        error = "bytes after the end code";
        return false;
    }
    return true;
}

}  // namespace

std::optional<DecodedGif> DecodeGif(std::span<const std::uint8_t> file, std::string& error)
{
    DecodedGif gif;
    Cursor in(file);
    // 13 bytes is the 6-byte signature plus the 7-byte logical screen descriptor.
    if (!in.Has(13)) {
        error = "shorter than a header";
        return std::nullopt;
    }
    auto sig = in.Take(6);
    gif.signature.assign(sig.begin(), sig.end());
    if (gif.signature != "GIF87a" && gif.signature != "GIF89a") {
        error = "not a GIF";
        return std::nullopt;
    }
    gif.screenWidth = in.U16();
    gif.screenHeight = in.U16();
    gif.screenFlags = in.U8();
    gif.background = in.U8();
    gif.aspect = in.U8();
    if (gif.screenFlags & 0x80) {
        // The low three flag bits n give 2 << n entries; 7 gives 256.
        const std::size_t entries = std::size_t(2) << (gif.screenFlags & 7);
        if (!in.Has(entries * 3)) {
            error = "colour table cut short";
            return std::nullopt;
        }
        auto table = in.Take(entries * 3);
        gif.palette.assign(table.begin(), table.end());
    }
    // 11 bytes covers the separator, four 16-bit fields, the flags byte and the minimum code size.
    if (!in.Has(11) || in.U8() != 0x2C) {
        error = "no image descriptor after the colour table";
        return std::nullopt;
    }
    gif.left = in.U16();
    gif.top = in.U16();
    gif.width = in.U16();
    gif.height = in.U16();
    gif.imageFlags = in.U8();
    if (gif.imageFlags & 0x80) {
        error = "unexpected local colour table";
        return std::nullopt;
    }
    gif.minCodeSize = in.U8();
    if (gif.minCodeSize < 2 || gif.minCodeSize > 8) {
        error = "bad minimum code size";
        return std::nullopt;
    }
    std::vector<std::uint8_t> data;
    while (true) {
        if (!in.Has(1)) {
            error = "image data cut short";
            return std::nullopt;
        }
        // Each sub-block starts with its length, and a length of 0 ends the image data.
        const int size = in.U8();
        if (size == 0) break;
        if (!in.Has(std::size_t(size))) {
            error = "sub-block cut short";
            return std::nullopt;
        }
        gif.subBlockSizes.push_back(size);
        auto block = in.Take(std::size_t(size));
        data.insert(data.end(), block.begin(), block.end());
    }
    if (!in.Has(1) || in.U8() != 0x3B) {
        error = "no trailer";
        return std::nullopt;
    }
    if (in.Left() != 0) {
        error = "bytes after the trailer";
        return std::nullopt;
    }
    if (!decodeLzw(data, gif, error)) return std::nullopt;
    // Checks that exactly width × height indices were decoded, no more and no fewer.
    if (gif.indices.size() != std::size_t(gif.width) * std::size_t(gif.height)) {
        error = "decoded " + std::to_string(gif.indices.size()) + " pixels for a " + std::to_string(gif.width) + "x" +
                std::to_string(gif.height) + " image";
        return std::nullopt;
    }
    return gif;
}

}  // namespace slatix::test
