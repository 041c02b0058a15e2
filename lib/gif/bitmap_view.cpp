/*
 * Builds pixel views with a stride taken from the layout, and checks that a view's sides, stride
 * and buffer fit together.
 */
#include "lib/gif/bitmap_view.h"

#include "lib/gif/gif_format.h"

namespace slatix {

BitmapView BitmapView::Packed(std::span<const std::uint8_t> bytes, int width, int height, PixelFormat format,
                              RowOrder order)
{
    const std::size_t stride = width > 0 ? std::size_t(width) * std::size_t(BytesPerPixel(format)) : 0;
    return BitmapView{bytes, width, height, stride, format, order};
}

BitmapView BitmapView::Dib(std::span<const std::uint8_t> bytes, int width, int height, PixelFormat format)
{
    const std::size_t row = width > 0 ? std::size_t(width) * std::size_t(BytesPerPixel(format)) : 0;
    // DIB rows are rounded up to 4 bytes: width 5 in Bgr24 is 15 bytes per row, so the stride is
    // 16.
    return BitmapView{bytes, width, height, (row + 3) & ~std::size_t(3), format, RowOrder::BottomUp};
}

BitmapProblem BitmapView::Check() const
{
    if (bytes.empty() || width <= 0 || height <= 0) return BitmapProblem::NoPixels;
    if (width > gif::kMaxSide || height > gif::kMaxSide) return BitmapProblem::TooLarge;
    const std::size_t rowBytes = std::size_t(width) * std::size_t(BytesPerPixel(format));
    if (stride < rowBytes) return BitmapProblem::StrideTooSmall;
    // Divided rather than multiplied: a forged stride must not wrap around.
    if (rowBytes > bytes.size()) return BitmapProblem::BufferTooSmall;
    // The last row starts at (height - 1) × stride and needs rowBytes. For width 10 in Bgra32 (40
    // bytes), height 3 and stride 48, 136 bytes pass because (136 - 40) / 2 = 48, and 135 bytes
    // fail.
    if (height > 1 && stride > (bytes.size() - rowBytes) / std::size_t(height - 1)) {
        return BitmapProblem::BufferTooSmall;
    }
    return BitmapProblem::None;
}

}  // namespace slatix
