// The screen-capture path piece by piece at 1280 x 768 (and full HD for the
// conversion): grabbing through MIT-SHM, turning bottom-up BGRX into YUV 4:2:0,
// WMV2 encoding, and all three together. Starts its own X server when none
// is reachable.

#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <cstdlib>

extern "C" {
#include <libswscale/swscale.h>
}
#include <vector>

#include "Lensix/screen/screen_grabber.h"
#include "Lensix/writer/rgb_to_yuv.h"
#include "Lensix/writer/video_encoder.h"
#include "tests/Lensix/support/x_server.h"

using namespace slatix;
using namespace slatix::lensix;

namespace {

// Builds a w*h BGRX buffer whose bytes come from a fixed hash of their index, so every run
// converts and encodes the same varied picture.
std::vector<std::uint8_t> Pattern(int w, int h)
{
    std::vector<std::uint8_t> px(std::size_t(w) * std::size_t(h) * 4);
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = std::uint8_t((i * 2654435761u) >> 24);
    return px;
}

BitmapInfoHeader Header(int w, int h) { return Rgb32Header(w, h); }

// Times one grab per iteration, and skips with the opener's error when no X display can be
// grabbed.
void BM_ScreenGrab(benchmark::State& state)
{
    const int w = int(state.range(0)), h = int(state.range(1));
    std::unique_ptr<ScreenGrabber> grabber;
    std::string error;
    if (FAILED(OpenX11Grabber(grabber, error))) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::vector<std::uint8_t> frame(std::size_t(w) * std::size_t(h) * 4);
    // The destination starts at the last row and uses a negative stride, so rows are stored
    // bottom-up.
    for (auto _ : state) {
        // Bottom-up, as the screen source writes its samples.
        grabber->Grab(0, 0, w, h, frame.data() + std::ptrdiff_t(w) * 4 * (h - 1), -std::ptrdiff_t(w) * 4);
        benchmark::DoNotOptimize(frame.data());
    }
    // kIsRate divides the iteration count by the elapsed time, giving frames per second.
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ScreenGrab)->Args({1280, 768})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

void BM_ConvertToYuv(benchmark::State& state)
{
    const int w = int(state.range(0)), h = int(state.range(1));
    const auto px = Pattern(w, h);
    FrameConverter converter(w, h);
    // The header is rebuilt each iteration, so its cost is part of the measurement.
    for (auto _ : state) benchmark::DoNotOptimize(converter.Convert(px.data(), px.size(), Header(w, h)));
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ConvertToYuv)->Args({1280, 768})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

// A full-HD screen picture and the YUV 4:2:0 planes it is converted into.
struct FullHdConversion
{
    // 4:2:0 planes: Y is w*h and U and V are a quarter of that each. At 1920x1080 that is 2073600
    // + 518400 + 518400 = 3110400 bytes, which is w*h*3/2.
    static constexpr int w = 1920, h = 1080;
    std::vector<std::uint8_t> px = Pattern(w, h);
    std::vector<std::uint8_t> yuv = std::vector<std::uint8_t>(std::size_t(w) * h * 3 / 2);
    // U starts right after Y at w*h, and V after U at w*h*5/4; both chroma planes have a line size
    // of w/2.
    std::uint8_t* const planes[3] = {yuv.data(), yuv.data() + std::size_t(w) * h,
                                     yuv.data() + std::size_t(w) * h * 5 / 4};
    const int linesizes[3] = {w, w / 2, w / 2};
};

// One full-HD conversion with each colour conversion loop (0 plain, 1 SSE2, 2 AVX2).
void BM_BgrxToYuv420Loop(benchmark::State& state)
{
    // Range 0, 1 or 2 picks the loop, and a loop this CPU cannot run is skipped instead of
    // reported as failed.
    const auto loop = ConversionLoop(state.range(0));
    if (!ConversionLoopAvailable(loop)) {
        state.SkipWithError("this processor lacks the loop's instructions");
        return;
    }
    FullHdConversion c;
    for (auto _ : state) {
        // Converts rows 0 through h top-down, with a positive source stride of w*4 bytes.
        BgrxToYuv420(loop, c.px.data(), std::ptrdiff_t(c.w) * 4, c.w, 0, c.h, c.planes, c.linesizes);
        benchmark::DoNotOptimize(c.yuv.data());
    }
}
BENCHMARK(BM_BgrxToYuv420Loop)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// The same conversion through FFmpeg's scaler, as `ffmpeg -f x11grab` does it
// for every frame (its default bicubic flags; at the same size they change nothing).
void BM_BgrxToYuv420Swscale(benchmark::State& state)
{
    FullHdConversion c;
    // The same sizes and formats as the loop benchmark, BGR0 in and planar YUV 4:2:0 out. The
    // context is built once, outside the timed loop.
    SwsContext* sws =
        sws_getContext(c.w, c.h, AV_PIX_FMT_BGR0, c.w, c.h, AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
    const std::uint8_t* const in[1] = {c.px.data()};
    const int inStride[1] = {c.w * 4};
    for (auto _ : state) {
        sws_scale(sws, in, inStride, 0, c.h, c.planes, c.linesizes);
        benchmark::DoNotOptimize(c.yuv.data());
    }
    sws_freeContext(sws);
}
BENCHMARK(BM_BgrxToYuv420Swscale)->Unit(benchmark::kMillisecond);

void BM_EncodeWmv2(benchmark::State& state)
{
    const int w = int(state.range(0)), h = int(state.range(1));
    auto px = Pattern(w, h);
    FrameConverter converter(w, h);
    VideoEncoder encoder;
    std::string error;
    if (FAILED(encoder.Open("wmv2", w, h, 333333, 500000, 20000000, 0, error))) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::int64_t pts = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        // Pausing the timer leaves the pixel change and the conversion out, so only Encode is
        // measured.
        state.PauseTiming();
        // Every frame differs a little, as a changing screen does.
        for (std::size_t i = std::size_t(pts % 97); i < px.size(); i += 4093) px[i] ^= 0x5A;
        auto frame = converter.Convert(px.data(), px.size(), Header(w, h));
        frame->pts = pts++;
        state.ResumeTiming();
        // The callback adds up the size of each packet the encoder hands back.
        encoder.Encode(frame.get(), [&](const EncodedPacket& p) {
            bytes += p.data.size();
            return S_OK;
        });
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    // Average compressed size per frame sent; the max with 1 avoids dividing by zero when no
    // iteration ran.
    state.counters["bytes/frame"] = double(bytes) / double(std::max<std::int64_t>(1, pts));
}
BENCHMARK(BM_EncodeWmv2)->Args({1280, 768})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

// Times grab, conversion and encoding together per frame and discards the packets.
void BM_CaptureConvertEncode(benchmark::State& state)
{
    const int w = int(state.range(0)), h = int(state.range(1));
    std::unique_ptr<ScreenGrabber> grabber;
    std::string error;
    if (FAILED(OpenX11Grabber(grabber, error))) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::vector<std::uint8_t> px(std::size_t(w) * std::size_t(h) * 4);
    FrameConverter converter(w, h);
    VideoEncoder encoder;
    if (FAILED(encoder.Open("wmv2", w, h, 333333, 500000, 20000000, 0, error))) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::int64_t pts = 0;
    for (auto _ : state) {
        grabber->Grab(0, 0, w, h, px.data() + std::ptrdiff_t(w) * 4 * (h - 1), -std::ptrdiff_t(w) * 4);
        auto frame = converter.Convert(px.data(), px.size(), Header(w, h));
        frame->pts = pts++;
        encoder.Encode(frame.get(), [](const EncodedPacket&) { return S_OK; });
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CaptureConvertEncode)->Args({1280, 768})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

// Opens a connection to the default display and closes it again; true only when that connection
// reported no error.
bool XReachable()
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const bool ok = c && !xcb_connection_has_error(c);
    if (c) xcb_disconnect(c);
    return ok;
}

}  // namespace

// The Xvfb object is held for the whole of main, so a server it starts is available while the
// benchmarks run.
int main(int argc, char** argv)
{
    // The grabbing benchmarks need a screen; without one they get a private one.
    slatix::lensix::testing::XvfbServer xvfb;
    std::string error;
    // A failed start is only printed, and the grabbing benchmarks then skip with their own error.
    if (!XReachable() && !xvfb.Start(1920, 1080, error)) std::fprintf(stderr, "bench: %s\n", error.c_str());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
