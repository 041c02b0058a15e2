/*
 * Compresses a buffer into one zlib stream and inflates one back under an output cap. Each
 * function passes input to zlib in pieces of at most kMaxFeed bytes and collects output through a
 * fixed scratch chunk. Deflater and Inflater own the z_stream and end it when they go out of
 * scope, and both functions report failure with an empty vector.
 */
#include "lib/compress/compression.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace slatix::wire {

namespace {
// zlib counts in uInt; feed the input in pieces that fit.
constexpr std::size_t kMaxFeed = std::size_t(std::numeric_limits<uInt>::max()) / 2;

class Deflater
{
public:
    Deflater() { m_ok = deflateInit(&m_z, kCompressionLevel) == Z_OK; }
    ~Deflater()
    {
        if (m_ok) deflateEnd(&m_z);
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
    bool ok() const { return m_ok; }
    z_stream* get() { return &m_z; }

private:
    z_stream m_z{};
    bool m_ok = false;
};

class Inflater
{
public:
    Inflater() { m_ok = inflateInit(&m_z) == Z_OK; }
    ~Inflater()
    {
        if (m_ok) inflateEnd(&m_z);
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
    bool ok() const { return m_ok; }
    z_stream* get() { return &m_z; }

private:
    z_stream m_z{};
    bool m_ok = false;
};
}  // namespace

std::vector<std::uint8_t> CompressBuffer(std::span<const std::uint8_t> input)
{
    Deflater d;
    if (!d.ok()) return {};
    z_stream* z = d.get();
    std::vector<std::uint8_t> out;
    std::vector<std::uint8_t> chunk(kCompressionChunk);
    std::size_t fed = 0;
    int flush = Z_NO_FLUSH;
    do {
        // The last piece is sent with Z_FINISH; empty input still gets one Z_FINISH call, which
        // yields a complete stream holding no data.
        const std::size_t piece = std::min(kMaxFeed, input.size() - fed);
        z->next_in = const_cast<Bytef*>(input.data() + fed);
        z->avail_in = uInt(piece);
        fed += piece;
        flush = fed == input.size() ? Z_FINISH : Z_NO_FLUSH;
        // deflate is called again while it fills the whole chunk, since a full chunk may mean more
        // output is waiting.
        do {
            z->next_out = chunk.data();
            z->avail_out = uInt(chunk.size());
            const int rc = deflate(z, flush);
            if (rc == Z_STREAM_ERROR) return {};
            out.insert(out.end(), chunk.data(), chunk.data() + (chunk.size() - z->avail_out));
        } while (z->avail_out == 0);
    } while (flush != Z_FINISH);
    return out;
}

std::vector<std::uint8_t> DecompressBuffer(std::span<const std::uint8_t> input, std::size_t maxOutput)
{
    if (input.empty()) return {};
    Inflater inf;
    if (!inf.ok()) return {};
    z_stream* z = inf.get();
    std::vector<std::uint8_t> out;
    // The chunk is at most one byte longer than maxOutput, so maxOutput 10 gives an 11-byte chunk
    // and a single inflate call can already pass the cap.
    std::vector<std::uint8_t> chunk(std::min(kCompressionChunk, std::max<std::size_t>(maxOutput, 1) + 1));
    std::size_t fed = 0;
    int rc = Z_OK;
    bool outputFull = false;
    while (rc != Z_STREAM_END) {
        // A full output chunk may leave inflated bytes pending with no input left.
        if (z->avail_in == 0 && !outputFull) {
            if (fed == input.size()) return {};  // the stream ended early
            const std::size_t piece = std::min(kMaxFeed, input.size() - fed);
            z->next_in = const_cast<Bytef*>(input.data() + fed);
            z->avail_in = uInt(piece);
            fed += piece;
        }
        z->next_out = chunk.data();
        z->avail_out = uInt(chunk.size());
        rc = inflate(z, Z_NO_FLUSH);
        // With no input left, Z_BUF_ERROR only means no progress was possible; the loop then feeds
        // the next piece, or fails at the early-end check when none is left.
        if (rc == Z_BUF_ERROR && z->avail_in == 0) rc = Z_OK;  // needs more input
        if (rc != Z_OK && rc != Z_STREAM_END) return {};
        const std::size_t produced = chunk.size() - z->avail_out;
        // out.size() never exceeds maxOutput here, so the subtraction cannot wrap; with maxOutput
        // 0 any output byte fails.
        if (produced > maxOutput - out.size()) return {};
        out.insert(out.end(), chunk.data(), chunk.data() + produced);
        outputFull = z->avail_out == 0;
    }
    return out;
}

}  // namespace slatix::wire
