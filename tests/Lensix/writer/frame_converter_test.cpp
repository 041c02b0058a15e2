#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <random>

#include "Lensix/writer/video_encoder.h"

namespace slatix::lensix {
namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 40;  // two whole bands of rows and a shorter one
constexpr int kCoded = 48;   // whole 16-row macroblocks, as an encoder may ask for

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

// The pixels of `into` in picture rows [top, bottom) and columns [left, right)
// replaced by those of `from`.
std::vector<std::uint8_t> WithRows(std::vector<std::uint8_t> into, const std::vector<std::uint8_t>& from, int top,
                                   int bottom, bool bottomUp, int left = 0, int right = kWidth)
{
    for (int row = top; row < bottom; ++row) {
        const std::size_t at = (std::size_t(bottomUp ? kHeight - 1 - row : row) * kWidth + std::size_t(left)) * 4;
        std::memcpy(into.data() + at, from.data() + at, std::size_t(right - left) * 4);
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

// What a converter of `coded` rows must hand out: the whole conversion, each
// plane's last row repeated below the picture.
std::vector<std::uint8_t> FullConversion(const std::vector<std::uint8_t>& px, bool bottomUp, int coded = kHeight)
{
    FrameConverter fresh(kWidth, kHeight);
    ff::Frame f = fresh.Convert(px.data(), px.size(), Layout(bottomUp));
    if (!f) return {};
    EXPECT_EQ(f->height, kHeight);
    const std::vector<std::uint8_t> picture = Planes(f.get());
    std::vector<std::uint8_t> out;
    std::size_t at = 0;
    for (int plane = 0; plane < 3; ++plane) {
        const int w = plane ? kWidth / 2 : kWidth, h = plane ? kHeight / 2 : kHeight;
        out.insert(out.end(), picture.begin() + std::ptrdiff_t(at), picture.begin() + std::ptrdiff_t(at + w * h));
        at += std::size_t(w * h);
        for (int row = h; row < (plane ? coded / 2 : coded); ++row) {
            const std::vector<std::uint8_t> last(out.end() - w, out.end());
            out.insert(out.end(), last.begin(), last.end());
        }
    }
    return out;
}

// Converting only the bands that changed gives what converting the whole
// frame gives, frames already handed out never change, and a hint that does
// not follow the last converted frame is not trusted.
TEST(FrameConverterTest, ChangedBandsMatchAFullConversionAndHandedOutFramesStayAsTheyWere)
{
    for (const auto& [bottomUp, coded] :
         {std::pair{true, kHeight}, {false, kHeight}, {true, kCoded}, {false, kCoded}}) {
        SCOPED_TRACE(std::string(bottomUp ? "bottom-up, " : "top-down, ") + std::to_string(coded) + " coded rows");
        const auto a = Noise(1);
        const auto b = WithRows(a, Noise(2), 14, 35, bottomUp);  // across all three bands
        const auto c = WithRows(b, Noise(3), 38, 40, bottomUp);  // the short last band only

        FrameConverter converter(kWidth, kHeight, coded);
        ff::Frame fa = converter.Convert(a.data(), a.size(), Layout(bottomUp), ChangedArea{1, 0, kHeight});
        ASSERT_TRUE(fa);
        ff::Frame fb = converter.Convert(b.data(), b.size(), Layout(bottomUp), ChangedArea{2, 14, 35});
        ASSERT_TRUE(fb);
        EXPECT_EQ(Planes(fb.get()), FullConversion(b, bottomUp, coded));
        EXPECT_EQ(Planes(fa.get()), FullConversion(a, bottomUp, coded)) << "the earlier frame was not written to";

        ff::Frame still = converter.Convert(b.data(), b.size(), Layout(bottomUp), ChangedArea{3, 0, 0});
        ASSERT_TRUE(still);
        EXPECT_EQ(still->data[0], fb->data[0]) << "an unchanged frame shares the last one";

        // The last frame is still in use, the one before it no longer: that one
        // is brought up to date with every row changed since it was made.
        fa.reset();
        ff::Frame fc = converter.Convert(c.data(), c.size(), Layout(bottomUp), ChangedArea{4, 38, 40});
        ASSERT_TRUE(fc);
        EXPECT_EQ(Planes(fc.get()), FullConversion(c, bottomUp, coded));
        EXPECT_EQ(Planes(fb.get()), FullConversion(b, bottomUp, coded)) << "the frame in use was not written to";

        fb.reset();
        still.reset();
        fc.reset();  // nothing holds the last frame now: it is updated where it is
        const auto d = WithRows(c, Noise(4), 0, 3, bottomUp);
        ff::Frame fd = converter.Convert(d.data(), d.size(), Layout(bottomUp), ChangedArea{5, 0, 3});
        ASSERT_TRUE(fd);
        EXPECT_EQ(Planes(fd.get()), FullConversion(d, bottomUp, coded));
        const auto e = Noise(5);  // changed everywhere, while fd is still held
        ff::Frame fe = converter.Convert(e.data(), e.size(), Layout(bottomUp), ChangedArea{6, 0, kHeight});
        ASSERT_TRUE(fe);
        EXPECT_EQ(Planes(fe.get()), FullConversion(e, bottomUp, coded));
        EXPECT_EQ(Planes(fd.get()), FullConversion(d, bottomUp, coded));

        // Frame 7 was never seen: "nothing changed since 7" says nothing about frame 6.
        ff::Frame gap = converter.Convert(a.data(), a.size(), Layout(bottomUp), ChangedArea{8, 0, 0});
        ASSERT_TRUE(gap);
        EXPECT_EQ(Planes(gap.get()), FullConversion(a, bottomUp, coded));
        // Without a hint everything is converted, and the chain starts again after it.
        ff::Frame plain = converter.Convert(b.data(), b.size(), Layout(bottomUp));
        ASSERT_TRUE(plain);
        EXPECT_EQ(Planes(plain.get()), FullConversion(b, bottomUp, coded));
        ff::Frame after = converter.Convert(a.data(), a.size(), Layout(bottomUp), ChangedArea{9, 0, 0});
        EXPECT_EQ(Planes(after.get()), FullConversion(a, bottomUp, coded));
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
            int top = 0, bottom = kHeight, left = 0, right = kWidth;
            if (n % 11 == 0) {  // now and then a change everywhere
                px = Noise(100 + unsigned(n));
            } else if (n > 1) {  // a small band or block somewhere, odd edges included, now and then none
                top = int(random() % kHeight);
                bottom = n % 7 == 0 ? top : std::min(kHeight, top + 1 + int(random() % 6));
                if (n % 3 != 0) {
                    left = int(random() % kWidth);
                    right = std::min(kWidth, left + 1 + int(random() % 20));
                }
                px = WithRows(px, Noise(100 + unsigned(n)), top, bottom, true, left, right);
            }
            ff::Frame f = converter.Convert(px.data(), px.size(), Layout(true),
                                            ChangedArea{std::uint64_t(n), top, bottom, left, right});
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

// Handed frames of whole macroblock rows, their rows as long as those of its
// own pictures, the encoder works on them in place instead of copying each; the
// stream must be the very bytes it puts out for the picture's own height,
// whether the frame comes from a converter that pads or is of the picture's
// height, and the frames it took must stay as they were. The pictures scroll
// through the rows below the last whole macroblock row, where the padding is.
TEST(FrameConverterTest, WholeMacroblockRowsEncodeToTheSameBytes)
{
    constexpr REFERENCE_TIME k15Fps = 666666;
    constexpr int kBitrate = 200000;
    VideoEncoder encoder;
    std::string error;
    ASSERT_EQ(encoder.Open("wmv2", kWidth, kHeight, k15Fps, kBitrate, 100 * kUnitsPerSecond, 0, error), S_OK) << error;
    EXPECT_EQ(encoder.CodedHeight(), kCoded);
    EXPECT_EQ(encoder.Height(), kHeight);
    EXPECT_EQ(encoder.Info().height, kHeight) << "the container declares the picture, not the coded rows";
    EXPECT_GT(encoder.InPlaceStride(), kWidth) << "the encoder's rows are longer than the picture's";

    const AVCodec* codec = avcodec_find_encoder_by_name("wmv2");
    ASSERT_TRUE(codec);
    ff::CodecContext plain(avcodec_alloc_context3(codec));
    plain->width = kWidth;
    plain->height = kHeight;
    plain->pix_fmt = AV_PIX_FMT_YUV420P;
    plain->time_base = AVRational{1, 15};
    plain->framerate = AVRational{15, 1};
    plain->gop_size = 1500;
    plain->max_b_frames = 0;
    plain->bit_rate = kBitrate;
    plain->thread_count = 1;
    ASSERT_EQ(avcodec_open2(plain.get(), codec, nullptr), 0);
    ff::Packet packet = ff::MakePacket();

    FrameConverter padding(kWidth, kHeight, kCoded, encoder.InPlaceStride()), unpadded(kWidth, kHeight);
    std::vector<std::vector<std::uint8_t>> ours, theirs;
    std::vector<std::pair<ff::Frame, std::vector<std::uint8_t>>> given;  // each with the picture it held
    const auto keep = [](std::vector<std::vector<std::uint8_t>>& into) {
        return [&into](const EncodedPacket& p) {
            into.emplace_back(p.data.begin(), p.data.end());
            return S_OK;
        };
    };
    const auto base = Noise(7);
    for (int n = 0; n < 12; ++n) {
        // The lowest rows scroll by three a frame, the rest stays.
        auto px = base;
        const auto noise = Noise(8);
        for (int row = 24; row < kHeight; ++row) {
            const int from = 24 + (row - 24 + 3 * n) % (kHeight - 24);
            std::memcpy(px.data() + std::size_t(kHeight - 1 - row) * kWidth * 4,
                        noise.data() + std::size_t(kHeight - 1 - from) * kWidth * 4, kWidth * 4);
        }
        const ChangedArea rows{std::uint64_t(n + 1), n == 0 ? 0 : 24, kHeight};
        ff::Frame padded = padding.Convert(px.data(), px.size(), Layout(true), rows);
        ff::Frame picture = unpadded.Convert(px.data(), px.size(), Layout(true));
        ASSERT_TRUE(padded && picture);
        ASSERT_EQ(padded->height, kCoded);
        ASSERT_EQ(padded->linesize[0], encoder.InPlaceStride());
        ASSERT_EQ(picture->height, kHeight);
        given.emplace_back(ff::Frame(av_frame_clone(padded.get())), Planes(padded.get()));
        padded->pts = picture->pts = n;
        // Now and then a frame of the picture's height, which the encoder pads itself.
        ASSERT_EQ(encoder.Encode(n % 4 == 3 ? picture.get() : padded.get(), keep(ours)), S_OK);
        ASSERT_EQ(avcodec_send_frame(plain.get(), picture.get()), 0);
        ASSERT_EQ(DrainPackets(plain.get(), packet.get(), 0, false, 1, keep(theirs)), S_OK);
    }
    ASSERT_EQ(encoder.Encode(nullptr, keep(ours)), S_OK);
    ASSERT_EQ(avcodec_send_frame(plain.get(), nullptr), 0);
    ASSERT_EQ(DrainPackets(plain.get(), packet.get(), 0, false, 1, keep(theirs)), S_OK);
    ASSERT_EQ(ours.size(), 12u);
    EXPECT_TRUE(ours == theirs) << "the stream differs from the encoder's own at the picture's height";
    for (const auto& [frame, planes] : given) EXPECT_EQ(Planes(frame.get()), planes) << "the encoder wrote to a frame";
}

}  // namespace
}  // namespace slatix::lensix
