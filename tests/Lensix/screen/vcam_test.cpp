/*
 * Tests the screen-capture camera. PatternGrabber stands in for the screen so that every frame
 * pixel encodes the screen coordinates it was read from. FactoryOf hands the camera a forwarding
 * grabber, so the test keeps its own handle to inspect grabs and inject reported changes. The
 * VCamTest fixture builds a fresh CVCam per test with a fixed frame duration, and each test drives
 * it directly or through a manually clocked graph. X11GrabberOnXvfb runs the real X11 grabber
 * against one Xvfb server shared by its whole suite.
 */
#include "Lensix/screen/vcam.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>

#include "tests/Lensix/graph/test_filters.h"
#include "tests/Lensix/support/x_server.h"

namespace slatix::lensix {
namespace {

using testing::Eventually;
using testing::TestRenderer;

// A screen whose pixel at (x, y) is 0x00YYYXXX (x and y below 4096), so a
// frame shows where each of its pixels came from.
class PatternGrabber : public ScreenGrabber
{
public:
    // A fixed screen size; nothing in this grabber clips grabs against it.
    int ScreenWidth() override { return 1280; }
    int ScreenHeight() override { return 800; }
    bool WindowRect(std::uint32_t window, RECT& out) override
    {
        // Only window 77 is known, and its rect is windowRect, which a test may move between
        // frames; any other handle fails.
        if (window != 77) return false;
        out = windowRect;
        return true;
    }
    bool Grab(int x, int y, int width, int height, std::uint8_t* out, std::ptrdiff_t stride) override
    {
        // Records the requested block as a RECT with exclusive right and bottom, and counts calls,
        // so tests can assert what was read and whether anything was read at all.
        lastGrab = {x, y, x + width, y + height};
        ++grabs;
        for (int row = 0; row < height; ++row) {
            // Rows are addressed by the caller's stride rather than by width, so a block can be
            // written into part of a wider buffer.
            auto* px = reinterpret_cast<std::uint32_t*>(out + row * stride);
            for (int col = 0; col < width; ++col) px[col] = Pixel(x + col, y + row);
        }
        return true;
    }
    bool TakeChanges(std::vector<RECT>& out) override
    {
        // Hands out the pending changes and empties them, so each change is reported once. With
        // changes unset it returns false and an empty list, which means change tracking is
        // unavailable.
        out = changes.value_or(std::vector<RECT>{});
        if (changes) changes->clear();
        return changes.has_value();
    }
    // What the screen shows at (x, y) now; `generation` tells repaints apart.
    std::uint32_t Pixel(int x, int y) const { return std::uint32_t(generation << 24 | y << 12 | x); }
    // 101 × 61, odd in both directions, so window captures exercise the rounding of the frame size
    // to even.
    RECT windowRect{300, 200, 401, 261};
    RECT lastGrab;
    int grabs = 0;
    std::uint32_t generation = 0;
    std::optional<std::vector<RECT>> changes;  // nothing: the grabber cannot tell
};

// Each call wraps the shared grabber in a fresh Forward, so the camera owns its grabber object
// while the test keeps reaching the same PatternGrabber. The factory never sets the error text and
// always returns S_OK.
GrabberFactory FactoryOf(const std::shared_ptr<PatternGrabber>& grabber)
{
    return [grabber](std::unique_ptr<ScreenGrabber>& out, std::string&) {
        struct Forward : ScreenGrabber
        {
            std::shared_ptr<PatternGrabber> g;
            int ScreenWidth() override { return g->ScreenWidth(); }
            int ScreenHeight() override { return g->ScreenHeight(); }
            bool WindowRect(std::uint32_t w, RECT& r) override { return g->WindowRect(w, r); }
            bool Grab(int x, int y, int w, int h, std::uint8_t* o, std::ptrdiff_t s) override
            {
                return g->Grab(x, y, w, h, o, s);
            }
            bool TakeChanges(std::vector<RECT>& out) override { return g->TakeChanges(out); }
        };
        auto f = std::make_unique<Forward>();
        f->g = grabber;
        out = std::move(f);
        return S_OK;
    };
}

class VCamTest : public ::testing::Test
{
protected:
    // hr starts at E_FAIL so the assertion proves that the constructor wrote S_OK. The duration
    // set here is what the tests expect as AvgTimePerFrame and as the spacing between samples.
    void SetUp() override
    {
        HRESULT hr = E_FAIL;
        cam = std::make_shared<CVCam>(&hr, FactoryOf(grabber));
        ASSERT_EQ(hr, S_OK);
        cam->SetFrameDuration(666666);
    }
    // Index 0 is the current type. VideoInfo is dereferenced unchecked, so the current type must
    // carry a video header.
    VideoInfoHeader Prepared()
    {
        MediaType mt;
        EXPECT_EQ(cam->Stream().GetMediaType(0, mt), S_OK);
        return *mt.VideoInfo();
    }
    // Fills one sample of the prepared type outside any graph.
    std::vector<std::uint32_t> OneFrame()
    {
        MemAllocator allocator;
        AllocatorProperties got;
        // Asks for a single buffer sized to the prepared image.
        allocator.SetProperties({1, long(Prepared().bmiHeader.biSizeImage), 1, 0}, got);
        allocator.Commit();
        SampleRef s;
        allocator.GetBuffer(s);
        // The 0xAB fill makes any byte that FillBuffer leaves unwritten visible, which is how the
        // padding checks know the black edge was actually written.
        std::memset(s->Pointer(), 0xAB, std::size_t(s->GetSize()));
        EXPECT_EQ(cam->Stream().FillBuffer(*s), S_OK);
        // Copies the pixels out before the sample and the allocator go out of scope.
        std::vector<std::uint32_t> px(std::size_t(s->GetSize()) / 4);
        std::memcpy(px.data(), s->Pointer(), px.size() * 4);
        return px;
    }

    // The camera, showing a 16x8 block, feeding a renderer in a graph whose
    // clock moves only when the test moves it.
    struct ClockedGraph
    {
        // SetRegion comes before connecting so that the pin offers the 16 × 8 type; connected
        // keeps the ConnectDirect result for the test to assert.
        explicit ClockedGraph(const std::shared_ptr<CVCam>& cam) : graph(clock)
        {
            cam->SetRegion(0, 0, 0, 16, 8);
            graph.AddFilter(cam, "dOVad");
            graph.AddFilter(renderer, "render");
            connected = graph.ConnectDirect(cam->Stream(), renderer->input);
        }
        // Number of samples the renderer has received so far.
        std::size_t Rendered() const { return renderer->input.Snapshot().size(); }

        std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
        FilterGraph graph;  // runs on `clock`, so comes after it
        std::shared_ptr<TestRenderer> renderer = std::make_shared<TestRenderer>();
        HRESULT connected = E_FAIL;
    };

    std::shared_ptr<PatternGrabber> grabber = std::make_shared<PatternGrabber>();
    std::shared_ptr<CVCam> cam;
};

TEST_F(VCamTest, PreparedTypeHasEvenSizeTheFrameDurationAndRgb32)
{
    // Each case gives a window handle, a region and the frame size it must produce. Odd extents
    // round up to even: the region (10,20)-(111,81) is 101 × 61 and becomes 102 × 62.
    struct Case
    {
        HWND window;
        RECT region;
        int width, height;
    } cases[] = {
        {0, {0, 0, 100, 50}, 100, 50},
        {0, {1, 0, 102, 50}, 102, 50},  // right - left = 101
        {0, {10, 20, 111, 81}, 102, 62},
        {77, {0, 0, 102, 62}, 102, 62},  // a window passes its own (already even) size
    };
    for (const auto& c : cases) {
        cam->SetRegion(c.window, c.region.left, c.region.top, c.region.right, c.region.bottom);
        MediaType mt;
        // Index 1 is the prepared type; each case compares it with index 0, the current type, at
        // the end.
        ASSERT_EQ(cam->Stream().GetMediaType(1, mt), S_OK);
        const auto vih = mt.VideoInfo();
        ASSERT_TRUE(vih.has_value());
        EXPECT_EQ(vih->bmiHeader.biWidth, c.width);
        EXPECT_EQ(vih->bmiHeader.biHeight, c.height);
        EXPECT_EQ(vih->bmiHeader.biBitCount, 32);
        // 32 bits per pixel, so the image takes width × height × 4 bytes, e.g. 100 × 50 × 4 =
        // 20000.
        EXPECT_EQ(vih->bmiHeader.biSizeImage, std::uint32_t(c.width * c.height * 4));
        EXPECT_EQ(vih->AvgTimePerFrame, 666666);
        EXPECT_EQ(mt.subtype, MEDIASUBTYPE_RGB32);
        EXPECT_EQ(mt.lSampleSize, std::uint32_t(c.width * c.height * 4));
        MediaType current;
        cam->Stream().GetMediaType(0, current);
        EXPECT_EQ(current, mt) << "SetRegion makes the prepared type current";
    }
    MediaType mt;
    // Negative indices are rejected, and indices past 1 report the end of the list.
    EXPECT_EQ(cam->Stream().GetMediaType(-1, mt), E_INVALIDARG);
    EXPECT_EQ(cam->Stream().GetMediaType(2, mt), VFW_S_NO_MORE_ITEMS);
}

TEST_F(VCamTest, OnlyThePreparedTypeIsAcceptedToTheLastByte)
{
    cam->SetRegion(0, 0, 0, 64, 48);
    MediaType prepared;
    cam->Stream().GetMediaType(0, prepared);
    EXPECT_EQ(cam->Stream().CheckMediaType(prepared), S_OK);
    // Flipping the top bit of any single format byte must be rejected, so CheckMediaType compares
    // the whole format block and not only selected fields.
    for (std::size_t i = 0; i < prepared.format.size(); ++i) {
        MediaType changed = prepared;
        changed.format[i] ^= 0x80;
        EXPECT_EQ(cam->Stream().CheckMediaType(changed), E_INVALIDARG) << "byte " << i;
    }
    MediaType otherMajor = prepared;
    otherMajor.majortype = MEDIATYPE_Audio;
    EXPECT_EQ(cam->Stream().CheckMediaType(otherMajor), E_INVALIDARG);
}

TEST_F(VCamTest, RegionFramesAreBottomUpWithAnOddEdgeLeftBlack)
{
    cam->SetRegion(0, 10, 20, 15, 23);  // 5 × 3 → a 6 × 4 frame
    const auto px = OneFrame();
    // The 6 × 4 frame holds 24 pixels.
    ASSERT_EQ(px.size(), 24u);
    // Only the 5 × 3 block itself is grabbed, not the padded frame size.
    EXPECT_EQ(grabber->lastGrab, (RECT{10, 20, 15, 23}));
    // Indexes the buffer as rows of 6 pixels, with row 0 first in memory.
    auto at = [&](int row, int col) { return px[std::size_t(row) * 6 + std::size_t(col)]; };
    // Buffer row 0 holds the block's bottom line (y = 22), row 2 its top line.
    for (int col = 0; col < 5; ++col) {
        // For example, row 0, column 0 must be 22 << 12 | 10.
        EXPECT_EQ(at(0, col), std::uint32_t(22 << 12 | (10 + col)));
        EXPECT_EQ(at(2, col), std::uint32_t(20 << 12 | (10 + col)));
    }
    // Column 5 and buffer row 3, which is the top of the picture in bottom-up order, are padding
    // and must read 0, not the 0xAB fill.
    for (int row = 0; row < 4; ++row) EXPECT_EQ(at(row, 5), 0u) << "the padding column is black";
    for (int col = 0; col < 6; ++col) EXPECT_EQ(at(3, col), 0u) << "the padding row is black";
}

TEST_F(VCamTest, WindowFramesStartAtTheWindowsCorner)
{
    // For window 77 the region's extent is the frame size. The grab starts at the window's corner
    // (300,200) and spans the full 102 × 62, one pixel past the window's 101 × 61 on each axis.
    cam->SetRegion(77, 0, 0, 102, 62);
    const auto px = OneFrame();
    EXPECT_EQ(grabber->lastGrab, (RECT{300, 200, 402, 262})) << "frame-size block from the window's corner";
    // In bottom-up order the window's top-left pixel opens the last buffer row, at index 61 × 102.
    EXPECT_EQ(px[std::size_t(61) * 102], std::uint32_t(200 << 12 | 300)) << "top-left pixel is the last row";
    grabber->windowRect = {500, 100, 601, 161};  // the window moved
    OneFrame();
    // The window rect is read again for each frame rather than fixed at SetRegion.
    EXPECT_EQ(grabber->lastGrab.left, 500);
}

TEST_F(VCamTest, SampleTimesContinueAcrossPauseAndRestartAfterStop)
{
    ClockedGraph rig(cam);
    ASSERT_EQ(rig.connected, S_OK);

    // The first sample goes out when the graph runs, and advancing the clock by one frame lets the
    // second one through.
    ASSERT_EQ(rig.graph.Run(), S_OK);
    rig.clock->Advance(666666);
    ASSERT_TRUE(Eventually([&] { return rig.Rendered() == 2; }));
    ASSERT_EQ(rig.graph.Pause(), S_OK);
    // The long pause must not appear in the timestamps: the third sample still starts at two
    // frames.
    rig.clock->Advance(50'000'000);
    ASSERT_EQ(rig.graph.Run(), S_OK);
    rig.clock->Advance(666666);
    ASSERT_TRUE(Eventually([&] { return rig.Rendered() == 3; }));
    auto got = rig.renderer->input.Snapshot();
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].start, REFERENCE_TIME(i) * 666666);
        EXPECT_EQ(got[i].end, REFERENCE_TIME(i + 1) * 666666);
    }
    ASSERT_EQ(rig.graph.Stop(), S_OK);
    // Stop resets the time line, so the first sample after running again starts at 0.
    ASSERT_EQ(rig.graph.Run(), S_OK);
    ASSERT_TRUE(Eventually([&] { return rig.Rendered() == 4; }));
    EXPECT_EQ(rig.renderer->input.Snapshot()[3].start, 0);
    rig.graph.Stop();
}

// A stall shorter than the allowed lag is caught up frame by frame; after a
// longer one the source skips to the present, so the file keeps the lesson's length.
TEST_F(VCamTest, AStarvedSourceSkipsToThePresentOnlyAfterALongStall)
{
    ClockedGraph rig(cam);
    ASSERT_EQ(rig.connected, S_OK);
    constexpr REFERENCE_TIME frame = 666666;

    ASSERT_EQ(rig.graph.Run(), S_OK);
    ASSERT_TRUE(Eventually([&] { return rig.Rendered() == 1; }));
    // The lag stays under kMaxLag, so the backlog is delivered one frame step at a time. The
    // checks below require the first 9 starts to be 0, 1, …, 8 frames.
    rig.clock->Advance(CVCamStream::kMaxLag / 2 + frame);  // a short stall: every frame is still delivered
    ASSERT_TRUE(Eventually([&] { return rig.Rendered() >= 9; }));
    rig.clock->Advance(CVCamStream::kMaxLag * 3);  // a long one
    // The clock's total advance. The source must end on the last frame-grid point at or before it,
    // which is now / frame * frame.
    const REFERENCE_TIME now = CVCamStream::kMaxLag / 2 + frame + CVCamStream::kMaxLag * 3;
    ASSERT_TRUE(Eventually([&] {
        const auto got = rig.renderer->input.Snapshot();
        // Waits until the newest sample starts on that grid point.
        return !got.empty() && got.back().start == now / frame * frame;
    }));
    rig.graph.Stop();

    const auto got = rig.renderer->input.Snapshot();
    for (std::size_t i = 0; i < 9; ++i) EXPECT_EQ(got[i].start, REFERENCE_TIME(i) * frame) << i;
    std::size_t skipped = 0;
    // Across all deliveries the starts stay on the grid and keep increasing, and exactly one gap
    // is wider than a frame: the jump to the present.
    for (std::size_t i = 1; i < got.size(); ++i) {
        EXPECT_EQ(got[i].start % frame, 0) << "frames stay on the frame grid";
        EXPECT_GT(got[i].start, got[i - 1].start);
        if (got[i].start - got[i - 1].start > frame) {
            ++skipped;
            EXPECT_EQ(got[i].start, now / frame * frame) << "the skip lands on the present";
        }
    }
    EXPECT_EQ(skipped, 1u);
}

TEST_F(VCamTest, StreamConfigReportsTheFixedCapabilitiesAndReplacesTheFormat)
{
    auto* config = Query<AMStreamConfig>(*cam);
    ASSERT_NE(config, nullptr);
    int count = 0, size = 0;
    // Eight capabilities are reported, each with a 128-byte caps block.
    config->GetNumberOfCapabilities(count, size);
    EXPECT_EQ(count, 8);
    EXPECT_EQ(size, 128);
    struct Case
    {
        int index, width, height;
    } cases[] = {{0, 320, 240}, {1, 80, 60}, {3, 240, 180}, {7, 560, 420}};
    for (const auto& c : cases) {
        MediaType mt;
        std::vector<std::uint8_t> caps;
        ASSERT_EQ(config->GetStreamCaps(c.index, mt, &caps), S_OK);
        EXPECT_EQ(mt.subtype, MEDIASUBTYPE_RGB24);
        EXPECT_EQ(mt.VideoInfo()->bmiHeader.biWidth, c.width);
        EXPECT_EQ(mt.VideoInfo()->bmiHeader.biHeight, c.height);
        EXPECT_EQ(mt.VideoInfo()->bmiHeader.biBitCount, 32);
        ASSERT_EQ(caps.size(), 128u);
        // Reads a little-endian 32-bit integer at a byte offset in the caps block.
        auto i32 = [&](std::size_t at) {
            return std::int32_t(caps[at] | caps[at + 1] << 8 | caps[at + 2] << 16 | caps[at + 3] << 24);
        };
        // The block begins with the format GUID, and the fixed values that follow are the same for
        // every index checked.
        EXPECT_EQ(GuidFromBytes(caps.data()), FORMAT_VideoInfo);
        EXPECT_EQ(i32(20), 640);
        EXPECT_EQ(i32(28), 80);
        EXPECT_EQ(i32(72), 480);
        EXPECT_EQ(i32(104), 200000);
        EXPECT_EQ(i32(112), 50000000);
        EXPECT_EQ(i32(120), 23040);
        EXPECT_EQ(i32(124), 368640000);
    }
    // SetFormat accepts a type other than the prepared one. Widened to 128 columns with its image
    // size recomputed, it becomes current and sets the stream's frame width.
    cam->SetRegion(0, 0, 0, 64, 48);
    MediaType bigger;
    cam->Stream().GetMediaType(1, bigger);
    auto vih = *bigger.VideoInfo();
    vih.bmiHeader.biWidth = 128;
    vih.bmiHeader.biSizeImage = DibImageSize(128, 48, 32);
    bigger.format = vih.ToBytes();
    EXPECT_EQ(config->SetFormat(&bigger), S_OK);
    MediaType now;
    config->GetFormat(now);
    EXPECT_EQ(now, bigger);
    EXPECT_EQ(cam->Stream().FrameWidth(), 128);
    EXPECT_EQ(cam->Stream().BytesPerPixel(), 4);
}

TEST_F(VCamTest, PropertySetKnowsOnlyThePinCategory)
{
    auto* props = Query<KsPropertySet>(*cam);
    ASSERT_NE(props, nullptr);
    std::uint8_t buf[16] = {};
    std::uint32_t returned = 0, support = 0;
    // A wrong set, a wrong id, a null output and a 15-byte buffer, one byte short of a GUID, each
    // fail with their own code before the valid 16-byte read.
    EXPECT_EQ(props->Get(PIN_CATEGORY_CAPTURE, 0, nullptr, 0, buf, 16, &returned), E_PROP_SET_UNSUPPORTED);
    EXPECT_EQ(props->Get(AMPROPSETID_Pin, 1, nullptr, 0, buf, 16, &returned), E_PROP_ID_UNSUPPORTED);
    EXPECT_EQ(props->Get(AMPROPSETID_Pin, 0, nullptr, 0, nullptr, 0, nullptr), E_POINTER);
    EXPECT_EQ(props->Get(AMPROPSETID_Pin, 0, nullptr, 0, buf, 15, &returned), E_UNEXPECTED);
    ASSERT_EQ(props->Get(AMPROPSETID_Pin, 0, nullptr, 0, buf, 16, &returned), S_OK);
    EXPECT_EQ(returned, 16u);
    EXPECT_EQ(GuidFromBytes(buf), PIN_CATEGORY_CAPTURE);
    EXPECT_EQ(props->QuerySupported(AMPROPSETID_Pin, 0, &support), S_OK);
    // Id 0 reports support value 1; ids other than 0 are unsupported, and Set is refused with
    // E_NOTIMPL.
    EXPECT_EQ(support, 1u);
    EXPECT_EQ(props->QuerySupported(AMPROPSETID_Pin, 2, &support), E_PROP_ID_UNSUPPORTED);
    EXPECT_EQ(props->Set(AMPROPSETID_Pin, 0, nullptr, 0, buf, 16), E_NOTIMPL);
}

// When the factory fails, construction reports its HRESULT through hr and prints the factory's
// error text to stdout.
TEST(VCamFailureTest, NoScreenFailsConstructionWithTheReason)
{
    HRESULT hr = S_OK;
    ::testing::internal::CaptureStdout();
    CVCam cam(&hr, [](std::unique_ptr<ScreenGrabber>&, std::string& error) {
        error = "cannot reach the X server (DISPLAY=:4242)";
        return E_FAIL;
    });
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(hr, E_FAIL);
    EXPECT_NE(out.find("cannot reach the X server"), std::string::npos) << out;
}

// Sets or unsets an environment variable for one scope. On destruction it restores the old value,
// or removes the variable if it had none. m_name keeps the caller's pointer, so the name must
// outlive the object.
class ScopedEnv
{
public:
    ScopedEnv(const char* name, const char* value) : m_name(name)
    {
        // Copied before the change, since the pointer getenv returns may not survive setenv.
        if (const char* old = std::getenv(name)) m_old = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

TEST(X11GrabberTest, NoServerAndWaylandFailWithAPlainReason)
{
    {
        // With no session type and a display number assumed to be unused, opening fails with the
        // DISPLAY value in the message.
        ScopedEnv session("XDG_SESSION_TYPE", nullptr);
        ScopedEnv display("DISPLAY", ":4242");
        std::unique_ptr<ScreenGrabber> g;
        std::string error;
        EXPECT_EQ(OpenX11Grabber(g, error), E_FAIL);
        EXPECT_EQ(error, "cannot reach the X server (DISPLAY=:4242)");
    }
    {
        // A Wayland session type is refused with its own message.
        ScopedEnv session("XDG_SESSION_TYPE", "wayland");
        std::unique_ptr<ScreenGrabber> g;
        std::string error;
        EXPECT_EQ(OpenX11Grabber(g, error), E_FAIL);
        EXPECT_NE(error.find("Wayland sessions are not supported"), std::string::npos) << error;
    }
}

// With the screen's changes known, a frame re-reads only the changed part of
// the block into the buffer (which still holds the previous frame) and says
// which picture rows and columns changed; anything that breaks that chain reads it all.
TEST_F(VCamTest, KnownChangesReadOnlyWhatChangedAndNameTheArea)
{
    cam->SetRegion(0, 100, 50, 140, 79);  // 40 × 29 → a 40 × 30 frame; the block fills its last 29 rows
    const int width = 40, height = 30;
    MemAllocator allocator;
    AllocatorProperties got;
    allocator.SetProperties({1, long(Prepared().bmiHeader.biSizeImage), 1, 0}, got);
    allocator.Commit();
    // Fills one sample from the given allocator and returns its pixels along with the changed area
    // the sample reports. With a single buffer, each call reuses the memory of the previous frame.
    auto fill = [&](MemAllocator& from) {
        SampleRef s;
        EXPECT_EQ(from.GetBuffer(s), S_OK);
        EXPECT_EQ(cam->Stream().FillBuffer(*s), S_OK);
        std::vector<std::uint32_t> px(std::size_t(width * height));
        std::memcpy(px.data(), s->Pointer(), px.size() * 4);
        return std::make_pair(px, *s->Changes());
    };
    // What the frame should hold: screen pixels of the generation each was last read in.
    auto expect = [&](const std::vector<std::uint32_t>& px, auto generationAt, const char* what) {
        for (int row = 0; row < height - 1; ++row) {  // buffer row 0 is the block's bottom line
            for (int col = 0; col < width; ++col) {
                const int x = 100 + col, y = 78 - row;
                const std::uint32_t want = std::uint32_t(generationAt(x, y) << 24 | y << 12 | x);
                ASSERT_EQ(px[std::size_t(row * width + col)], want) << what << " at " << x << "," << y;
            }
        }
        // The last buffer row is the padding row and stays black.
        for (int col = 0; col < width; ++col) EXPECT_EQ(px[std::size_t((height - 1) * width + col)], 0u) << what;
    };

    // An empty change list means tracking works and nothing has changed yet.
    grabber->changes = std::vector<RECT>{};
    auto [first, firstRows] = fill(allocator);
    // All 30 rows are named as changed. The leading field steps 1, 2, 3 across these three fills.
    EXPECT_EQ(firstRows, (ChangedArea{1, 0, height})) << "no previous frame: all of it";
    expect(
        first, [](int, int) { return 0; }, "first frame");

    grabber->generation = 1;  // the screen repaints, but nothing is reported
    const int grabsBefore = grabber->grabs;
    auto [still, stillRows] = fill(allocator);
    EXPECT_EQ(grabber->grabs, grabsBefore) << "nothing changed: nothing is read";
    // An empty area: zero rows and zero columns.
    EXPECT_EQ(stillRows, (ChangedArea{2, 0, 0, 0, 0}));
    expect(
        still, [](int, int) { return 0; }, "still frame");

    // Two changes, one reaching outside the block: their bounding box, clipped to the block, is read.
    grabber->changes = std::vector<RECT>{{90, 60, 105, 64}, {120, 62, 130, 70}};
    auto [drawn, drawnRows] = fill(allocator);
    // The bounding box of the two changes is (90,60)-(130,70). Clipped at the block's left edge x
    // = 100, it becomes (100,60)-(130,70).
    EXPECT_EQ(grabber->lastGrab, (RECT{100, 60, 130, 70}));
    // Picture rows count from the top, where the padding row is row 0, so screen line y is picture
    // row y − 50 + 1: 60 gives 11 and 69 gives 20. Columns are x − 100.
    EXPECT_EQ(drawnRows, (ChangedArea{3, 11, 21, 0, 30}))
        << "screen rows 60..69 are picture rows 11..20, screen columns 100..129 picture columns 0..29";
    expect(
        drawn, [](int x, int y) { return x < 130 && y >= 60 && y < 70 ? 1 : 0; }, "after a change");

    // Cases that must force a full read after a repaint: no change tracking, or a previous frame
    // taken from a different region.
    struct Case
    {
        const char* what;
        std::function<void()> before;
    } fullReads[] = {
        {"the grabber cannot tell", [&] { grabber->changes.reset(); }},
        {"the previous frame was of another region",
         [&] {
             grabber->changes = std::vector<RECT>{};
             // Fills one frame of a region shifted by one pixel and then returns to the original,
             // so the buffer no longer holds a frame of this region.
             cam->SetRegion(0, 101, 50, 141, 79);
             fill(allocator);
             cam->SetRegion(0, 100, 50, 140, 79);
         }},
    };
    for (const auto& c : fullReads) {
        c.before();
        ++grabber->generation;
        auto [px, rows] = fill(allocator);
        // All 30 rows are reported and the whole block is grabbed, so every pixel shows the
        // current generation.
        EXPECT_EQ(rows.bottom - rows.top, height) << c.what;
        EXPECT_EQ(grabber->lastGrab, (RECT{100, 50, 140, 79})) << c.what;
        expect(
            px, [&](int, int) { return grabber->generation; }, c.what);
    }

    // Another buffer holds nothing of the previous frame.
    grabber->changes = std::vector<RECT>{};
    ++grabber->generation;
    // A second allocator gives a buffer with no previous frame, so even an empty change list leads
    // to a full read.
    MemAllocator other;
    other.SetProperties({1, long(Prepared().bmiHeader.biSizeImage), 1, 0}, got);
    other.Commit();
    auto [fresh, freshRows] = fill(other);
    EXPECT_EQ(freshRows.bottom - freshRows.top, height);
    expect(
        fresh, [&](int, int) { return grabber->generation; }, "a new buffer");
}

// Starts one 640 × 480 Xvfb for the whole suite. If it fails to start, the reason is kept and each
// test fails in SetUp with it. Each test opens its own X11 grabber.
class X11GrabberOnXvfb : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        server = new testing::XvfbServer();
        std::string error;
        if (!server->Start(640, 480, error)) {
            startError = error;
            delete server;
            server = nullptr;
        }
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }
    void SetUp() override
    {
        ASSERT_NE(server, nullptr) << startError;
        // error carries the grabber's reason if opening fails.
        ASSERT_EQ(OpenX11Grabber(grabber, error), S_OK) << error;
    }
    static inline testing::XvfbServer* server = nullptr;
    static inline std::string startError;
    std::unique_ptr<ScreenGrabber> grabber;
    std::string error;
};

TEST_F(X11GrabberOnXvfb, CopiesThePixelsOfTheRectangleAndLeavesTheOffScreenPartAlone)
{
    // Two adjacent 40 × 30 windows, red at x 100..139 and blue at 140..179, so an 80 × 30 grab
    // from (100,50) covers half of each.
    testing::ColourWindow red(100, 50, 40, 30, 0xFF0000);
    testing::ColourWindow blue(140, 50, 40, 30, 0x0000FF);
    ASSERT_TRUE(red.ok() && blue.ok());
    EXPECT_EQ(grabber->ScreenWidth(), 640);
    EXPECT_EQ(grabber->ScreenHeight(), 480);
    std::vector<std::uint32_t> px(80 * 30, 0xDEADBEEF);
    ASSERT_TRUE(grabber->Grab(100, 50, 80, 30, reinterpret_cast<std::uint8_t*>(px.data()), 80 * 4));
    // Only the low 24 bits are compared; the top byte is not checked.
    EXPECT_EQ(px[0] & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(px[39] & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(px[40] & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(px[29 * 80 + 79] & 0xFFFFFF, 0x0000FFu);

    // A 20 × 10 grab at (630,475) runs 10 columns past x = 640 and 5 rows past y = 480. The
    // 0xDEADBEEF fill shows which parts Grab left unwritten.
    std::vector<std::uint32_t> edge(20 * 10, 0xDEADBEEF);
    ASSERT_TRUE(grabber->Grab(630, 475, 20, 10, reinterpret_cast<std::uint8_t*>(edge.data()), 20 * 4));
    EXPECT_NE(edge[0], 0xDEADBEEFu) << "the on-screen corner is copied";
    EXPECT_EQ(edge[10], 0xDEADBEEFu) << "x = 640 lies off the screen";
    EXPECT_EQ(edge[5 * 20], 0xDEADBEEFu) << "y = 480 lies off the screen";
}

TEST_F(X11GrabberOnXvfb, ChangesReportWhatWasDrawnInAnyWindowOnce)
{
    std::vector<RECT> changes;
    // The first call only confirms that tracking is available; it also drains whatever was
    // pending.
    ASSERT_TRUE(grabber->TakeChanges(changes)) << "Xvfb has DAMAGE and XFIXES";
    testing::ColourWindow window(200, 100, 64, 32, 0x336699);
    ASSERT_TRUE(window.ok());
    ASSERT_TRUE(grabber->TakeChanges(changes));
    RECT all{};
    // Reports may be split into several rects, so their union must cover the mapped 64 × 32 window
    // at (200,100).
    for (const RECT& r : changes) all = all.united(r);
    EXPECT_TRUE(all.left <= 200 && all.top <= 100 && all.right >= 264 && all.bottom >= 132)
        << all.left << "," << all.top << " " << all.right << "," << all.bottom;
    ASSERT_TRUE(grabber->TakeChanges(changes));
    EXPECT_TRUE(changes.empty()) << "taken once";
    // Recolouring repaints only the window, so this time the union equals its rect exactly.
    window.SetColour(0x996633);
    ASSERT_TRUE(grabber->TakeChanges(changes));
    all = {};
    for (const RECT& r : changes) all = all.united(r);
    EXPECT_EQ(all, (RECT{200, 100, 264, 132})) << "a repaint of the window inside it";
}

TEST_F(X11GrabberOnXvfb, WindowRectFollowsTheWindowAndTheCamCapturesIt)
{
    // A 101 × 61 window at (50,40); rects exclude right and bottom, hence (50,40)-(151,101).
    testing::ColourWindow green(50, 40, 101, 61, 0x00FF00);
    ASSERT_TRUE(green.ok());
    RECT r;
    ASSERT_TRUE(grabber->WindowRect(green.Window(), r));
    EXPECT_EQ(r, (RECT{50, 40, 151, 101}));
    green.Move(60, 70);
    ASSERT_TRUE(grabber->WindowRect(green.Window(), r));
    EXPECT_EQ(r, (RECT{60, 70, 161, 131}));
    // Extents of 4 left, 5 right, 20 top and 6 bottom grow (60,70)-(161,131) into
    // (56,50)-(166,137).
    green.SetFrameExtents(4, 5, 20, 6);
    ASSERT_TRUE(grabber->WindowRect(green.Window(), r));
    EXPECT_EQ(r, (RECT{56, 50, 166, 137})) << "the window manager's frame is part of the window";
    ASSERT_TRUE(grabber->ClientRect(green.Window(), r));
    EXPECT_EQ(r, (RECT{60, 70, 161, 131})) << "never the frame";
    // An unknown window fails both queries, and the next query for the real window still returns
    // correct values.
    EXPECT_FALSE(grabber->WindowRect(0x7FFFFFF, r));
    EXPECT_FALSE(grabber->ClientRect(0x7FFFFFF, r));
    ASSERT_TRUE(grabber->WindowRect(green.Window(), r)) << "a failed request leaves nothing behind";
    EXPECT_EQ(r, (RECT{56, 50, 166, 137}));
    // Clearing the extents lets the camera capture the bare 101 × 61 window.
    green.SetFrameExtents(0, 0, 0, 0);

    HRESULT hr = E_FAIL;
    // A camera built without a factory captures the Xvfb screen.
    CVCam cam(&hr);
    ASSERT_EQ(hr, S_OK);
    cam.SetFrameDuration(400000);
    cam.SetRegion(green.Window(), 0, 0, 102, 62);
    MemAllocator allocator;
    AllocatorProperties got;
    // The buffer is sized for the 102 × 62 frame rounded up from the 101 × 61 window.
    allocator.SetProperties({1, 102 * 62 * 4, 1, 0}, got);
    allocator.Commit();
    SampleRef s;
    allocator.GetBuffer(s);
    ASSERT_EQ(cam.Stream().FillBuffer(*s), S_OK);
    const auto* px = reinterpret_cast<const std::uint32_t*>(s->Pointer());
    // The grab is frame-sized from the window's corner, so buffer row 0 is the line just below the
    // window. The window's bottom-right pixel (column 100) is therefore in row 1, and its top-left
    // opens row 61.
    EXPECT_EQ(px[61 * 102] & 0xFFFFFF, 0x00FF00u) << "top-left of the window";
    EXPECT_EQ(px[1 * 102 + 100] & 0xFFFFFF, 0x00FF00u) << "bottom-right of the window";
}

TEST_F(X11GrabberOnXvfb, AWindowInsideANativeWindowIsThePartItCoversWithoutTheFrame)
{
    testing::ColourWindow host(50, 40, 200, 120, 0x00FF00);
    ASSERT_TRUE(host.ok());
    constexpr std::uintptr_t kInner = 0x1234;
    // Maps kInner to the host window with an inner rect relative to the host; any other handle
    // passes through as its own window with an empty rect.
    SetWindowResolver([&](std::uintptr_t handle) {
        return handle == kInner ? WindowTarget{host.Window(), RECT{10, 20, 110, 70}}
                                : WindowTarget{std::uint32_t(handle), {}};
    });
    RECT r;
    EXPECT_TRUE(TargetRect(*grabber, ResolveWindow(kInner), r));
    // The inner (10,20)-(110,70), offset by the host's position (50,40), gives (60,60)-(160,110).
    EXPECT_EQ(r, (RECT{60, 60, 160, 110}));
    host.Move(70, 50);
    HRESULT hr = E_FAIL;
    CVCam cam(&hr);
    ASSERT_EQ(hr, S_OK);
    // After the host moves to (70,50), the camera resolves the handle again and gets
    // (80,70)-(180,120).
    EXPECT_TRUE(cam.GetWindowRect(HWND(kInner), r)) << "resolved again: the window moved";
    EXPECT_EQ(r, (RECT{80, 70, 180, 120}));
    // A default target names no window and yields no rect.
    EXPECT_FALSE(TargetRect(*grabber, WindowTarget{}, r));
    // Clears the resolver so it does not reach later tests.
    SetWindowResolver(nullptr);
}

}  // namespace
}  // namespace slatix::lensix
