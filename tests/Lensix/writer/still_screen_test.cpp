// A recording of a mostly still screen: still frames are sent as packets the
// encoder settled on, or as a whole key frame interval repeated, and the file
// must still decode, frame by frame, to what the screen showed. Small changes
// are coded without the motion search, a scroll with it.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <sstream>

#include "Lensix/writer/encode_session.h"
#include "Lensix/writer/rgb_to_yuv.h"
#include "tests/Lensix/support/media_probe.h"

namespace slatix::lensix {
namespace {

using testing::RunCommand;
using testing::TempDir;

constexpr int kWidth = 320;
constexpr int kHeight = 180;  // not a whole number of 16-row macroblocks, as 1080 is not
constexpr REFERENCE_TIME k15Fps = 666666;
constexpr int kKeySpacing = 30;  // frames: 2 s at 15 fps

struct Block
{
    int from;  // the first frame that shows it
    int left, top, size;
};

// The board: white, ruled, a coloured title; blocks appear on it one by one.
std::vector<std::uint8_t> Screen(const std::vector<Block>& blocks, int frame)
{
    std::vector<std::uint8_t> px(std::size_t(kWidth) * kHeight * 4, 0xFF);
    const auto fill = [&](int left, int top, int w, int h, std::uint8_t b, std::uint8_t g, std::uint8_t r) {
        for (int y = top; y < top + h; ++y) {
            for (int x = left; x < left + w; ++x) {
                // Bottom-up rows, as the screen source stores them.
                std::uint8_t* p = px.data() + (std::size_t(kHeight - 1 - y) * kWidth + x) * 4;
                p[0] = b;
                p[1] = g;
                p[2] = r;
            }
        }
    };
    for (int y = 30; y < kHeight; y += 30) fill(0, y, kWidth, 1, 0xE8, 0xD8, 0xC8);
    fill(10, 8, 120, 14, 0xA0, 0x50, 0x20);
    for (const Block& b : blocks) {
        if (frame >= b.from) fill(b.left, b.top, b.size, b.size, 0x10, 0x10, 0x10);
    }
    return px;
}

BitmapInfoHeader Layout() { return Rgb32Header(kWidth, kHeight); }

struct Recording
{
    EncodeStats stats;
    std::vector<std::vector<std::uint8_t>> frames;  // decoded luma, top row first
    std::set<int> keys;                             // frame numbers of key packets
    std::vector<int> times;                         // each packet's time, in frames, in file order
};

// One frame as the screen source delivers it: its picture, the rows that
// changed since the frame before (as DAMAGE reports them) and its time.
struct Delivery
{
    int picture;  // frame number of the picture shown
    int time;     // frame number of its time stamp
    int top, bottom;
};

// The screen's picture in a given frame: bottom-up BGRX rows.
using Picture = std::function<std::vector<std::uint8_t>(int frame)>;

// `stopAt`: the stream time of the stop, in frames, when known.
Recording Record(const Picture& screen, const std::vector<Delivery>& deliveries, const std::string& path,
                 double stopAt = -1)
{
    Recording out;
    EncodeSession::Settings settings;
    VideoInfoHeader vih;
    vih.bmiHeader = Layout();
    vih.AvgTimePerFrame = k15Fps;
    settings.profile.video.encoder = "wmv2";
    settings.profile.video.mediaType = MediaType::Video(vih, SubtypeFromBitmapHeader(vih.bmiHeader));
    settings.profile.video.maxKeyFrameSpacing = 20000000;  // 2 s
    settings.videoInput = Layout();
    settings.path = path;
    std::unique_ptr<EncodeSession> session;
    std::string error;
    EXPECT_EQ(EncodeSession::Start(settings, MakeDefaultMuxSink(), session, error), S_OK) << error;
    if (!session) return out;

    MemAllocator allocator;
    AllocatorProperties actual;
    EXPECT_EQ(allocator.SetProperties({1, long(Layout().biSizeImage), 1, 0}, actual), S_OK);
    EXPECT_EQ(allocator.Commit(), S_OK);
    std::uint64_t sequence = 0;
    for (const Delivery& d : deliveries) {
        SampleRef sample;
        EXPECT_EQ(allocator.GetBuffer(sample), S_OK);
        const auto px = screen(d.picture);
        std::memcpy(sample->Pointer(), px.data(), px.size());
        sample->SetActualDataLength(long(px.size()));
        sample->SetTime(d.time * k15Fps, (d.time + 1) * k15Fps);
        sample->SetChanges(ChangedArea{++sequence, d.top, d.bottom});
        EXPECT_EQ(session->PushVideo(*sample, Layout()), S_OK);
    }
    session->BeginStop(stopAt < 0 ? -1 : REFERENCE_TIME(stopAt * k15Fps));
    EXPECT_EQ(session->Finish(), S_OK) << session->LastError();
    out.stats = session->Stats();

    const std::string raw = RunCommand("ffmpeg -v error -i '" + path + "' -map 0:v -f rawvideo -pix_fmt yuv420p -");
    // The luma plane of each frame, as decoded (no range conversion).
    const std::size_t luma = std::size_t(kWidth) * kHeight, frameBytes = luma * 3 / 2;
    for (std::size_t at = 0; at + frameBytes <= raw.size(); at += frameBytes)
        out.frames.emplace_back(raw.begin() + std::ptrdiff_t(at), raw.begin() + std::ptrdiff_t(at + luma));
    // Each packet's time and flags: a repeated packet must carry its own frame's time.
    const std::string packets = RunCommand(
        "ffprobe -v error -select_streams v:0 -show_entries packet=pts_time,flags -of csv=p=0 '" + path + "'");
    std::istringstream lines(packets);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t comma = line.find(',');
        if (comma == std::string::npos) continue;
        const int n = int(out.times.size());
        out.times.push_back(int(std::lround(std::atof(line.c_str()) * 15.0)));
        if (line[comma + 1] == 'K') out.keys.insert(n);
    }
    return out;
}

Recording Record(const std::vector<Block>& blocks, const std::vector<Delivery>& deliveries, const std::string& path,
                 double stopAt = -1)
{
    return Record([&](int frame) { return Screen(blocks, frame); }, deliveries, path, stopAt);
}

// The luma of a picture, top row first.
std::vector<std::uint8_t> LumaOf(const std::vector<std::uint8_t>& px)
{
    std::vector<std::uint8_t> planes(std::size_t(kWidth) * kHeight * 3 / 2);
    std::uint8_t* const out[3] = {planes.data(), planes.data() + kWidth * kHeight,
                                  planes.data() + kWidth * kHeight * 5 / 4};
    const int linesizes[3] = {kWidth, kWidth / 2, kWidth / 2};
    BgrxToYuv420(px.data() + std::size_t(kHeight - 1) * kWidth * 4, -std::ptrdiff_t(kWidth) * 4, kWidth, 0, kHeight,
                 out, linesizes);
    planes.resize(std::size_t(kWidth) * kHeight);
    return planes;
}

std::vector<std::uint8_t> ScreenLuma(const std::vector<Block>& blocks, int frame)
{
    return LumaOf(Screen(blocks, frame));
}

double Psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b)
{
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
    return sum == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 * double(a.size()) / sum);
}

int Luma(const std::vector<std::uint8_t>& frame, const Block& b)
{
    return frame[std::size_t(b.top + b.size / 2) * kWidth + std::size_t(b.left + b.size / 2)];
}

// Blocks appear while the screen is otherwise still: in the first key frame
// interval, in the second, in the third while it repeats the second packet by
// packet (before that group has settled, so the change must not be coded
// against a picture the decoder does not have), and in the fourth on a frame
// that came with a time already taken (dropped), after which the screen is
// still again. Every decoded frame must show each block from its frame on,
// and match the screen.
TEST(StillScreenTest, StillFramesCostNothingAndEveryFrameShowsWhatTheScreenShowed)
{
    const std::vector<Block> blocks = {{10, 40, 40, 24}, {47, 200, 100, 30}, {91, 120, 120, 20}, {130, 260, 20, 30}};
    constexpr int kFrames = 160;
    std::vector<Delivery> deliveries;
    for (int f = 0; f < kFrames; ++f) {
        int top = 0, bottom = 0;
        if (f == 0) bottom = kHeight;
        for (const Block& b : blocks) {
            if (f == b.from) {
                top = b.top;
                bottom = b.top + b.size;
            }
        }
        if (f == blocks[3].from) {
            // Delivered twice: first late, at the time of the frame before (so
            // it is dropped), then again on time, the screen unchanged since.
            deliveries.push_back({f, f - 1, top, bottom});
            deliveries.push_back({f, f, 0, 0});
            continue;
        }
        deliveries.push_back({f, f, top, bottom});
    }

    TempDir dir;
    const Recording r = Record(blocks, deliveries, dir.File("still.wmv"));
    ASSERT_EQ(r.frames.size(), std::size_t(kFrames));
    std::vector<int> everyFrame(kFrames);
    for (int f = 0; f < kFrames; ++f) everyFrame[std::size_t(f)] = f;
    EXPECT_EQ(r.times, everyFrame) << "one packet per frame time, none past the last";
    EXPECT_EQ(r.stats.videoFrames, kFrames);
    EXPECT_EQ(r.stats.videoFramesDropped, 1);
    // Most still frames were not encoded.
    EXPECT_GT(r.stats.videoFramesRepeated, kFrames / 2);

    for (int f = 0; f < kFrames; ++f) {
        SCOPED_TRACE("frame " + std::to_string(f));
        const auto& frame = r.frames[std::size_t(f)];
        for (const Block& b : blocks) {
            if (f >= b.from)
                EXPECT_LT(Luma(frame, b), 60) << "the block of frame " << b.from << " is missing";
            else
                EXPECT_GT(Luma(frame, b), 180) << "the block of frame " << b.from << " shows early";
        }
        EXPECT_GT(Psnr(frame, ScreenLuma(blocks, f)), 30.0);
    }

    // Key frames keep their spacing although the encoder saw few of the
    // frames: one at least every 2 s (a change that comes while a repeated
    // interval still shows pictures the encoder has improved on since starts
    // one of its own, and the spacing counts from there).
    int lastKey = -1;
    for (const int k : r.keys) {
        EXPECT_LE(k - lastKey, kKeySpacing) << "key frames " << lastKey << " and " << k;
        lastKey = k;
    }
    EXPECT_LE(kFrames - lastKey, kKeySpacing);
    for (const int k : {0, 30, 60, 90}) EXPECT_TRUE(r.keys.count(k)) << "no key frame at " << k;
    // The third interval (60–89) was still throughout, so the fourth repeats
    // it packet by packet up to the change, and decodes to the same pictures.
    for (int f = 90; f < blocks[2].from; ++f) EXPECT_EQ(r.frames[std::size_t(f)], r.frames[std::size_t(f - 30)]);
    // A still picture ends up where the encoder left it: the last frames are
    // the same picture and as close to the screen as the encoder gets.
    EXPECT_EQ(r.frames[kFrames - 1], r.frames[kFrames - 2]);
    EXPECT_GT(Psnr(r.frames[kFrames - 1], ScreenLuma(blocks, kFrames - 1)), 40.0);
}

// A source starved of CPU times its frames by count and ends behind the
// stream time: the file is held on the last picture up to the stop (the slot
// the stop falls in), so it is as long as the graph ran and no longer.
TEST(StillScreenTest, AVideoBehindTheStopIsHeldOnItsLastPictureUpToIt)
{
    const std::vector<Block> blocks = {{4, 40, 40, 24}};
    std::vector<Delivery> deliveries(10);
    for (int f = 0; f < 10; ++f)
        deliveries[std::size_t(f)] = {f, f, f == 0 ? 0 : f == 4 ? 40 : 0, f == 0 ? kHeight : f == 4 ? 64 : 0};
    TempDir dir;
    const Recording r = Record(blocks, deliveries, dir.File("behind.wmv"), 24.5);
    ASSERT_EQ(r.frames.size(), std::size_t(25));
    std::vector<int> slots(25);
    for (int f = 0; f < 25; ++f) slots[std::size_t(f)] = f;
    EXPECT_EQ(r.times, slots);
    EXPECT_EQ(r.stats.videoFramesCovered, 15);
    for (int f = 9; f < 25; ++f) EXPECT_GT(Psnr(r.frames[std::size_t(f)], ScreenLuma(blocks, 9)), 30.0) << f;

    // A stop in the last frame's own slot adds nothing.
    const Recording onTime = Record(blocks, deliveries, dir.File("on-time.wmv"), 9.5);
    EXPECT_EQ(onTime.frames.size(), deliveries.size());
    EXPECT_EQ(onTime.stats.videoFramesCovered, 0);
}

// A recording that ends while a still interval is being repeated, before the
// repeat reached the packets that settled, is finished like any other.
TEST(StillScreenTest, ARecordingThatEndsWhileAnIntervalRepeatsIsFinished)
{
    const std::vector<Block> blocks = {{0, 40, 40, 24}};
    // The interval from the key frame at 30 is the first that is still from
    // its key frame on; the recording ends two frames into its repeat.
    std::vector<Delivery> deliveries(2 * kKeySpacing + 2);
    for (int f = 0; f < int(deliveries.size()); ++f) deliveries[std::size_t(f)] = {f, f, 0, f == 0 ? kHeight : 0};
    TempDir dir;
    const Recording r = Record(blocks, deliveries, dir.File("ends.wmv"));
    ASSERT_EQ(r.frames.size(), deliveries.size());
    std::vector<int> everyFrame(deliveries.size());
    for (int f = 0; f < int(deliveries.size()); ++f) everyFrame[std::size_t(f)] = f;
    EXPECT_EQ(r.times, everyFrame) << "the repeat stops with the last frame";
    EXPECT_EQ(r.frames[2 * kKeySpacing], r.frames[kKeySpacing]);
    EXPECT_EQ(r.frames[2 * kKeySpacing + 1], r.frames[kKeySpacing + 1]);
    EXPECT_GT(Psnr(r.frames.back(), ScreenLuma(blocks, 0)), 30.0);
}

// A page of text scrolled up by two rows a frame: lines of words, 8 rows of
// ink in every 14.
std::vector<std::uint8_t> ScrolledPage(int frame)
{
    std::vector<std::uint8_t> px(std::size_t(kWidth) * kHeight * 4, 0xFF);
    for (int y = 0; y < kHeight; ++y) {
        const int row = y + 2 * frame;
        if (row % 14 >= 8) continue;
        std::uint32_t seed = std::uint32_t(row / 14 + 1) * 2654435761U;
        std::uint8_t* line = px.data() + std::size_t(kHeight - 1 - y) * kWidth * 4;
        for (int x = 8; x < kWidth - 8;) {
            seed = seed * 1664525U + 1013904223U;
            const int word = 10 + int(seed >> 27);
            for (int i = x; i < std::min(x + word, kWidth - 8); ++i) std::memset(line + std::size_t(i) * 4, 0x20, 3);
            x += word + 6;
        }
    }
    return px;
}

// Writing on a still board changes a small area a frame and moves nothing:
// it is coded without the motion search. A scrolled page changes everywhere
// and keeps the search; without it every line of text would be coded afresh
// in every frame, at a visibly worse picture for the same bit rate.
TEST(StillScreenTest, WritingIsCodedWithoutTheMotionSearchAndAScrollWithIt)
{
    constexpr int kFrames = 28;  // within the first key frame interval
    TempDir dir;

    std::vector<Block> stroke;
    std::vector<Delivery> writing;
    stroke.reserve(kFrames);
    writing.reserve(kFrames);
    for (int f = 0; f < kFrames; ++f) {
        stroke.push_back({f, 20 + 10 * f, 90 + (f % 3) * 4, 8});
        writing.push_back({f, f, f == 0 ? 0 : stroke.back().top, f == 0 ? kHeight : stroke.back().top + 8});
    }
    const Recording written = Record(stroke, writing, dir.File("writing.wmv"));
    ASSERT_EQ(written.frames.size(), std::size_t(kFrames));
    EXPECT_EQ(written.stats.videoFramesWithoutSearch, kFrames - 1) << "every frame but the key frame";
    for (int f = 0; f < kFrames; ++f)
        EXPECT_GT(Psnr(written.frames[std::size_t(f)], ScreenLuma(stroke, f)), 40.0) << "frame " << f;

    std::vector<Delivery> scrolling;
    scrolling.reserve(kFrames);
    for (int f = 0; f < kFrames; ++f) scrolling.push_back({f, f, 0, kHeight});
    const Recording scrolled = Record(ScrolledPage, scrolling, dir.File("scroll.wmv"));
    ASSERT_EQ(scrolled.frames.size(), std::size_t(kFrames));
    EXPECT_EQ(scrolled.stats.videoFramesWithoutSearch, 0);
    // With the search every frame is above 39 dB here; coded without it the
    // scroll drops to 23 dB in a file eight times the size.
    for (int f = 0; f < kFrames; ++f)
        EXPECT_GT(Psnr(scrolled.frames[std::size_t(f)], LumaOf(ScrolledPage(f))), 35.0) << "frame " << f;
}

// The hand-made colour conversion against the BT.601 formula in floating
// point, over widths that use the vector loops, their narrower loops and the
// scalar tail; and every loop this processor has gives the plain loop's bytes.
TEST(BgrxToYuv420Test, MatchesTheStudioRangeFormulaWithinOneStepAndTheLoopsAgree)
{
    std::mt19937 random(7);
    for (const int width : {2, 14, 16, 18, 36, 64, 98, 1920}) {
        SCOPED_TRACE("width " + std::to_string(width));
        constexpr int kRows = 4;
        std::vector<std::uint8_t> px(std::size_t(width) * kRows * 4);
        for (auto& b : px) b = std::uint8_t(random());
        const auto convert = [&](ConversionLoop loop) {
            std::vector<std::uint8_t> yuv(std::size_t(width) * kRows * 3 / 2);
            std::uint8_t* const planes[3] = {yuv.data(), yuv.data() + std::size_t(width) * kRows,
                                             yuv.data() + std::size_t(width) * kRows * 5 / 4};
            const int linesizes[3] = {width, width / 2, width / 2};
            BgrxToYuv420(loop, px.data(), std::ptrdiff_t(width) * 4, width, 0, kRows, planes, linesizes);
            return yuv;
        };
        const std::vector<std::uint8_t> plain = convert(ConversionLoop::Plain);
        for (const ConversionLoop loop : {ConversionLoop::Sse2, ConversionLoop::Avx2}) {
            if (ConversionLoopAvailable(loop)) {
                EXPECT_EQ(convert(loop), plain) << "loop " << int(loop);
            }
        }
        const std::uint8_t* y = plain.data();
        const std::uint8_t* u = y + std::size_t(width) * kRows;
        const std::uint8_t* v = u + std::size_t(width) * kRows / 4;
        const auto at = [&](int x, int row, int channel) {
            return double(px[(std::size_t(row) * width + x) * 4 + channel]);
        };
        for (int row = 0; row < kRows; ++row) {
            for (int x = 0; x < width; ++x) {
                const double luma =
                    16 + (65.738 * at(x, row, 2) + 129.057 * at(x, row, 1) + 25.064 * at(x, row, 0)) / 256;
                EXPECT_NEAR(y[std::size_t(row) * width + x], luma, 1.0) << x << "," << row;
            }
        }
        for (int row = 0; row < kRows / 2; ++row) {
            for (int x = 0; x < width / 2; ++x) {
                double b = 0, g = 0, r = 0;
                for (int dy = 0; dy < 2; ++dy) {
                    for (int dx = 0; dx < 2; ++dx) {
                        b += at(2 * x + dx, 2 * row + dy, 0) / 4;
                        g += at(2 * x + dx, 2 * row + dy, 1) / 4;
                        r += at(2 * x + dx, 2 * row + dy, 2) / 4;
                    }
                }
                const std::size_t i = std::size_t(row) * (width / 2) + x;
                EXPECT_NEAR(u[i], 128 + (-37.945 * r - 74.494 * g + 112.439 * b) / 256, 1.0) << x << "," << row;
                EXPECT_NEAR(v[i], 128 + (112.439 * r - 94.154 * g - 18.285 * b) / 256, 1.0) << x << "," << row;
            }
        }
    }
}

}  // namespace
}  // namespace slatix::lensix
