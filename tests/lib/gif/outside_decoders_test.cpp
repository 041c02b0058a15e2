/*
 * Writes one photo-like 1920 × 1080 BGRA picture to a GIF once for the whole suite. The test
 * reader, Pillow and ImageMagick each decode that file to packed RGB. Every result goes through
 * expectClose, which bounds its colour error against the original and requires it to equal the
 * test reader's palette lookup byte for byte. The picture, scratch folder and write result are
 * static members set up before the first test and released after the last, so each test first
 * checks that the write succeeded.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "gif_test_decoder.h"
#include "gif_test_support.h"
#include "lib/gif/clip_to_gif.h"
#include "synthetic_images.h"

namespace slatix {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A 1920 × 1080 photo-like picture written to a file and read back by Pillow,
// by ImageMagick and by the tests' own reader: all three must see the same
// pixels, and those must be close to the original.
class OutsideDecoders : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_photo = std::make_unique<test::BgraImage>(test::MakePhotoLike(1920, 1080));
        s_dir = std::make_unique<test::ScratchDir>();
        CClipToGif writer;
        // Only a return value of 1 counts as written; anything else leaves s_written false, so
        // every test stops at its first assertion.
        s_written = writer.SaveBitmapGif(BitmapView::Packed(s_photo->bytes, 1920, 1080, PixelFormat::Bgra32),
                                         s_dir->File("photo.gif")) == 1;
    }
    static void TearDownTestSuite()
    {
        s_dir.reset();
        s_photo.reset();
    }

    // Decodes the written file afresh on each call and expands each index through the palette into
    // packed R G B, the layout the outside decoders also produce. On a decoding failure it records
    // a non-fatal failure and returns an empty buffer, which then fails the size check in
    // expectClose.
    static Bytes ownDecode()
    {
        std::string error;
        const auto gif = test::DecodeGif(test::ReadBytes(s_dir->File("photo.gif")), error);
        EXPECT_TRUE(gif) << error;
        Bytes rgb;
        if (!gif) return rgb;
        for (std::uint8_t index : gif->indices) {
            for (int c = 0; c < 3; ++c) rgb.push_back(gif->palette[std::size_t(index) * 3 + std::size_t(c)]);
        }
        return rgb;
    }

    // The error is measured twice: per pixel, and averaged over 4 × 4 blocks. The final comparison
    // makes the outside decoders match the test reader exactly, not just approximately.
    static void expectClose(const Bytes& decoded, const char* who)
    {
        const Bytes original = test::BgraToRgb(s_photo->bytes);
        ASSERT_EQ(decoded.size(), original.size()) << who;
        const double perPixel = test::MeanColourError(original, decoded, 1920, 1080);
        const double local = test::MeanColourError(original, decoded, 1920, 1080, 4);
        std::printf("[ %s ] mean colour error per pixel %.2f, over 4x4 blocks %.2f\n", who, perPixel, local);
        // Dithering spreads each pixel's error over its neighbours: large per
        // pixel, small once averaged over a few pixels.
        EXPECT_LT(perPixel, 6.0) << who;
        EXPECT_LT(local, 1.5) << who;
        EXPECT_TRUE(decoded == ownDecode()) << who << " decodes other pixels than the test reader";
    }

    static std::unique_ptr<test::BgraImage> s_photo;
    static std::unique_ptr<test::ScratchDir> s_dir;
    static bool s_written;
};

std::unique_ptr<test::BgraImage> OutsideDecoders::s_photo;
std::unique_ptr<test::ScratchDir> OutsideDecoders::s_dir;
bool OutsideDecoders::s_written = false;

TEST_F(OutsideDecoders, OwnReaderSeesAGif87aCloseToTheOriginal)
{
    ASSERT_TRUE(s_written);
    std::string error;
    const auto gif = test::DecodeGif(test::ReadBytes(s_dir->File("photo.gif")), error);
    ASSERT_TRUE(gif) << error;
    EXPECT_EQ(gif->signature, "GIF87a");
    EXPECT_EQ(gif->palette.size(), 768u);
    // At least two clear codes means the file contains a table reset after the opening one.
    EXPECT_GE(gif->clearCodes, 2);
    expectClose(ownDecode(), "test reader");
}

TEST_F(OutsideDecoders, PillowReadsIt)
{
    ASSERT_TRUE(s_written);
    if (!test::HavePillow()) GTEST_SKIP() << "/usr/bin/python3 with Pillow is not installed";
    const std::string ppm = s_dir->File("pillow.ppm");
    const auto run = test::RunCommand(
        "/usr/bin/python3 -c 'import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
        "print(im.format, im.info.get(\"version\").decode(), im.mode, im.size[0], im.size[1])\n"
        "im.convert(\"RGB\").save(sys.argv[2])' " +
        test::ShellQuote(s_dir->File("photo.gif")) + " " + test::ShellQuote(ppm));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // Pillow must report the GIF87a version, palette mode P and the full size before
    // convert("RGB") writes the PPM that ReadPpm loads.
    EXPECT_EQ(run.output, "GIF GIF87a P 1920 1080\n");
    const auto picture = test::ReadPpm(ppm);
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->width, 1920);
    ASSERT_EQ(picture->height, 1080);
    expectClose(picture->rgb, "Pillow");
}

TEST_F(OutsideDecoders, ImageMagickReadsIt)
{
    ASSERT_TRUE(s_written);
    if (!test::HaveProgram("convert") || !test::HaveProgram("identify")) {
        GTEST_SKIP() << "ImageMagick (convert, identify) is not installed";
    }
    const std::string gif = test::ShellQuote(s_dir->File("photo.gif"));
    // 2>&1 folds error text into the output so it shows in the failure message; %[colors] reports
    // how many distinct colours the picture uses.
    const auto identify = test::RunCommand("identify -format '%m %w %h %[colors]\\n' " + gif + " 2>&1");
    ASSERT_EQ(identify.exitCode, 0) << identify.output;
    int width = 0, height = 0, colours = 0;
    char format[16] = {};
    ASSERT_EQ(std::sscanf(identify.output.c_str(), "%15s %d %d %d", format, &width, &height, &colours), 4)
        << identify.output;
    EXPECT_STREQ(format, "GIF");
    EXPECT_EQ(width, 1920);
    EXPECT_EQ(height, 1080);
    // More than 200 distinct colours shows the palette is mostly in use for this photo-like
    // picture.
    EXPECT_GT(colours, 200) << "a photo should use most of the palette";
    EXPECT_LE(colours, 256);

    const std::string ppm = s_dir->File("magick.ppm");
    // -depth 8 gives one byte per channel, the same packed R G B layout as the other decoders, and
    // the ppm: prefix fixes the output format whatever the file name.
    const auto convert = test::RunCommand("convert " + gif + " -depth 8 " + test::ShellQuote("ppm:" + ppm) + " 2>&1");
    ASSERT_EQ(convert.exitCode, 0) << convert.output;
    const auto picture = test::ReadPpm(ppm);
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->width, 1920);
    ASSERT_EQ(picture->height, 1080);
    expectClose(picture->rgb, "ImageMagick");
}

}  // namespace
}  // namespace slatix
