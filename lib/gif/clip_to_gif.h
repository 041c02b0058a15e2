#pragma once
// Writing a bitmap as a GIF87a file: one 256-colour palette, LZW pixel data.
// This is how the whiteboard stores every picture it makes itself (screen
// captures, document pages, web page snapshots).
//
// Pure C++ with no display dependency: a Qt caller wraps a QImage as
//     QImage img = source.convertToFormat(QImage::Format_RGB32);
//     BitmapView view{{img.constBits(), std::size_t(img.sizeInBytes())}, img.width(), img.height(),
//                     std::size_t(img.bytesPerLine()), PixelFormat::Bgra32};
// and shows kGifWriteErrorText when the status is WriteError.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lib/gif/bitmap_view.h"

namespace slatix {

enum class GifStatus : std::uint8_t {
    Ok,
    NoBitmap,     // no pixels at all
    BadBitmap,    // the view's sides, stride or buffer do not fit together
    NoPath,       // empty destination path
    OutOfMemory,  // the working buffers could not be allocated
    WriteError,   // the file could not be created, written or put in place
};

// The text the user sees when a GIF file cannot be written.
inline constexpr std::string_view kGifWriteErrorText = "Write Error in GIF file";

struct GifResult
{
    GifStatus status = GifStatus::Ok;
    std::string detail;  // for logs: what exactly failed; empty on success
    bool Ok() const { return status == GifStatus::Ok; }
};

// The complete GIF file in memory; `out` is replaced. Safe to call from any
// thread; calls share no state.
GifResult EncodeBitmapGif(const BitmapView& bitmap, std::vector<std::uint8_t>& out);

// Encodes and then replaces `path` atomically (temporary file beside it, then
// rename), so a failure never leaves a half-written picture behind.
GifResult WriteBitmapGif(const BitmapView& bitmap, const std::string& path);

// The whiteboard's GIF writer. The clipboard form lives with the Qt layer, which
// takes the clipboard image and hands its pixels to SaveBitmapGif.
class CClipToGif
{
public:
    // 1 when the file was written, 0 otherwise; LastResult() says why.
    int SaveBitmapGif(const BitmapView& bitmap, const std::string& path);
    const GifResult& LastResult() const { return m_last; }

private:
    GifResult m_last;
};

}  // namespace slatix
