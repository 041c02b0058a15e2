#pragma once
// A read-only look at someone else's pixels, in the layouts the whiteboard meets:
// Qt images (32-bit BGRA on little-endian machines), Windows device-independent
// bitmaps (24- or 32-bit, bottom row first, rows padded to 4 bytes) and packed
// RGB files such as PPM.

#include <cstddef>
#include <cstdint>
#include <span>

namespace slatix {

// Byte order of one pixel in memory. The fourth byte of the 32-bit forms (alpha
// or padding) is ignored: GIF87a has no transparency, so callers that care about
// it flatten the picture first.
enum class PixelFormat : std::uint8_t {
    Bgra32,  // QImage::Format_RGB32 / Format_ARGB32 on little-endian, 32-bit DIB
    Rgba32,  // QImage::Format_RGBA8888
    Bgr24,   // 24-bit DIB
    Rgb24,   // QImage::Format_RGB888, PPM
};

enum class RowOrder : std::uint8_t { TopDown, BottomUp };

enum class BitmapProblem : std::uint8_t {
    None,
    NoPixels,        // empty buffer or a side of 0 or less
    TooLarge,        // a side above 65535, which a GIF cannot hold
    StrideTooSmall,  // rows would overlap
    BufferTooSmall,  // the last row would run past the end of the buffer
};

constexpr int BytesPerPixel(PixelFormat format)
{
    return format == PixelFormat::Bgr24 || format == PixelFormat::Rgb24 ? 3 : 4;
}

// Does not own the bytes: the pixels must outlive the view.
struct BitmapView
{
    std::span<const std::uint8_t> bytes;
    int width = 0;
    int height = 0;
    std::size_t stride = 0;  // bytes from the start of one stored row to the next
    PixelFormat format = PixelFormat::Bgra32;
    RowOrder rowOrder = RowOrder::TopDown;

    // Rows stored back to back with no padding.
    static BitmapView Packed(std::span<const std::uint8_t> bytes, int width, int height, PixelFormat format,
                             RowOrder order = RowOrder::TopDown);
    // The device-independent bitmap layout: rows padded to a multiple of 4 bytes,
    // bottom row first.
    static BitmapView Dib(std::span<const std::uint8_t> bytes, int width, int height,
                          PixelFormat format = PixelFormat::Bgr24);

    // Every other member function requires this to be None.
    BitmapProblem Check() const;

    // First byte of row y, counted from the top of the picture.
    const std::uint8_t* Row(int y) const
    {
        const std::size_t stored = rowOrder == RowOrder::TopDown ? std::size_t(y) : std::size_t(height - 1 - y);
        return bytes.data() + stored * stride;
    }
};

}  // namespace slatix
