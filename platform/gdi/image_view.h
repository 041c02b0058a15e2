#pragma once
// A 32-bit Qt image as the picture writers read it, without a copy.

#include <QImage>

#include "lib/gif/bitmap_view.h"

namespace slatix {

// `image` is Format_RGB32 or Format_ARGB32 (on this little-endian machine each
// pixel's bytes are B, G, R, A) and must outlive the view.
inline BitmapView ViewOfImage(const QImage& image)
{
    return {{image.constBits(), std::size_t(image.sizeInBytes())},
            image.width(),
            image.height(),
            std::size_t(image.bytesPerLine()),
            PixelFormat::Bgra32};
}

}  // namespace slatix
