// GIF writing of full-HD pictures, next to ImageMagick doing the same job
// (Floyd–Steinberg dithering to 256 colours) so both figures print together.

#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "lib/gif/clip_to_gif.h"
#include "lib/gif/gif_encoder.h"
#include "synthetic_images.h"

namespace {

using slatix::BitmapView;
using slatix::PixelFormat;

constexpr int kWidth = 1920, kHeight = 1080;

// Built on first call and then shared; encodeToMemory gets it as an argument, before its timed
// loop, so making the picture is never timed.
const slatix::test::BgraImage& screenshot()
{
    static const slatix::test::BgraImage img = slatix::test::MakeScreenshotLike(kWidth, kHeight);
    return img;
}

const slatix::test::BgraImage& photo()
{
    static const slatix::test::BgraImage img = slatix::test::MakePhotoLike(kWidth, kHeight);
    return img;
}

BitmapView viewOf(const slatix::test::BgraImage& img)
{
    return BitmapView::Packed(img.bytes, img.width, img.height, PixelFormat::Bgra32);
}

// A scratch folder made on first use and removed, with its contents, when the
// program ends.
class ScratchFolder
{
public:
    ScratchFolder()
    {
        // mkdtemp replaces the trailing XXXXXX in the writable buffer in place; without a folder
        // no benchmark could write its files, hence the abort.
        std::string pattern = (std::filesystem::temp_directory_path() / "slatix-bench-gif-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        m_path = pattern;
    }
    ~ScratchFolder()
    {
        // The error_code form keeps the destructor from throwing at program exit.
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

const std::filesystem::path& scratchDir()
{
    // Static, so the folder is made only when a benchmark first writes a file and removed by its
    // destructor at exit.
    static const ScratchFolder folder;
    return folder.Path();
}

void encodeToMemory(benchmark::State& state, const slatix::test::BgraImage& img)
{
    // Reused on every iteration; gif_bytes reports the size from the last one.
    std::vector<std::uint8_t> out;
    for (auto _ : state) {
        if (!slatix::EncodeBitmapGif(viewOf(img), out).Ok()) state.SkipWithError("encoding failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["gif_bytes"] = double(out.size());
    // Items are pixels: for example, 10 iterations at 1920×1080 give 20 736 000.
    state.SetItemsProcessed(int64_t(state.iterations()) * img.width * img.height);
}

void BM_Gif_Ours_Screenshot(benchmark::State& state) { encodeToMemory(state, screenshot()); }

void BM_Gif_Ours_Photo(benchmark::State& state) { encodeToMemory(state, photo()); }

// What the screen-capture tool does: encode and put the file in place atomically.
void BM_Gif_Ours_ScreenshotToFile(benchmark::State& state)
{
    const std::string path = (scratchDir() / "ours.gif").string();
    slatix::CClipToGif writer;
    for (auto _ : state) {
        // Only a return of 1 counts as success here; any other value skips the benchmark with the
        // writer's detail text.
        if (writer.SaveBitmapGif(viewOf(screenshot()), path) != 1) {
            state.SkipWithError(writer.LastResult().detail.c_str());
        }
    }
    state.counters["gif_bytes"] = double(std::filesystem::file_size(path));
}

// The stages on their own, to see where the time goes.
void BM_Gif_Stage_Quantize(benchmark::State& state)
{
    for (auto _ : state) {
        slatix::IndexedImage q = slatix::QuantizeTo256(viewOf(screenshot()));
        benchmark::DoNotOptimize(q.indices.data());
    }
}

void BM_Gif_Stage_Lzw(benchmark::State& state)
{
    // Quantised once outside the loop, so only the GIF encoding of the indexed picture is timed.
    const slatix::IndexedImage q = slatix::QuantizeTo256(viewOf(screenshot()));
    for (auto _ : state) {
        auto bytes = slatix::EncodeGif87a(q);
        benchmark::DoNotOptimize(bytes.data());
    }
}

bool writePpm(const slatix::test::BgraImage& img, const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    // P6 header: width, height and a maximum value of 255, followed by raw RGB triples.
    std::fprintf(f, "P6\n%d %d\n255\n", img.width, img.height);
    std::vector<std::uint8_t> rgb;
    rgb.reserve(img.bytes.size() / 4 * 3);
    // Each 4-byte BGRA pixel becomes 3 bytes in R, G, B order and alpha is dropped; 1920×1080
    // gives 6 220 800 bytes.
    for (std::size_t i = 0; i < img.bytes.size(); i += 4)
        rgb.insert(rgb.end(), {img.bytes[i + 2], img.bytes[i + 1], img.bytes[i]});
    const bool ok = std::fwrite(rgb.data(), 1, rgb.size(), f) == rgb.size();
    // fclose always runs, and the write fails if either the fwrite or the close failed.
    return std::fclose(f) == 0 && ok;
}

// The same picture through ImageMagick; the timing includes starting the
// process and reading the PPM, which is small next to its quantisation.
void convertWithImageMagick(benchmark::State& state, const slatix::test::BgraImage& img, const char* name)
{
    // The shell's command -v is non-zero when convert is not on PATH, so the benchmark reports a
    // skip instead of failing on every run.
    if (std::system("command -v convert >/dev/null 2>&1") != 0) {
        state.SkipWithError("ImageMagick convert is not installed");
        return;
    }
    const std::string in = (scratchDir() / (std::string(name) + ".ppm")).string();
    const std::string out = (scratchDir() / (std::string(name) + "-magick.gif")).string();
    if (!writePpm(img, in)) {
        state.SkipWithError("cannot write the input picture");
        return;
    }
    const std::string command = "convert '" + in + "' -dither FloydSteinberg -colors 256 '" + out + "'";
    for (auto _ : state) {
        const int status = std::system(command.c_str());
        // -1 means no shell could be started; otherwise only a normal exit with status 0 counts,
        // and the first failure ends the loop.
        if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("convert failed");
            break;
        }
    }
    std::error_code ec;
    state.counters["gif_bytes"] = double(std::filesystem::file_size(out, ec));
    state.SetItemsProcessed(int64_t(state.iterations()) * img.width * img.height);
}

void BM_Gif_ImageMagick_Screenshot(benchmark::State& state)
{
    convertWithImageMagick(state, screenshot(), "screenshot");
}

void BM_Gif_ImageMagick_Photo(benchmark::State& state) { convertWithImageMagick(state, photo(), "photo"); }

}  // namespace

// Run order follows this list, so each ImageMagick figure prints beside ours for the same picture.
// Real time is used because convert's work happens in a child process, and ImageMagick gets 3
// fixed iterations because each one starts a process.
BENCHMARK(BM_Gif_Ours_Screenshot)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Gif_ImageMagick_Screenshot)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Gif_Ours_Photo)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Gif_ImageMagick_Photo)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Gif_Ours_ScreenshotToFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Gif_Stage_Quantize)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Gif_Stage_Lzw)->Unit(benchmark::kMillisecond)->UseRealTime();

// Supplies main, which parses the benchmark flags and runs every benchmark registered above.
BENCHMARK_MAIN();
