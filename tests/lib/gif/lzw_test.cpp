#include <gtest/gtest.h>

#include <vector>

#include "gif_test_decoder.h"
#include "gif_test_support.h"
#include "lib/gif/gif_encoder.h"
#include "lib/gif/lzw_encoder.h"
#include "synthetic_images.h"

namespace slatix {
namespace {

using Bytes = std::vector<std::uint8_t>;

IndexedImage indexed(int width, int height, Bytes indices)
{
    IndexedImage image;
    image.width = width;
    image.height = height;
    for (int i = 0; i < 256; ++i) image.palette[std::size_t(i)] = Rgb{std::uint8_t(i), std::uint8_t(255 - i), 0};
    image.indices = std::move(indices);
    return image;
}

Bytes noise(std::size_t n, int symbols, std::uint32_t seed)
{
    test::TestRandom rnd(seed);
    Bytes out(n);
    for (auto& b : out) b = std::uint8_t(rnd.Next() % std::uint32_t(symbols));
    return out;
}

// Decodes with the independent reader and checks what the format and the
// writer promise: exact pixels, 254-byte sub-blocks with only the last one
// shorter, a clear code first and the end code last.
void expectRoundTrip(const IndexedImage& image, int minClears)
{
    const Bytes file = EncodeGif87a(image);
    ASSERT_FALSE(file.empty());
    std::string error;
    const auto gif = test::DecodeGif(file, error);
    ASSERT_TRUE(gif) << error;
    ASSERT_EQ(gif->indices.size(), image.indices.size());
    EXPECT_TRUE(gif->indices == image.indices) << "decoded pixels differ";
    EXPECT_GE(gif->clearCodes, minClears);
    ASSERT_FALSE(gif->codes.empty());
    EXPECT_EQ(gif->codes.front(), 256);
    EXPECT_EQ(gif->codes.back(), 257);
    ASSERT_FALSE(gif->subBlockSizes.empty());
    for (std::size_t i = 0; i + 1 < gif->subBlockSizes.size(); ++i) ASSERT_EQ(gif->subBlockSizes[i], 254) << i;
    EXPECT_GE(gif->subBlockSizes.back(), 1);
    EXPECT_LE(gif->subBlockSizes.back(), 254);
}

TEST(GifLzw, StreamsOfEveryKindDecodeExactly)
{
    struct Case
    {
        const char* name;
        int width, height;
        Bytes indices;
        int minClears;  // the first clear code plus those the full table forces
    };
    Bytes ramp(640 * 480);
    for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = std::uint8_t((i % 640) * 256 / 640);
    Bytes walk(800 * 600);
    test::TestRandom rnd(5);
    int v = 128;
    for (auto& b : walk) {
        v = std::clamp(v + rnd.Range(-3, 3), 0, 255);
        b = std::uint8_t(v);
    }
    const Case cases[] = {
        // Nearly every pixel pair is new: the table fills after about 3 800 codes.
        {"noise of 256 symbols", 300, 200, noise(60000, 256, 1), 10},
        // Long strings: fewer, longer codes before the table fills.
        {"noise of 2 symbols", 1000, 400, noise(400000, 2, 2), 5},
        {"noise of 17 symbols", 777, 333, noise(777 * 333, 17, 3), 5},
        {"one long run", 4000, 50, Bytes(200000, 9), 1},
        {"ramp", 640, 480, ramp, 1},
        {"random walk", 800, 600, walk, 5},
        {"highest index only", 3, 3, Bytes(9, 255), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectRoundTrip(indexed(c.width, c.height, c.indices), c.minClears);
    }
}

// Every stream length around the width changes (511/512 and 1023/1024 codes)
// and around the first table reset, so the end code and the last partial byte
// land on every bit offset next to a code-width switch.
TEST(GifLzw, EveryLengthAroundCodeWidthChangesAndTheFirstClear)
{
    const Bytes source = noise(4400, 256, 42);
    std::vector<std::size_t> lengths;
    for (std::size_t n = 1; n <= 1100; ++n) lengths.push_back(n);
    for (std::size_t n = 3700; n <= 4400; ++n) lengths.push_back(n);
    for (std::size_t n : lengths) {
        const Bytes part(source.begin(), source.begin() + std::ptrdiff_t(n));
        const Bytes file = EncodeGif87a(indexed(int(n), 1, part));
        std::string error;
        const auto gif = test::DecodeGif(file, error);
        ASSERT_TRUE(gif) << "length " << n << ": " << error;
        ASSERT_TRUE(gif->indices == part) << "length " << n;
    }
    // The lengths above really do reach a mid-stream clear.
    std::string error;
    const auto longest = test::DecodeGif(EncodeGif87a(indexed(4400, 1, source)), error);
    ASSERT_TRUE(longest) << error;
    EXPECT_GE(longest->clearCodes, 2);
}

// An outside decoder reads the same indices back, clear codes and all.
TEST(GifLzw, PillowReadsTheSameIndices)
{
    if (!test::HavePillow()) GTEST_SKIP() << "/usr/bin/python3 with Pillow is not installed";
    test::ScratchDir dir;
    struct Case
    {
        const char* name;
        int width, height;
        Bytes indices;
    };
    const Case cases[] = {
        {"noise", 500, 300, noise(150000, 256, 7)},
        {"two symbols", 1200, 500, noise(600000, 2, 8)},
        {"odd size", 333, 77, noise(333 * 77, 40, 9)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const IndexedImage image = indexed(c.width, c.height, c.indices);
        const Bytes file = EncodeGif87a(image);
        std::string error;
        const auto mine = test::DecodeGif(file, error);
        ASSERT_TRUE(mine) << error;
        EXPECT_GE(mine->clearCodes, 2);

        const std::string gifPath = dir.File("lzw.gif"), rawPath = dir.File("lzw.raw");
        {
            FILE* f = std::fopen(gifPath.c_str(), "wb");
            ASSERT_NE(f, nullptr);
            ASSERT_EQ(std::fwrite(file.data(), 1, file.size(), f), file.size());
            std::fclose(f);
        }
        const auto run = test::RunCommand(
            "/usr/bin/python3 -c 'import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
            "print(im.mode, im.size[0], im.size[1])\nopen(sys.argv[2], \"wb\").write(im.tobytes())' " +
            test::ShellQuote(gifPath) + " " + test::ShellQuote(rawPath));
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.output, "P " + std::to_string(c.width) + " " + std::to_string(c.height) + "\n");
        EXPECT_TRUE(test::ReadBytes(rawPath) == c.indices) << "Pillow decoded other indices";
    }
}

}  // namespace
}  // namespace slatix
