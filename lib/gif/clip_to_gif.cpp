/*
 * Turns a checked bitmap view into GIF bytes through QuantizeTo256 and EncodeGif87a, can then
 * write them to a file atomically, and maps each failure to a GifStatus with a detail text.
 * CClipToGif keeps the last result for callers that only see 1 or 0.
 */
#include "lib/gif/clip_to_gif.h"

#include <new>
#include <span>

#include "lib/archive/atomic_file.h"
#include "lib/gif/gif_encoder.h"

namespace slatix {

namespace {

const char* describe(BitmapProblem problem)
{
    switch (problem) {
        case BitmapProblem::None:
            return "";
        case BitmapProblem::NoPixels:
            return "bitmap has no pixels";
        case BitmapProblem::TooLarge:
            return "bitmap is wider or taller than 65535 pixels";
        case BitmapProblem::StrideTooSmall:
            return "bitmap rows overlap (stride below the row size)";
        case BitmapProblem::BufferTooSmall:
            return "bitmap buffer is shorter than its rows";
    }
    // Reached only for a value outside the listed enumerators.
    return "bitmap is unreadable";
}

}  // namespace

GifResult EncodeBitmapGif(const BitmapView& bitmap, std::vector<std::uint8_t>& out)
{
    // Cleared first, so that every failure leaves out empty.
    out.clear();
    const BitmapProblem problem = bitmap.Check();
    if (problem != BitmapProblem::None) {
        return {problem == BitmapProblem::NoPixels ? GifStatus::NoBitmap : GifStatus::BadBitmap, describe(problem)};
    }
    try {
        out = EncodeGif87a(QuantizeTo256(bitmap));
    } catch (const std::bad_alloc&) {
        out.clear();
        return {GifStatus::OutOfMemory, "not enough memory for the GIF working buffers"};
    }
    return {};
}

GifResult WriteBitmapGif(const BitmapView& bitmap, const std::string& path)
{
    // Checked before encoding, so no work is done for a call that cannot succeed.
    if (path.empty()) return {GifStatus::NoPath, "no file name given"};
    std::vector<std::uint8_t> bytes;
    GifResult result = EncodeBitmapGif(bitmap, bytes);
    if (!result.Ok()) return result;
    std::string failure = WriteFileAtomically(path, std::span<const std::uint8_t>(bytes));
    if (!failure.empty()) return {GifStatus::WriteError, std::move(failure)};
    return {};
}

int CClipToGif::SaveBitmapGif(const BitmapView& bitmap, const std::string& path)
{
    m_last = WriteBitmapGif(bitmap, path);
    return m_last.Ok() ? 1 : 0;
}

}  // namespace slatix
