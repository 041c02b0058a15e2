#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "gif_test_support.h"
#include "lib/gif/gif_encoder.h"
#include "synthetic_images.h"

namespace slatix {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes expand(const IndexedImage& image)
{
    Bytes rgb;
    rgb.reserve(image.indices.size() * 3);
    for (std::uint8_t i : image.indices) {
        const Rgb& c = image.palette[i];
        rgb.insert(rgb.end(), {c.r, c.g, c.b});
    }
    return rgb;
}

// `colours` distinct colours (at most 512), repeated over the picture.
test::BgraImage withColours(int width, int height, int colours)
{
    test::BgraImage img{width, height, Bytes(std::size_t(width) * std::size_t(height) * 4)};
    for (int i = 0; i < width * height; ++i) {
        const int k = i % colours;
        img.Set(i % width, i / width, k % 256, 3 + 128 * (k / 256), 255 - k % 256);
    }
    return img;
}

TEST(GifQuantizer, KeepsUpTo256ColoursExactly)
{
    for (int colours : {1, 2, 255, 256}) {
        SCOPED_TRACE(colours);
        const test::BgraImage img = withColours(64, 40, colours);
        const IndexedImage q = QuantizeTo256(BitmapView::Packed(img.bytes, 64, 40, PixelFormat::Bgra32));
        EXPECT_TRUE(expand(q) == test::BgraToRgb(img.bytes));
        EXPECT_EQ(std::set<int>(q.indices.begin(), q.indices.end()).size(), std::size_t(colours));
    }
}

TEST(GifQuantizer, MoreThan256ColoursStayClose)
{
    struct Case
    {
        const char* name;
        test::BgraImage img;
        double perPixel, local;
    };
    const Case cases[] = {
        // One colour too many for the exact path: the octree counts colours in
        // cells of 4 levels per channel, so neighbours share an entry and the
        // dithering makes up the difference.
        {"257 colours", withColours(64, 64, 257), 2.0, 0.5},
        {"photo", test::MakePhotoLike(640, 480, 3), 6.0, 1.5},
        {"screenshot", test::MakeScreenshotLike(800, 600, 4), 2.0, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const IndexedImage q =
            QuantizeTo256(BitmapView::Packed(c.img.bytes, c.img.width, c.img.height, PixelFormat::Bgra32));
        const Bytes original = test::BgraToRgb(c.img.bytes);
        const double perPixel = test::MeanColourError(original, expand(q), c.img.width, c.img.height);
        const double local = test::MeanColourError(original, expand(q), c.img.width, c.img.height, 4);
        std::printf("[ %s ] mean colour error per pixel %.2f, over 4x4 blocks %.2f\n", c.name, perPixel, local);
        EXPECT_LT(perPixel, c.perPixel);
        EXPECT_LT(local, c.local);
    }
}

// Past 16 million pixels the colour counts are sampled; the dominant colour
// must come out right rather than wrapped around in a 32-bit sum.
TEST(GifQuantizer, HugePictureKeepsItsDominantColour)
{
    constexpr int kWidth = 4100, kHeight = 4100;
    test::BgraImage img{kWidth, kHeight, Bytes(std::size_t(kWidth) * kHeight * 4, 0xFF)};
    for (int i = 0; i < 300; ++i) img.Set(i, 0, i % 256, i / 2, 40);  // enough colours for the octree
    const IndexedImage q = QuantizeTo256(BitmapView::Packed(img.bytes, kWidth, kHeight, PixelFormat::Bgra32));
    const Rgb& corner = q.palette[q.indices.back()];
    EXPECT_EQ(corner, (Rgb{255, 255, 255}));
}

}  // namespace
}  // namespace slatix
