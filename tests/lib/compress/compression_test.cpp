/*
 * Checks that CompressBuffer produces a zlib stream and that DecompressBuffer restores it within a
 * caller-given output bound. The tests treat an empty result from DecompressBuffer as the only
 * failure signal. That covers a bound that is too small, a stream that is cut short or corrupt,
 * and a stream that inflates to nothing. The last test hands the same data to Python's zlib
 * through temporary files, to check that both sides can read each other's output and that the two
 * match at level 6.
 */
#include "lib/compress/compression.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/support/hex.h"

namespace slatix::wire {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Text-like data that compresses, long enough to cross several 102400-byte chunks.
Bytes compressible(std::size_t n)
{
    Bytes out;
    // This string is 30 bytes, so each pass adds 31 bytes: the words plus one noise byte.
    const std::string words = "whiteboard stroke page entity ";
    // The noise bytes are taken in turn, i % size, from a table of n/16 + 1 entries, so the
    // repeated phrase never lines up exactly.
    auto noise = test::Pattern(n / 16 + 1);
    for (std::size_t i = 0; out.size() < n; ++i) {
        out.insert(out.end(), words.begin(), words.end());
        out.push_back(noise[i % noise.size()]);
    }
    // Trims the overshoot of the last pass; for n = 1 the first pass gives 31 bytes, which are cut
    // to 1.
    out.resize(n);
    return out;
}

TEST(Compression, RoundTripsAcrossChunkBoundaries)
{
    // The sizes are one byte below, exactly at and one byte above a chunk, plus 5 chunks and 17
    // bytes, which spans six chunks.
    for (std::size_t n : {std::size_t(1), kCompressionChunk - 1, kCompressionChunk, kCompressionChunk + 1,
                          std::size_t(5 * kCompressionChunk + 17)}) {
        // Each size is run twice, once as text-like data and once as test::Pattern output.
        for (const Bytes& input : {compressible(n), test::Pattern(n)}) {
            const auto packed = CompressBuffer(input);
            ASSERT_FALSE(packed.empty());
            EXPECT_EQ(packed[0], 0x78) << "zlib wrapper";
            EXPECT_EQ(DecompressBuffer(packed, n), input) << n;
        }
    }
}

TEST(Compression, OutputBoundIsExact)
{
    const auto input = compressible(300000);
    const auto packed = CompressBuffer(input);
    EXPECT_EQ(DecompressBuffer(packed, input.size()).size(), input.size());
    // The bound is inclusive: a bound equal to the true size is accepted, and one byte less makes
    // the whole call fail instead of returning a truncated result.
    EXPECT_TRUE(DecompressBuffer(packed, input.size() - 1).empty());
}

TEST(Compression, ASmallBombCannotClaimMoreThanTheBound)
{
    // 64 << 20 is 67108864 zero bytes.
    const Bytes zeros(64 << 20, 0);
    const auto bomb = CompressBuffer(zeros);
    // Under 100000 bytes for 64 MiB is a ratio above 600 to 1.
    ASSERT_LT(bomb.size(), std::size_t(100000));
    // The 1 MiB bound sits far below the 64 MiB the stream would yield, so decompression must stop
    // and report failure.
    EXPECT_TRUE(DecompressBuffer(bomb, 1 << 20).empty());
}

TEST(Compression, TruncatedOrCorruptStreamsFail)
{
    const auto input = compressible(50000);
    const auto packed = CompressBuffer(input);
    // Lengths 0 to 2 end at or before the end of the two-byte zlib header; the others end inside
    // the compressed data or just before the trailer's last byte.
    for (std::size_t n : {std::size_t(0), std::size_t(1), std::size_t(2), packed.size() / 2, packed.size() - 1})
        EXPECT_TRUE(DecompressBuffer(std::span(packed).first(n), 1 << 20).empty()) << n;
    auto corrupt = packed;
    corrupt[packed.size() - 2] ^= 0x55;  // inside the Adler-32 trailer
    EXPECT_TRUE(DecompressBuffer(corrupt, 1 << 20).empty());
    // Raw test::Pattern bytes are not a zlib stream at all.
    EXPECT_TRUE(DecompressBuffer(test::Pattern(1000), 1 << 20).empty());
}

TEST(Compression, EmptyInflatedResultCountsAsFailure)
{
    // Even empty input yields a non-empty stream, made of header, final block and checksum.
    const auto packed = CompressBuffer({});
    ASSERT_FALSE(packed.empty());
    // A valid stream that inflates to zero bytes cannot be told apart from a failure, because an
    // empty result means failure.
    EXPECT_TRUE(DecompressBuffer(packed, 100).empty());
}

// Python's zlib is an independent build of the same stream format: at level 6
// its output must match ours byte for byte, and it must read ours.
TEST(Compression, AgreesWithPythonZlib)
{
    // The test is skipped when python3 is missing or has no zlib module.
    if (std::system("python3 -c 'import zlib' >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 not available";
    // The process id in the folder name keeps test runs that happen at the same time apart.
    const auto dir = std::filesystem::temp_directory_path() / ("slatix-zlib-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto input = compressible(250000);
    {
        std::ofstream(dir / "in", std::ios::binary).write(reinterpret_cast<const char*>(input.data()), input.size());
        const auto ours = CompressBuffer(input);
        std::ofstream(dir / "ours", std::ios::binary).write(reinterpret_cast<const char*>(ours.data()), ours.size());
    }
    const std::string script =
        "import zlib,sys; d=sys.argv[1]; i=open(d+'/in','rb').read(); o=open(d+'/ours','rb').read(); "
        "assert zlib.decompress(o)==i; open(d+'/theirs','wb').write(zlib.compress(i,6))";
    // The script fails, and so gives a non-zero status, if our stream does not decompress to the
    // input. After that check it writes its own level-6 output to 'theirs'.
    ASSERT_EQ(std::system(("python3 -c \"" + script + "\" " + dir.string()).c_str()), 0);
    std::ifstream theirsFile(dir / "theirs", std::ios::binary);
    const Bytes theirs((std::istreambuf_iterator<char>(theirsFile)), std::istreambuf_iterator<char>());
    EXPECT_EQ(CompressBuffer(input), theirs);
    EXPECT_EQ(DecompressBuffer(theirs, input.size()), input);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace slatix::wire
