/*
 * Checks that GIF encoding reads every pixel layout correctly: packed and padded rows, top-down
 * and bottom-up order, and four- and three-byte pixels in both channel orders. store lays out one
 * top-row-first list of colours in a layout from kLayouts; each test wraps those bytes in a
 * BitmapView, encodes them with EncodeBitmapGif and decodes the file with the test reader. With 35
 * distinct colours every pixel must come back exact; with a photo the result only has to stay
 * close.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "gif_test_decoder.h"
#include "gif_test_support.h"
#include "lib/gif/clip_to_gif.h"
#include "synthetic_images.h"

namespace slatix {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Colour
{
    std::uint8_t r, g, b;
};

// Stores `colours` (width × height, top row first) in the given layout. Row
// padding is filled with 0xAB so that reading it would bring in a colour that
// is not in the picture.
Bytes store(const std::vector<Colour>& colours, int width, int height, PixelFormat format, RowOrder order,
            std::size_t stride)
{
    // The buffer is stride × height bytes, so stride must be at least width × bytes per pixel;
    // every layout in kLayouts meets that for a width of 5.
    Bytes bytes(stride * std::size_t(height), 0xAB);
    const int bpp = BytesPerPixel(format);
    for (int y = 0; y < height; ++y) {
        // Bottom-up layouts keep picture row y in stored row height − 1 − y: with height 7 the top
        // row is stored last, in row 6.
        const std::size_t row = order == RowOrder::TopDown ? std::size_t(y) : std::size_t(height - 1 - y);
        for (int x = 0; x < width; ++x) {
            const Colour& c = colours[std::size_t(y) * std::size_t(width) + std::size_t(x)];
            std::uint8_t* p = bytes.data() + row * stride + std::size_t(x) * std::size_t(bpp);
            // BGR formats store blue first and RGB formats red first; green is in the middle
            // either way.
            const bool bgr = format == PixelFormat::Bgra32 || format == PixelFormat::Bgr24;
            p[0] = bgr ? c.b : c.r;
            p[1] = c.g;
            p[2] = bgr ? c.r : c.b;
            // Four-byte pixels get alpha 0x55, while the checks compare only R G B, so alpha must
            // not change a pixel's colour.
            if (bpp == 4) p[3] = 0x55;
        }
    }
    return bytes;
}

struct Layout
{
    const char* name;
    PixelFormat format;
    RowOrder order;
    // 20 and 15 are packed rows of five pixels, the larger strides add padding, and 16 is the
    // three-byte row rounded up to a multiple of four.
    std::size_t stride;  // for a 5-pixel row
};

const Layout kLayouts[] = {
    {"bgra packed", PixelFormat::Bgra32, RowOrder::TopDown, 20},
    {"bgra padded", PixelFormat::Bgra32, RowOrder::TopDown, 32},
    {"bgra bottom-up", PixelFormat::Bgra32, RowOrder::BottomUp, 20},
    {"rgba padded bottom-up", PixelFormat::Rgba32, RowOrder::BottomUp, 24},
    {"bgr dib (rows of 16 bytes)", PixelFormat::Bgr24, RowOrder::BottomUp, 16},
    {"rgb packed", PixelFormat::Rgb24, RowOrder::TopDown, 15},
    {"rgb padded", PixelFormat::Rgb24, RowOrder::TopDown, 17},
};

// Five is the width the device-independent bitmap pads to eight pixels; the GIF
// must still hold exactly five per row and nothing from the padding.
TEST(GifRowLayout, FivePixelWideBitmapKeepsEveryPixelInPlace)
{
    constexpr int kWidth = 5, kHeight = 7;
    std::vector<Colour> colours;
    colours.reserve(kWidth * kHeight);
    for (int i = 0; i < kWidth * kHeight; ++i) {
        // Red steps by 7 and i stays at most 34, so i × 7 stays below 256 and all 35 colours
        // differ.
        colours.push_back({std::uint8_t(i * 7), std::uint8_t(255 - i * 3), std::uint8_t((i * 37) % 256)});
    }
    for (const Layout& layout : kLayouts) {
        SCOPED_TRACE(layout.name);
        const Bytes bytes = store(colours, kWidth, kHeight, layout.format, layout.order, layout.stride);
        const BitmapView view{bytes, kWidth, kHeight, layout.stride, layout.format, layout.order};
        Bytes file;
        ASSERT_TRUE(EncodeBitmapGif(view, file).Ok());

        std::string error;
        const auto gif = test::DecodeGif(file, error);
        ASSERT_TRUE(gif) << error;
        EXPECT_EQ(gif->screenWidth, kWidth);
        EXPECT_EQ(gif->width, kWidth);
        EXPECT_EQ(gif->height, kHeight);
        std::set<int> used(gif->indices.begin(), gif->indices.end());
        EXPECT_EQ(used.size(), colours.size()) << "padding took a palette entry or colours merged";
        for (std::size_t i = 0; i < colours.size(); ++i) {
            // Palette entry k starts at byte 3k; pixel i is compared in the top-row-first order in
            // which colours was built, so any row flip or shift shows up.
            const std::size_t e = std::size_t(gif->indices[i]) * 3;
            ASSERT_EQ((std::vector<int>{gif->palette[e], gif->palette[e + 1], gif->palette[e + 2]}),
                      (std::vector<int>{colours[i].r, colours[i].g, colours[i].b}))
                << "pixel " << i % kWidth << "," << i / kWidth;
        }
    }
}

// The same with more than 256 colours, so the quantiser and the dithering walk
// the odd-width rows.
TEST(GifRowLayout, FivePixelWidePhotoStaysClose)
{
    constexpr int kWidth = 5, kHeight = 300;
    const test::BgraImage photo = test::MakePhotoLike(kWidth, kHeight, 99);
    const Bytes rgb = test::BgraToRgb(photo.bytes);
    std::vector<Colour> colours;
    // Regroups the packed R G B bytes into Colour triples so that store can lay the photo out in
    // every layout.
    for (std::size_t i = 0; i < rgb.size(); i += 3) colours.push_back({rgb[i], rgb[i + 1], rgb[i + 2]});

    for (const Layout& layout : kLayouts) {
        SCOPED_TRACE(layout.name);
        const Bytes bytes = store(colours, kWidth, kHeight, layout.format, layout.order, layout.stride);
        Bytes file;
        ASSERT_TRUE(
            EncodeBitmapGif(BitmapView{bytes, kWidth, kHeight, layout.stride, layout.format, layout.order}, file).Ok());
        std::string error;
        const auto gif = test::DecodeGif(file, error);
        ASSERT_TRUE(gif) << error;
        ASSERT_EQ(gif->width, kWidth);
        Bytes decoded;
        for (std::uint8_t index : gif->indices) {
            for (int c = 0; c < 3; ++c) decoded.push_back(gif->palette[std::size_t(index) * 3 + std::size_t(c)]);
        }
        EXPECT_LT(test::MeanColourError(rgb, decoded, kWidth, kHeight), 6.0);
        // The second measure averages over blocks of five, a full row width, where dithered error
        // largely evens out; its bound is therefore tighter.
        EXPECT_LT(test::MeanColourError(rgb, decoded, kWidth, kHeight, 5), 2.0);
    }
}

}  // namespace
}  // namespace slatix
