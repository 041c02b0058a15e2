#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <random>

#include "Lensix/writer/video_encoder.h"

namespace slatix::lensix {
namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 40;  // two whole bands of rows and a shorter one

BitmapInfoHeader Layout(bool bottomUp)
{
    BitmapInfoHeader h;
    h.biWidth = kWidth;
    h.biHeight = bottomUp ? kHeight : -kHeight;
    h.biBitCount = 32;
    h.biPlanes = 1;
    h.biSizeImage = kWidth * kHeight * 4;
    return h;
}

std::vector<std::uint8_t> Noise(unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<std::uint8_t> px(std::size_t(kWidth * kHeight * 4));
    for (auto& b : px) b = std::uint8_t(random());
    return px;
}

// The picture rows [top, bottom) of `into` replaced by those of `from`.
std::vector<std::uint8_t> WithRows(std::vector<std::uint8_t> into, const std::vector<std::uint8_t>& from, int top,
                                   int bottom, bool bottomUp)
{
    for (int row = top; row < bottom; ++row) {
        const std::size_t at = std::size_t(bottomUp ? kHeight - 1 - row : row) * kWidth * 4;
        std::memcpy(into.data() + at, from.data() + at, kWidth * 4);
    }
    return into;
}

std::vector<std::uint8_t> Planes(const AVFrame* f)
{
    std::vector<std::uint8_t> out;
    for (int plane = 0; plane < 3; ++plane) {
        const int w = plane ? f->width / 2 : f->width, h = plane ? f->height / 2 : f->height;
        for (int y = 0; y < h; ++y) {
            const std::uint8_t* row = f->data[plane] + std::ptrdiff_t(y) * f->linesize[plane];
            out.insert(out.end(), row, row + w);
        }
    }
    return out;
}

std::vector<std::uint8_t> FullConversion(const std::vector<std::uint8_t>& px, bool bottomUp)
{
    FrameConverter fresh(kWidth, kHeight);
    ff::Frame f = fresh.Convert(px.data(), px.size(), Layout(bottomUp));
    return f ? Planes(f.get()) : std::vector<std::uint8_t>{};
}

// Converting only the bands that changed gives what converting the whole
// frame gives, frames already handed out never change, and a hint that does
// not follow the last converted frame is not trusted.
TEST(FrameConverterTest, ChangedBandsMatchAFullConversionAndHandedOutFramesStayAsTheyWere)
{
    for (const bool bottomUp : {true, false}) {
        SCOPED_TRACE(bottomUp ? "bottom-up" : "top-down");
        const auto a = Noise(1);
        const auto b = WithRows(a, Noise(2), 14, 35, bottomUp);  // across all three bands
        const auto c = WithRows(b, Noise(3), 38, 40, bottomUp);  // the short last band only

        FrameConverter converter(kWidth, kHeight);
        ff::Frame fa = converter.Convert(a.data(), a.size(), Layout(bottomUp), ChangedRows{1, 0, kHeight});
        ASSERT_TRUE(fa);
        ff::Frame fb = converter.Convert(b.data(), b.size(), Layout(bottomUp), ChangedRows{2, 14, 35});
        ASSERT_TRUE(fb);
        EXPECT_EQ(Planes(fb.get()), FullConversion(b, bottomUp));
        EXPECT_EQ(Planes(fa.get()), FullConversion(a, bottomUp)) << "the earlier frame was not written to";

        ff::Frame still = converter.Convert(b.data(), b.size(), Layout(bottomUp), ChangedRows{3, 0, 0});
        ASSERT_TRUE(still);
        EXPECT_EQ(still->data[0], fb->data[0]) << "an unchanged frame shares the last one";

        // The last frame is still in use, the one before it no longer: that one
        // is brought up to date with every row changed since it was made.
        fa.reset();
        ff::Frame fc = converter.Convert(c.data(), c.size(), Layout(bottomUp), ChangedRows{4, 38, 40});
        ASSERT_TRUE(fc);
        EXPECT_EQ(Planes(fc.get()), FullConversion(c, bottomUp));
        EXPECT_EQ(Planes(fb.get()), FullConversion(b, bottomUp)) << "the frame in use was not written to";

        fb.reset();
        still.reset();
        fc.reset();  // nothing holds the last frame now: it is updated where it is
        const auto d = WithRows(c, Noise(4), 0, 3, bottomUp);
        ff::Frame fd = converter.Convert(d.data(), d.size(), Layout(bottomUp), ChangedRows{5, 0, 3});
        ASSERT_TRUE(fd);
        EXPECT_EQ(Planes(fd.get()), FullConversion(d, bottomUp));
        const auto e = Noise(5);  // changed everywhere, while fd is still held
        ff::Frame fe = converter.Convert(e.data(), e.size(), Layout(bottomUp), ChangedRows{6, 0, kHeight});
        ASSERT_TRUE(fe);
        EXPECT_EQ(Planes(fe.get()), FullConversion(e, bottomUp));
        EXPECT_EQ(Planes(fd.get()), FullConversion(d, bottomUp));

        // Frame 7 was never seen: "nothing changed since 7" says nothing about frame 6.
        ff::Frame gap = converter.Convert(a.data(), a.size(), Layout(bottomUp), ChangedRows{8, 0, 0});
        ASSERT_TRUE(gap);
        EXPECT_EQ(Planes(gap.get()), FullConversion(a, bottomUp));
        // Without a hint everything is converted, and the chain starts again after it.
        ff::Frame plain = converter.Convert(b.data(), b.size(), Layout(bottomUp));
        ASSERT_TRUE(plain);
        EXPECT_EQ(Planes(plain.get()), FullConversion(b, bottomUp));
        ff::Frame after = converter.Convert(a.data(), a.size(), Layout(bottomUp), ChangedRows{9, 0, 0});
        EXPECT_EQ(Planes(after.get()), FullConversion(a, bottomUp));
    }
}

// The encoder thread holds several frames at once (those queued, the one it
// encodes, the one it keeps for the stop). Frames released that late are
// still brought up to date and reused: a whole copy is made only while the
// converter has no free earlier frame yet, not for every frame.
TEST(FrameConverterTest, FramesHeldDownstreamAreReusedInsteadOfCopied)
{
    for (const std::size_t held : {std::size_t(1), std::size_t(3), std::size_t(5)}) {
        SCOPED_TRACE("frames held: " + std::to_string(held));
        FrameConverter converter(kWidth, kHeight);
        std::mt19937 random{unsigned(held)};
        auto px = Noise(100);
        std::deque<std::pair<ff::Frame, std::vector<std::uint8_t>>> inUse;  // each with the picture it must show
        constexpr int kFrames = 40;
        for (int n = 1; n <= kFrames; ++n) {
            int top = 0, bottom = kHeight;
            if (n % 11 == 0) {  // now and then a change everywhere
                px = Noise(100 + unsigned(n));
            } else if (n > 1) {  // a small band somewhere, now and then none
                top = int(random() % kHeight);
                bottom = n % 7 == 0 ? top : std::min(kHeight, top + 1 + int(random() % 6));
                px = WithRows(px, Noise(100 + unsigned(n)), top, bottom, true);
            }
            ff::Frame f =
                converter.Convert(px.data(), px.size(), Layout(true), ChangedRows{std::uint64_t(n), top, bottom});
            ASSERT_TRUE(f);
            ASSERT_EQ(Planes(f.get()), FullConversion(px, true)) << "frame " << n;
            inUse.emplace_back(std::move(f), FullConversion(px, true));
            if (inUse.size() > held) {
                EXPECT_EQ(Planes(inUse.front().first.get()), inUse.front().second) << "a frame in use was written to";
                inUse.pop_front();
            }
        }
        EXPECT_LE(converter.Stats().copied, int(held));
        EXPECT_EQ(converter.Stats().whole, 1);
    }
}

}  // namespace
}  // namespace slatix::lensix
