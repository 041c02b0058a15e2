/*
 * Exercises CFilterManage, which builds screen-recording and camera-preview graphs, through
 * injected Environment factories, so tests need no X server, sound server or real camera.
 * Rectangle rounding is checked first. Next come starts that fail early and must leave Graph()
 * null, then a recording of a flat fake screen through the in-process muxer, probed afterwards.
 * InitSound prepares the graph that Start, RunGraph and Stop need. The PreviewTest fixture shares
 * one FakeCameraState between the test and the camera factory.
 */
#include "Lensix/control/filter_manage.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QThread>
#include <QWidget>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

#include "Lensix/camera/property_dialog.h"
#include "Lensix/camera/snapshot.h"
#include "Lensix/control/lensix_ctrl.h"
#include "Lensix/control/lensix_ids.h"
#include "platform/win/messages.h"
#include "platform/win/prompter.h"
#include "tests/Lensix/camera/fake_camera.h"
#include "tests/Lensix/support/media_probe.h"
#include "tests/Lensix/support/pulse_server.h"

namespace slatix::lensix {
namespace {

using namespace slatix::lensix_ids;

// RegionRect takes left, top, width and height and returns left, top, right and bottom. An odd
// right or bottom is raised to the next even value, and a resulting right of 1212 becomes 1196.
// Example: 1 + 100 = 101 becomes 102, while 1 + 1211 = 1212 becomes 1196.
TEST(CaptureRectTest, RegionAndWindowRoundingRules)
{
    struct Case
    {
        const char* what;
        int left, top, width, height;
        RECT expected;
    } regions[] = {
        {"even coordinates stay", 0, 0, 640, 480, {0, 0, 640, 480}},
        {"an odd right grows by one (the coordinate, not the width)", 1, 0, 100, 50, {1, 0, 102, 50}},
        {"an odd bottom grows by one", 0, 3, 64, 60, {0, 3, 64, 64}},
        {"a right of 1211 + 1 = 1212 becomes 1196", 1, 0, 1211, 10, {1, 0, 1196, 10}},
        {"a right of exactly 1212 becomes 1196", 12, 0, 1200, 10, {12, 0, 1196, 10}},
        {"a width of 1212 elsewhere stays", 2, 0, 1212, 10, {2, 0, 1214, 10}},
    };
    for (const auto& c : regions)
        EXPECT_EQ(CFilterManage::RegionRect(c.left, c.top, c.width, c.height), c.expected) << c.what;

    // WindowCaptureRect rounds a size placed at the origin the same way: 101 x 61 becomes 102 x
    // 62, 1211 wide rounds to 1212 and then becomes 1196, and 1212 wide becomes 1196 directly.
    struct WindowCase
    {
        int width, height;
        RECT expected;
    } windows[] = {{101, 61, {0, 0, 102, 62}},
                   {1211, 700, {0, 0, 1196, 700}},
                   {1212, 701, {0, 0, 1196, 702}},
                   {1280, 800, {0, 0, 1280, 800}}};
    for (const auto& c : windows)
        EXPECT_EQ(CFilterManage::WindowCaptureRect(c.width, c.height), c.expected) << c.width << "x" << c.height;
}

// Platform pieces that need neither an X server nor a sound server.
CFilterManage::Environment Offline()
{
    CFilterManage::Environment env;
    // Screen creation fails with E_FAIL and an error text, which a failed Start is expected to
    // print to standard output.
    env.screen = [](std::unique_ptr<ScreenGrabber>&, std::string& error) {
        error = "cannot reach the X server (DISPLAY=:4242)";
        return E_FAIL;
    };
    // Empty results from the microphone and camera factories mean that neither device is present.
    env.microphone = [] { return std::unique_ptr<AudioCaptureDevice>(); };
    env.statistics = {};
    env.camera = [] { return std::unique_ptr<CameraDevice>(); };
    return env;
}

TEST(FilterManageTest, WithoutAGraphStartRunAndRetargetFailAndTouchNothing)
{
    CFilterManage fm(Offline());
    // Frame durations are in 100-nanosecond units: 10,000,000 / 15 = 666,666 after truncation.
    EXPECT_EQ(fm.FrameDuration(), 666666) << "15 frames per second until told otherwise";
    // Start takes the file name, a window handle, then left, top, width and height. Before
    // InitSound there is no graph, so Start, RunGraph and SetRecordWindow all return -1.
    EXPECT_EQ(fm.Start(u"/tmp/never.wmv", 0, 0, 0, 64, 48), -1);
    EXPECT_EQ(fm.RunGraph(), -1);
    EXPECT_EQ(fm.SetRecordWindow(0), -1);
    EXPECT_EQ(fm.Graph(), nullptr);
    EXPECT_EQ(fm.IsRecording(), 0);
    // Stop with no graph must do nothing, even when called twice.
    fm.Stop();
    fm.Stop();
    EXPECT_EQ(fm.Graph(), nullptr);
}

TEST(FilterManageTest, NoSoundInputIsReportedAndNoScreenFailsTheStartPlainly)
{
    testing::TempDir dir;
    CFilterManage fm(Offline());
    // InitSound reports -1 for the missing microphone but still builds the graph that Start
    // requires.
    EXPECT_EQ(fm.InitSound(), -1) << "no sound input";
    ASSERT_NE(fm.Graph(), nullptr) << "the graph is prepared all the same";
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(fm.Start(ToBstr(dir.File("x.wmv")), 0, 0, 0, 64, 48), -1);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("cannot reach the X server"), std::string::npos) << out;
    EXPECT_EQ(fm.Graph(), nullptr) << "a failed start leaves no graph behind";
}

// A screen of one colour, so recordings work without an X server.
class FlatScreen : public ScreenGrabber
{
public:
    int ScreenWidth() override { return 320; }
    int ScreenHeight() override { return 240; }
    // A fixed 101 x 61 window, so window capture has to round it to 102 x 62.
    bool WindowRect(std::uint32_t, RECT& r) override
    {
        r = {10, 10, 111, 71};
        return true;
    }
    bool Grab(int, int, int w, int h, std::uint8_t* out, std::ptrdiff_t stride) override
    {
        // Fills four bytes per pixel, row by row at the caller's stride, since a row may be longer
        // than w * 4.
        for (int y = 0; y < h; ++y) std::memset(out + y * stride, 0x80, std::size_t(w) * 4);
        return true;
    }
};

// The flat screen instead of X, recorded through the in-process muxer.
CFilterManage::Environment FlatScreenRecorder()
{
    auto env = Offline();
    env.screen = [](std::unique_ptr<ScreenGrabber>& out, std::string&) {
        out = std::make_unique<FlatScreen>();
        return S_OK;
    };
    // The in-process muxer writes a real file that the probe can read afterwards.
    env.sinks = MakeInProcessMuxSink;
    return env;
}

class NoCodecs : public CodecCatalogue
{
public:
    // Only WMV1 video and no audio codecs, so Start finds neither WMV3 nor WMV2 and fails.
    std::vector<Codec> VideoCodecs() const override { return {{"wmv1", {}}}; }
    std::vector<Codec> AudioCodecs() const override { return {}; }
};

TEST(FilterManageTest, NoWindowsMediaVideoEncoderFailsTheStartAndLeavesNoGraph)
{
    testing::TempDir dir;
    auto env = Offline();
    // The screen factory succeeds here, so the failure comes from codec choice alone.
    env.screen = [](std::unique_ptr<ScreenGrabber>& out, std::string&) {
        out = std::make_unique<FlatScreen>();
        return S_OK;
    };
    env.codecs = [] { return std::make_unique<NoCodecs>(); };
    CFilterManage fm(env);
    fm.InitSound();
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(fm.Start(ToBstr(dir.File("x.wmv")), 0, 0, 0, 64, 48), -1);
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("no WMV3 or WMV2"), std::string::npos);
    EXPECT_EQ(fm.Graph(), nullptr);
}

TEST(FilterManageTest, WindowCaptureUsesTheWindowsEvenSizeAndRetargetingRunsOn)
{
    testing::TempDir dir;
    CFilterManage fm(FlatScreenRecorder());
    fm.InitSound();
    const std::string path = dir.File("window.wmv");
    // A nonzero window handle selects window capture; the region arguments are zeros and the size
    // comes from FlatScreen::WindowRect.
    ASSERT_EQ(fm.Start(ToBstr(path), HWND(77), 0, 0, 0, 0), 0);
    MediaType mt;
    ASSERT_EQ(fm.ScreenSource()->Stream().ConnectionMediaType(mt), S_OK);
    EXPECT_EQ(mt.VideoInfo()->bmiHeader.biWidth, 102) << "101 wide on screen";
    EXPECT_EQ(mt.VideoInfo()->bmiHeader.biHeight, 62);
    EXPECT_EQ(fm.RunGraph(), 0);
    EXPECT_EQ(fm.IsRecording(), 1);
    // Retargeting a running graph to the whole 320 x 240 screen returns 1 and keeps it recording.
    // The source format changes, but the file keeps the width it started with.
    EXPECT_EQ(fm.SetRecordWindow(0), 1) << "the whole screen from now on";
    EXPECT_EQ(fm.IsRecording(), 1);
    MediaType now;
    fm.ScreenSource()->Stream().GetFormat(now);
    EXPECT_EQ(now.VideoInfo()->bmiHeader.biWidth, 320);
    // Lets the running graph deliver frames so the file has video to probe.
    QThread::msleep(400);
    fm.Stop();
    const auto probe = testing::ProbeFile(path);
    EXPECT_EQ(probe.Get("streams.stream.0.codec_name"), "wmv2") << "no microphone: video alone";
    EXPECT_EQ(probe.Get("streams.stream.0.width"), "102") << "the stream keeps its first size";
    EXPECT_EQ(testing::DecodeErrors(path), "");
}

TEST(FilterManageTest, ANameWithNoExactFileNameFailsTheStartAndWritesNothing)
{
    testing::TempDir dir;
    CFilterManage fm(FlatScreenRecorder());
    fm.InitSound();
    // An unpaired surrogate: the recording must not land under a look-alike name.
    std::u16string broken = ToBstr(dir.File("broken"));
    broken += char16_t(0xDC00);
    broken += u".wmv";
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(fm.Start(broken, 0, 0, 0, 64, 48), -1);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Failed to set target filename"), std::string::npos) << out;
    EXPECT_EQ(fm.Graph(), nullptr);
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

TEST(FilterManageTest, WithoutASoundServerEveryPauseResumeAndStopShowsTheNoMixerMessage)
{
    // No sound server exists in this scope, so each mixer lookup finds no mixer device.
    testing::NoPulseServer none;
    ScriptedPrompter prompter;
    ScopedPrompter scoped(prompter);
    ModuleLock module;
    auto env = CLensixCtrl::DefaultEnvironment();
    env.screen = Offline().screen;
    ComPtr<IDispatch> ctrl(new CLensixCtrl(module, env));
    ctrl->Release();  // the construction reference; ctrl holds its own
    // Members are called by dispatch id, as a container calls them. Pause, resume and stop should
    // each show one box with only an OK button.
    DispatchDriver lensix(ctrl);
    lensix.CallLong(DISPID_evcPause, {Variant::Long(0)});
    lensix.CallLong(DISPID_evcResume, {Variant::Long(0)});
    lensix.CallLong(DISPID_evcStop, {Variant::Long(0)});
    ASSERT_EQ(prompter.shown.size(), 3u);
    for (const auto& s : prompter.shown) {
        EXPECT_EQ(s.text, QStringLiteral("没有找到混音设备!"));
        EXPECT_EQ(s.type & MB_TYPEMASK, MB_OK);
    }
}

// The camera preview with a camera made in the test.
class PreviewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // For a 1000 x 600 owner, the preview should be 4:3 at full height: 800 wide and centred
        // at x = (1000 - 800) / 2 = 100.
        owner.resize(1000, 600);
        ownerHandle = HandleOfWidget(&owner);
        auto env = Offline();
        // The factory captures the shared state, so the test can read what the preview asked of
        // the camera.
        env.camera = [s = camera] { return std::make_unique<testing::FakeCamera>(s); };
        fm = std::make_unique<CFilterManage>(env);
    }
    void TearDown() override
    {
        // The manager goes first so its graph stops before the shared snapshot callback is cleared
        // for the next test.
        fm.reset();
        CSampleGrabberCB::Instance().CancelSnapshot();
    }
    // Runs the event loop until `pred` holds or ten seconds pass (sanitizer builds on a loaded machine).
    template <class Pred>
    bool Pump(Pred pred)
    {
        // 1000 rounds of 10 ms give the ten-second limit. pred is checked once more after the
        // loop, so success in the last round still counts.
        for (int i = 0; i < 1000 && !pred(); ++i) {
            QApplication::processEvents();
            QThread::msleep(10);
        }
        return pred();
    }

    std::shared_ptr<testing::FakeCameraState> camera = std::make_shared<testing::FakeCameraState>();
    QWidget owner;
    HWND ownerHandle = 0;
    std::unique_ptr<CFilterManage> fm;
    testing::TempDir dir;
};

TEST_F(PreviewTest, PreviewRunsInAChildOfTheOwnerAndASecondStartStopsIt)
{
    EXPECT_EQ(fm->StartCaptureVideo(ownerHandle), 0);
    // PreviewState is static: it is 2 while a preview runs and 0 after it stops.
    EXPECT_EQ(CFilterManage::PreviewState(), 2);
    VideoWidget* video = fm->PreviewWindow()->Widget();
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->parentWidget(), &owner);
    EXPECT_EQ(video->geometry(), QRect(100, 0, 800, 600)) << "4:3 at the owner's height, centred";
    // Waiting for two shown frames proves frames keep flowing, not just one drawn at start.
    ASSERT_TRUE(Pump([&] { return video->FramesShown() >= 2; }));
    EXPECT_EQ(video->Frame().size(), QSize(640, 480));
    EXPECT_EQ(camera->width, 640) << "RGB24 640 x 480 was asked for";

    // A second StartCaptureVideo on a running preview stops it, returns -1, clears the graph and
    // stops the camera streaming.
    EXPECT_EQ(fm->StartCaptureVideo(ownerHandle), -1);
    EXPECT_EQ(CFilterManage::PreviewState(), 0);
    EXPECT_EQ(fm->Graph(), nullptr);
    EXPECT_FALSE(camera->streaming);
}

TEST_F(PreviewTest, SnapshotOfARunningPreviewIsTheNextFrameAsBmp)
{
    ASSERT_EQ(fm->StartCaptureVideo(ownerHandle), 0);
    const std::string path = dir.File("photo.bmp");
    fm->CaptureImageSaveBitMap(ToBstr(path));
    ASSERT_TRUE(Pump([&] { return !CSampleGrabberCB::Instance().SnapshotPending(); }));
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> b{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_EQ(b.size(), 921654u);
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    EXPECT_EQ(b[18] | b[19] << 8, 640);
    EXPECT_EQ(b[22] | b[23] << 8, 480);
    // Some frame n of the camera: byte i is (7 i + n) mod 256.
    const int n = (b[54] - 0 + 256) % 256;
    // Checks the first, the second, one middle byte and the last of the 640 * 480 * 3 = 921600
    // pixel bytes.
    for (std::size_t i : {std::size_t(0), std::size_t(1), std::size_t(4321), std::size_t(921599)})
        EXPECT_EQ(b[54 + i], testing::FakeCameraState::Byte(n, i)) << i;
    fm->CloseVideoCapture();
}

TEST_F(PreviewTest, PauseHidesTheVideoAndSnapshotsWaitForTheResume)
{
    ASSERT_EQ(fm->StartCaptureVideo(ownerHandle), 0);
    owner.show();
    fm->CaptureVideoPause();
    VideoWidget* video = fm->PreviewWindow()->Widget();
    EXPECT_EQ(video->parentWidget(), nullptr);
    EXPECT_FALSE(video->isVisible());
    // The frame the paused renderer holds has passed the grabber already; after it nothing does, and
    // the camera is held up behind it. Waiting for the reads to stop, rather than a fixed time, keeps
    // a frame still on its way under load from counting as one that passed while paused.
    int lastRead = -1;
    // 50 unchanged reads in a row, at 10 ms per pump round, need about half a second with no
    // camera reads.
    int quietChecks = 0;
    ASSERT_TRUE(Pump([&] {
        int read = 0;
        {
            // The camera thread writes framesRead, so it is read under the fake's mutex.
            std::lock_guard lock(camera->mutex);
            read = camera->framesRead;
        }
        quietChecks = read == lastRead ? quietChecks + 1 : 0;
        lastRead = read;
        return quietChecks >= 50;
    })) << "the camera kept delivering while paused";
    const std::string path = dir.File("later.bmp");
    fm->CaptureImageSaveBitMap(ToBstr(path));
    // A short wait: with frames held up behind the paused renderer, the snapshot must stay
    // pending.
    QThread::msleep(100);
    EXPECT_TRUE(CSampleGrabberCB::Instance().SnapshotPending()) << "no frame passes while paused";
    fm->CaptureVideoResume();
    // Resume puts the video back under the owner and shows it, so the next frame can serve the
    // pending snapshot.
    EXPECT_EQ(video->parentWidget(), &owner);
    EXPECT_TRUE(video->isVisible());
    EXPECT_TRUE(Pump([&] { return !CSampleGrabberCB::Instance().SnapshotPending(); }));
    EXPECT_TRUE(std::filesystem::exists(path));
}

TEST_F(PreviewTest, GraphEventsArePostedToTheOwnerAndTheSettingsDialogOpensForTwoOnly)
{
    int notified = 0;
    MessageWindow window(&owner, [&](UINT msg, WPARAM, LPARAM l) -> LRESULT {
        // Counts only the graph-notify message posted with lParam 0.
        if (msg == kGraphNotifyMessage && l == 0) ++notified;
        return 0;
    });
    // The fake camera fails after three frames, which raises a graph event.
    camera->failAfter = 3;
    ASSERT_EQ(fm->StartCaptureVideo(window.Handle()), 0);
    EXPECT_TRUE(Pump([&] { return notified > 0; })) << "the camera's failure is an event for the owner";
    // HandleGraphEvent drains the queue, so a later GetEvent finds nothing.
    fm->HandleGraphEvent();
    GraphEvent left;
    EXPECT_FALSE(fm->Graph()->GetEvent(left)) << "every pending event is taken";

    int shown = 0;
    // Replaces the dialog's modal run with a counter so no real dialog blocks. The empty function
    // passed afterwards restores the default.
    SetPropertyFrameRunnerForTesting([&](CameraPropertiesDialog& dialog) {
        ++shown;
        EXPECT_EQ(dialog.ControlCount(), 3);
    });
    // Only argument 2 opens the camera settings dialog; 1 opens nothing.
    fm->CaptureAVConfig(1);
    fm->CaptureAVConfig(2);
    SetPropertyFrameRunnerForTesting({});
    EXPECT_EQ(shown, 1);
}

TEST_F(PreviewTest, NoCameraShowsTheMessageAndReportsMinusOne)
{
    ScriptedPrompter prompter;
    ScopedPrompter scoped(prompter);
    auto env = Offline();
    // A separate manager on the plain Offline environment, whose camera factory returns none.
    CFilterManage noCamera(env);
    EXPECT_EQ(noCamera.StartCaptureVideo(ownerHandle), -1);
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].text, QStringLiteral("没有检测到摄像头,请正确安装设置后使用此拍照功能!"));
    EXPECT_EQ(prompter.shown[0].caption, QStringLiteral("摄像头检测"));
    // Only the icon bits of the message type are compared.
    EXPECT_EQ(prompter.shown[0].type & MB_ICONMASK, MB_ICONINFORMATION);
    EXPECT_EQ(CFilterManage::PreviewState(), 0);
    EXPECT_EQ(noCamera.Graph(), nullptr);
}

TEST_F(PreviewTest, InitSoundTearsThePreviewDown)
{
    ASSERT_EQ(fm->StartCaptureVideo(ownerHandle), 0);
    // InitSound rebuilds the graph for recording, so the camera preview, its filter and its window
    // are all released.
    fm->InitSound();
    EXPECT_EQ(CFilterManage::PreviewState(), 0);
    EXPECT_EQ(fm->CameraFilter(), nullptr);
    EXPECT_EQ(fm->PreviewWindow(), nullptr);
}

}  // namespace
}  // namespace slatix::lensix
