#include "lib/gif/clip_to_gif.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "gif_test_support.h"

namespace slatix {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A one-pixel GIF worked out by hand. The palette holds the pixel's colour as
// entry 0 and black in the 255 unused entries. The LZW data are the codes 256
// (clear), 0 (the pixel) and 257 (end), 9 bits each, packed least significant
// bit first: 256 sets bit 8, 0 sets nothing in bits 9-17, 257 sets bits 18 and
// 26. That is 27 bits, so four bytes: 0x00 0x01 0x04 0x04, in a sub-block of 4.
Bytes OnePixelGif(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    Bytes file = {'G',  'I',  'F',  '8',  '7', 'a',  // signature and version
                  0x01, 0x00, 0x01, 0x00,            // logical screen 1 × 1
                  0xE7,                              // global table, resolution 6, 256 entries
                  0x00, 0x00};                       // background index, aspect ratio
    const Bytes entry0 = {r, g, b};
    file.insert(file.end(), entry0.begin(), entry0.end());
    file.insert(file.end(), 255 * 3, 0x00);
    const Bytes image = {0x2C,                    // image separator
                         0x00, 0x00, 0x00, 0x00,  // left, top
                         0x01, 0x00, 0x01, 0x00,  // width, height
                         0x00,                    // no local table, not interlaced
                         0x08,                    // LZW minimum code size
                         0x04, 0x00, 0x01, 0x04, 0x04,
                         0x00,   // block terminator
                         0x3B};  // trailer
    file.insert(file.end(), image.begin(), image.end());
    return file;
}

TEST(ClipToGif, OneBlackPixelByteForByte)
{
    const Bytes pixel = {0, 0, 0, 255};
    Bytes out;
    ASSERT_TRUE(EncodeBitmapGif(BitmapView::Packed(pixel, 1, 1, PixelFormat::Bgra32), out).Ok());
    EXPECT_EQ(out.size(), 799u);
    EXPECT_EQ(out, OnePixelGif(0, 0, 0));
}

TEST(ClipToGif, OnePixelInEveryLayoutByteForByte)
{
    struct Case
    {
        const char* name;
        Bytes bytes;
        BitmapView (*view)(const Bytes&);
    };
    const Case cases[] = {
        {"bgra", {30, 20, 10, 0}, [](const Bytes& b) { return BitmapView::Packed(b, 1, 1, PixelFormat::Bgra32); }},
        {"rgba", {10, 20, 30, 7}, [](const Bytes& b) { return BitmapView::Packed(b, 1, 1, PixelFormat::Rgba32); }},
        {"rgb", {10, 20, 30}, [](const Bytes& b) { return BitmapView::Packed(b, 1, 1, PixelFormat::Rgb24); }},
        // A 24-bit DIB row is padded to 4 bytes; the padding byte must not matter.
        {"dib24", {30, 20, 10, 0xEE}, [](const Bytes& b) { return BitmapView::Dib(b, 1, 1); }},
        {"dib32", {30, 20, 10, 0}, [](const Bytes& b) { return BitmapView::Dib(b, 1, 1, PixelFormat::Bgra32); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes out;
        ASSERT_TRUE(EncodeBitmapGif(c.view(c.bytes), out).Ok());
        EXPECT_EQ(out, OnePixelGif(10, 20, 30));
    }
}

TEST(ClipToGif, RefusesBitmapsThatDoNotFitTheirBuffer)
{
    const Bytes four(4 * 4 * 4, 0x80);
    struct Case
    {
        const char* name;
        BitmapView view;
        GifStatus status;
    };
    const Case cases[] = {
        {"no bytes", BitmapView::Packed({}, 4, 4, PixelFormat::Bgra32), GifStatus::NoBitmap},
        {"zero width", BitmapView::Packed(four, 0, 4, PixelFormat::Bgra32), GifStatus::NoBitmap},
        {"negative height", BitmapView::Packed(four, 4, -1, PixelFormat::Bgra32), GifStatus::NoBitmap},
        {"one row short", BitmapView::Packed(four, 4, 5, PixelFormat::Bgra32), GifStatus::BadBitmap},
        {"one byte short", BitmapView::Packed(std::span(four).first(four.size() - 1), 4, 4, PixelFormat::Bgra32),
         GifStatus::BadBitmap},
        {"rows overlap", BitmapView{four, 4, 4, 15, PixelFormat::Bgra32, RowOrder::TopDown}, GifStatus::BadBitmap},
        {"huge stride", BitmapView{four, 4, 4, ~std::size_t(0) / 2, PixelFormat::Bgra32, RowOrder::TopDown},
         GifStatus::BadBitmap},
        {"too wide for GIF", BitmapView{four, 65536, 1, 65536 * 4, PixelFormat::Bgra32, RowOrder::TopDown},
         GifStatus::BadBitmap},
    };
    test::ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes out = {1, 2, 3};
        EXPECT_EQ(EncodeBitmapGif(c.view, out).status, c.status);
        EXPECT_TRUE(out.empty());

        CClipToGif writer;
        EXPECT_EQ(writer.SaveBitmapGif(c.view, dir.File("bad.gif")), 0);
        EXPECT_EQ(writer.LastResult().status, c.status);
        EXPECT_FALSE(std::filesystem::exists(dir.File("bad.gif")));
    }
}

class ClipToGifFile : public ::testing::Test
{
protected:
    // 3 × 2 pixels, six colours.
    const Bytes m_pixels = {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0, 128, 128, 128, 0, 1, 2, 3, 0};
    BitmapView view() const { return BitmapView::Packed(m_pixels, 3, 2, PixelFormat::Bgra32); }
    Bytes expected() const
    {
        Bytes out;
        EXPECT_TRUE(EncodeBitmapGif(view(), out).Ok());
        return out;
    }
    test::ScratchDir m_dir;
};

TEST_F(ClipToGifFile, WritesTheEncodedBytesAndLeavesNoTemporaryFile)
{
    CClipToGif writer;
    const std::string path = m_dir.File("capture.gif");
    ASSERT_EQ(writer.SaveBitmapGif(view(), path), 1) << writer.LastResult().detail;
    EXPECT_EQ(test::ReadBytes(path), expected());

    // Replacing an existing picture (a page saved again) leaves only the new one.
    const Bytes black = {0, 0, 0, 255};
    ASSERT_EQ(writer.SaveBitmapGif(BitmapView::Packed(black, 1, 1, PixelFormat::Bgra32), path), 1);
    EXPECT_EQ(test::ReadBytes(path).size(), 799u);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(m_dir.Path())) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"capture.gif"});
}

TEST_F(ClipToGifFile, ReportsPathsThatCannotBeWritten)
{
    CClipToGif writer;
    EXPECT_EQ(writer.SaveBitmapGif(view(), ""), 0);
    EXPECT_EQ(writer.LastResult().status, GifStatus::NoPath);

    const std::string missing = m_dir.File("no-such-folder/capture.gif");
    EXPECT_EQ(writer.SaveBitmapGif(view(), missing), 0);
    EXPECT_EQ(writer.LastResult().status, GifStatus::WriteError);
    EXPECT_FALSE(writer.LastResult().detail.empty());
    EXPECT_FALSE(std::filesystem::exists(missing));

    // A folder in the way of the file: the rename fails and nothing is left behind.
    std::filesystem::create_directory(m_dir.File("taken.gif"));
    EXPECT_EQ(writer.SaveBitmapGif(view(), m_dir.File("taken.gif")), 0);
    EXPECT_EQ(writer.LastResult().status, GifStatus::WriteError);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir.Path()), {}), 1);

    // A failure is not remembered: the next good call succeeds.
    EXPECT_EQ(writer.SaveBitmapGif(view(), m_dir.File("ok.gif")), 1);
    EXPECT_TRUE(writer.LastResult().Ok());
}

}  // namespace
}  // namespace slatix
