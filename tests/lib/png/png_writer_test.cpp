/*
 * Tests the PNG writer by writing pictures in many stored layouts and reading them back with
 * Pillow, and with Python's zlib for the compressed stream. makePicture stores generated pixels
 * with a chosen format, padding and row order, and records the packed RGB and RGBA that a reader
 * must return. pillowDecode runs a script that prints mode and size and dumps the raw pixels. The
 * tests cover layouts, channel choices, row filters, both deflate strategies and rows compressed
 * in parts and joined. They also check the inputs WritePngFile must refuse while leaving an
 * existing file untouched.
 */
#include "lib/png/png_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "gif_test_support.h"

namespace slatix {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Pixels in a stored layout and what a reader must give back for them.
struct Picture
{
    std::string name;
    Bytes stored;
    BitmapView view;
    Bytes expectRgb;   // packed R G B
    Bytes expectRgba;  // packed R G B A
};

// Noise decides nothing here but makes deflate's output large (several IDAT
// chunks for the big picture) and the filters' arithmetic wrap around.
Picture makePicture(std::string name, int width, int height, PixelFormat format, std::size_t padding, RowOrder order,
                    unsigned seed)
{
    Picture p;
    p.name = std::move(name);
    const int in = BytesPerPixel(format);
    // Stride is the packed row plus padding: 7 three-byte pixels with padding 3 give 24 bytes per
    // row. Padding bytes keep 0xCD and are never part of the expected vectors.
    const std::size_t stride = std::size_t(width) * std::size_t(in) + padding;
    p.stored.assign(stride * std::size_t(height), 0xCD);
    std::mt19937 rng(seed);
    for (int y = 0; y < height; ++y) {
        // Bottom-up pictures store picture row y at height − 1 − y, while the expected vectors are
        // always built top row first.
        const std::size_t stored = order == RowOrder::TopDown ? std::size_t(y) : std::size_t(height - 1 - y);
        std::uint8_t* row = p.stored.data() + stored * stride;
        for (int x = 0; x < width; ++x) {
            // Runs of one colour as on a board, broken by noise.
            const bool noisy = (x / 7 + y / 5) % 3 == 0;
            // x × 3 and y × 5 wrap past 255 through the uint8 cast, so wide pictures repeat their
            // ramps.
            const std::uint8_t r = noisy ? std::uint8_t(rng()) : std::uint8_t(x * 3);
            const std::uint8_t g = noisy ? std::uint8_t(rng()) : std::uint8_t(y * 5);
            const std::uint8_t b = noisy ? std::uint8_t(rng()) : 200;
            // Four-byte formats get random alpha; three-byte ones are recorded as fully opaque in
            // expectRgba.
            const std::uint8_t a = in == 4 ? std::uint8_t(rng()) : 0xFF;
            std::uint8_t* px = row + std::size_t(x) * std::size_t(in);
            const bool bgr = format == PixelFormat::Bgra32 || format == PixelFormat::Bgr24;
            px[0] = bgr ? b : r;
            px[1] = g;
            px[2] = bgr ? r : b;
            if (in == 4) px[3] = a;
            p.expectRgb.insert(p.expectRgb.end(), {r, g, b});
            p.expectRgba.insert(p.expectRgba.end(), {r, g, b, a});
        }
    }
    p.view = BitmapView{p.stored, width, height, stride, format, order};
    return p;
}

// Pillow's reading of a PNG: "mode width height" and the raw pixels.
struct Decoded
{
    std::string header;
    Bytes pixels;
};

// Returns the printed header and the raw pixels. If the script fails, the header carries its
// output behind a "pillow failed:" prefix and the pixels are empty, so both of the caller's checks
// fail with the reason visible.
Decoded pillowDecode(const test::ScratchDir& dir, const std::string& pngPath)
{
    const std::string rawPath = dir.File("pixels.raw");
    const auto run = test::RunCommand(
        "/usr/bin/python3 -c 'import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\nim.load()\n"
        "print(im.mode, im.size[0], im.size[1])\nopen(sys.argv[2], \"wb\").write(im.tobytes())' " +
        test::ShellQuote(pngPath) + " " + test::ShellQuote(rawPath));
    if (run.exitCode != 0) return {"pillow failed: " + run.output, {}};
    return {run.output, test::ReadBytes(rawPath)};
}

TEST(PngWriter, PillowReadsBackExactlyThePixelsOfEveryLayoutFilterAndChannelChoice)
{
    if (!test::HavePillow()) GTEST_SKIP() << "/usr/bin/python3 with Pillow is not installed";
    test::ScratchDir dir;
    std::vector<Picture> pictures;
    pictures.push_back(makePicture("one pixel", 1, 1, PixelFormat::Bgra32, 0, RowOrder::TopDown, 1));
    pictures.push_back(makePicture("one row", 9, 1, PixelFormat::Rgba32, 0, RowOrder::TopDown, 2));
    pictures.push_back(makePicture("one column", 1, 11, PixelFormat::Rgb24, 0, RowOrder::TopDown, 3));
    pictures.push_back(makePicture("odd, padded, bottom-up", 7, 5, PixelFormat::Bgr24, 3, RowOrder::BottomUp, 4));
    pictures.push_back(makePicture("odd 32-bit with a stride", 13, 9, PixelFormat::Bgra32, 8, RowOrder::TopDown, 5));
    pictures.push_back(makePicture("large", 1301, 997, PixelFormat::Bgra32, 0, RowOrder::TopDown, 6));
    for (const Picture& p : pictures) {
        for (const PngChannels channels : {PngChannels::Rgb, PngChannels::Rgba}) {
            for (const PngRowFilter filter : {PngRowFilter::None, PngRowFilter::Sub, PngRowFilter::Up}) {
                // The large picture once per channel choice: its point is size, not filters.
                if (p.name == "large" && filter != PngRowFilter::Up) continue;
                const bool rgba = channels == PngChannels::Rgba;
                // Both deflate strategies, taking turns, so each meets every layout.
                const bool runsOnly = (int(filter) + int(rgba)) % 2 == 0;
                SCOPED_TRACE(p.name + (rgba ? ", RGBA" : ", RGB") + ", filter " + std::to_string(int(filter)) +
                             (runsOnly ? ", runs only" : ", full search"));
                const std::string path = dir.File("picture.png");
                // An empty string is success; any other return is an error message.
                ASSERT_EQ(WritePngFile(path, p.view, {channels, filter, 1, runsOnly}), "");
                const Decoded seen = pillowDecode(dir, path);
                EXPECT_EQ(seen.header, std::string(rgba ? "RGBA " : "RGB ") + std::to_string(p.view.width) + " " +
                                           std::to_string(p.view.height) + "\n");
                EXPECT_TRUE(seen.pixels == (rgba ? p.expectRgba : p.expectRgb)) << "other pixels decoded";
            }
        }
    }
}

// Rows deflated in parts at once and joined: one valid zlib stream (Python's zlib
// checks the joined checksum, Pillow the pixels), whether the parts are fewer or
// more than the rows.
TEST(PngWriter, RowsDeflatedInPartsJoinIntoOneStream)
{
    if (!test::HavePillow()) GTEST_SKIP() << "/usr/bin/python3 with Pillow is not installed";
    test::ScratchDir dir;
    const Picture large = makePicture("large", 1301, 997, PixelFormat::Bgra32, 0, RowOrder::TopDown, 7);
    const Picture column = makePicture("one column", 1, 11, PixelFormat::Rgb24, 0, RowOrder::TopDown, 8);
    const Picture row = makePicture("one row", 9, 1, PixelFormat::Rgba32, 0, RowOrder::TopDown, 9);
    struct Case
    {
        const Picture* picture;
        int parts;
        PngChannels channels;
        PngRowFilter filter;
    };
    const Case cases[] = {
        {&large, 2, PngChannels::Rgb, PngRowFilter::Up},  {&large, 5, PngChannels::Rgba, PngRowFilter::Sub},
        {&column, 3, PngChannels::Rgb, PngRowFilter::Up}, {&column, 40, PngChannels::Rgba, PngRowFilter::Up},
        {&row, 4, PngChannels::Rgb, PngRowFilter::None},
    };
    for (const Case& c : cases) {
        const Picture& p = *c.picture;
        const bool rgba = c.channels == PngChannels::Rgba;
        SCOPED_TRACE(p.name + ", " + std::to_string(c.parts) + " parts");
        // parts is set after construction; 40 parts for the 11-row column means more parts than
        // rows.
        PngOptions options{c.channels, c.filter, 1, true};
        options.parts = c.parts;
        const std::string path = dir.File("parts.png");
        ASSERT_EQ(WritePngFile(path, p.view, options), "");
        // Skips the 8-byte signature and walks the chunks, each taking 12 bytes plus its data for
        // length, type and CRC. It joins the data of every IDAT chunk and inflates it in one call,
        // which checks the zlib framing and checksum of the joined stream.
        const auto inflate = test::RunCommand(
            "/usr/bin/python3 -c 'import sys, struct, zlib\nb = open(sys.argv[1], \"rb\").read()\ni, idat = 8, b\"\"\n"
            "while i < len(b):\n    n, = struct.unpack(\">I\", b[i:i + 4])\n"
            "    if b[i + 4:i + 8] == b\"IDAT\": idat += b[i + 8:i + 8 + n]\n    i += 12 + n\n"
            "print(len(zlib.decompress(idat)))' " +
            test::ShellQuote(path));
        // Each row inflates to one filter-type byte plus width × channels bytes: for the large RGB
        // case, 997 × (1301 × 3 + 1) = 3 892 288.
        const std::size_t filtered = std::size_t(p.view.height) * (std::size_t(p.view.width) * (rgba ? 4 : 3) + 1);
        EXPECT_EQ(inflate.output, std::to_string(filtered) + "\n");
        const Decoded seen = pillowDecode(dir, path);
        EXPECT_TRUE(seen.pixels == (rgba ? p.expectRgba : p.expectRgb)) << "other pixels decoded";
    }
}

TEST(PngWriter, RefusesWhatItCannotEncodeAndLeavesTheFileAsItWas)
{
    test::ScratchDir dir;
    const Picture p = makePicture("small", 4, 4, PixelFormat::Bgra32, 0, RowOrder::TopDown, 7);
    const std::string path = dir.File("kept.png");
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("earlier", f);
        std::fclose(f);
    }
    // Drops the last byte, so the buffer is one short of stride × height.
    BitmapView shortBuffer = p.view;
    shortBuffer.bytes = shortBuffer.bytes.first(shortBuffer.bytes.size() - 1);
    BitmapView noPixels = p.view;
    noPixels.width = 0;
    EXPECT_NE(WritePngFile(path, shortBuffer), "");
    EXPECT_NE(WritePngFile(path, noPixels), "");
    // A valid picture with 10 in the third option field, which must be refused as well.
    EXPECT_NE(WritePngFile(path, p.view, {PngChannels::Rgb, PngRowFilter::Sub, 10, true}), "");
    // The folder does not exist, so the file cannot be opened.
    EXPECT_NE(WritePngFile(dir.File("no-such-folder/out.png"), p.view), "");
    // None of the four refusals may create, truncate or replace the file: it must still hold the
    // seven bytes written above.
    EXPECT_EQ(test::ReadBytes(path), (Bytes{'e', 'a', 'r', 'l', 'i', 'e', 'r'}));
    // Without a file, EncodePng reports the short buffer by returning no bytes.
    EXPECT_TRUE(EncodePng(shortBuffer).bytes.empty());
}

}  // namespace
}  // namespace slatix
