// The deliverable libLensix.so as a container meets it: registered in the
// registry store, created by CLSID and driven only by DISPID.

#include <gtest/gtest.h>

#include <QApplication>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/com/com.h"
#include "platform/win/prompter.h"
#include "tests/Lensix/support/media_probe.h"
#include "tests/Lensix/support/pulse_server.h"
#include "tests/Lensix/support/x_server.h"

namespace slatix::lensix {
namespace {

constexpr CLSID kClsid = MakeGuid("{DEB020CF-1088-43FB-B21E-38D6329ADE63}");
constexpr const char* kClassKey = "HKCR\\CLSID\\{DEB020CF-1088-43FB-B21E-38D6329ADE63}";

std::string LibraryPath() { return (std::filesystem::path(ProgramFileName()).parent_path() / "libLensix.so").string(); }

// Waits with the event loop running, as a container's UI thread would.
void Wait(std::chrono::milliseconds ms)
{
    const auto end = std::chrono::steady_clock::now() + ms;
    while (std::chrono::steady_clock::now() < end) {
        QApplication::processEvents();
        QThread::msleep(5);
    }
}

// Every test here runs with a private X server and sound server: the control
// reaches for both (and a missing sound server means a modal message box).
class LensixLibraryTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        xserver = new testing::XvfbServer();
        pulse = new testing::PulseServer();
        if (!xserver->Start(1280, 800, startError) || !pulse->Start(startError)) ok = false;
    }
    static void TearDownTestSuite()
    {
        delete pulse;
        delete xserver;
    }
    void SetUp() override
    {
        ASSERT_TRUE(ok) << startError;
        ::setenv("SLATIX_REGISTRY_DIR", registryDir.Path().c_str(), 1);
        lib = LoadServerLibrary(LibraryPath());
        ASSERT_NE(lib.handle, nullptr) << lib.error;
        ASSERT_NE(lib.registerServer, nullptr);
    }
    void TearDown() override { ::unsetenv("SLATIX_REGISTRY_DIR"); }

    IniRegistryStore Store() const { return IniRegistryStore(DefaultRegistryPath()); }

    static inline testing::XvfbServer* xserver = nullptr;
    static inline testing::PulseServer* pulse = nullptr;
    static inline std::string startError;
    static inline bool ok = true;
    testing::TempDir registryDir;
    ServerLibrary lib;
};

TEST_F(LensixLibraryTest, RegistrationWritesTheIdentityAndBothCategoryMarksAndTakesThemOut)
{
    ASSERT_EQ(lib.registerServer(), S_OK);
    IniRegistryStore store = Store();
    EXPECT_EQ(store.GetString(kClassKey), "Lensix Control");
    EXPECT_EQ(store.GetString(std::string(kClassKey) + "\\InprocServer32"), LibraryPath());
    EXPECT_EQ(store.GetString(std::string(kClassKey) + "\\InprocServer32", "ThreadingModel"), "Apartment");
    EXPECT_EQ(store.GetString(std::string(kClassKey) + "\\ProgID"), "LENSIX.LensixCtrl.1");
    EXPECT_EQ(store.GetString(std::string(kClassKey) + "\\MiscStatus\\1"), std::to_string(0x20191));
    EXPECT_EQ(store.GetString("HKCR\\LENSIX.LensixCtrl.1\\CLSID"), "{DEB020CF-1088-43FB-B21E-38D6329ADE63}");
    EXPECT_EQ(store.GetString("HKCR\\CLSID\\{6D95021D-6845-4D64-8467-A8323E7F2C32}\\ProgID"),
              "LENSIX.LensixPropPage.1");
    EXPECT_EQ(store.GetString("HKCR\\TypeLib\\{6FAA0ADC-27F9-49DD-8685-11D97BA54688}\\1.0"), "Lensix ActiveX 控件模块");
    EXPECT_EQ(store.GetString("HKCR\\Component Categories\\{7DD95802-9882-11CF-9FA9-00AA006C42C4}", "409"),
              "Controls safely initializable from persistent data!");
    EXPECT_EQ(store.GetString("HKCR\\Component Categories\\{7DD95801-9882-11CF-9FA9-00AA006C42C4}", "409"),
              "Controls safely scriptable!");
    for (const char* cat : {"{7DD95802-9882-11CF-9FA9-00AA006C42C4}", "{7DD95801-9882-11CF-9FA9-00AA006C42C4}"})
        EXPECT_TRUE(store.KeyExists(std::string(kClassKey) + "\\Implemented Categories\\" + cat)) << cat;

    ASSERT_EQ(lib.unregisterServer(), S_OK);
    IniRegistryStore after = Store();
    EXPECT_FALSE(after.KeyExists(kClassKey));
    EXPECT_FALSE(after.KeyExists("HKCR\\LENSIX.LensixCtrl.1"));
    EXPECT_FALSE(after.KeyExists("HKCR\\TypeLib\\{6FAA0ADC-27F9-49DD-8685-11D97BA54688}"));
}

TEST_F(LensixLibraryTest, CreatedByClsidItAnswersEveryNameWithItsDispatchNumber)
{
    ASSERT_EQ(lib.registerServer(), S_OK);
    ComPtr<IDispatch> control;
    ASSERT_EQ(CoCreateInstance(kClsid, nullptr, IID_IDispatch, control.ReleaseAndGetAddressOf()), S_OK);
    const std::pair<const char16_t*, DISPID> members[] = {
        {u"AboutBox", -552},
        {u"evcStart", 1},
        {u"evcStop", 2},
        {u"evcIsRecording", 3},
        {u"GetVersion", 4},
        {u"evcPause", 5},
        {u"evcResume", 6},
        {u"evcRun", 7},
        {u"evcInitSound", 8},
        {u"evcSetRecordWindow", 9},
        {u"evcSetVideoFps", 10},
        {u"evcStartCaptureVideo", 11},
        {u"evcHandleGraphEvent", 12},
        {u"evcCloseVideoCapture", 13},
        {u"evcNotifyVideoOwnerMessage", 14},
        {u"evcResizeVideoWindow", 15},
        {u"evcCaptureVideoPause", 16},
        {u"evcCaptureVideoResume", 17},
        {u"evcCaptureAVConfig", 18},
        {u"evcCaptureImageSaveBitMap", 19},
        {u"evcSetAudioMixMode", 20},
        {u"evcSetAudioDeNoiseMode", 21},
        {u"evcSetFileFormat", 22},
    };
    for (const auto& [name, id] : members) {
        const std::u16string names[] = {name};
        DISPID got = 0;
        ASSERT_EQ(control->GetIDsOfNames(names, std::span(&got, 1)), S_OK);
        EXPECT_EQ(got, id);
    }
    DispatchDriver lensix(control);
    EXPECT_EQ(lensix.CallBstr(4), u"1.0.2");
    Variant result;
    EXPECT_EQ(lensix.InvokeMethod(23, {}, &result), DISP_E_MEMBERNOTFOUND);
    // Without a graph nothing starts, runs or retargets; stopping twice is harmless.
    EXPECT_EQ(lensix.CallLong(1, {Variant::Bstr(u"/tmp/x.wmv"), Variant::Long(0), Variant::Long(0), Variant::Long(0),
                                  Variant::Long(64), Variant::Long(48)}),
              -1);
    EXPECT_EQ(lensix.CallLong(7, {Variant::Long(0)}), -1);
    EXPECT_EQ(lensix.CallLong(9, {Variant::Long(0)}), -1);
    EXPECT_EQ(lensix.CallLong(2, {Variant::Long(0)}), 0);
    EXPECT_EQ(lensix.CallLong(2, {Variant::Long(0)}), 0);
    EXPECT_EQ(lensix.CallLong(3), 0);
}

// What a 640x480 recording of the stereo 440 Hz test tone must hold.
struct RecordedStreams
{
    const char* videoCodec;
    double fps;
    const char* audioCodec;
    int sampleRate;
    testing::RecordedSpan span;  // both streams, decoded, last this long (within a frame or two)
};

void ExpectRecordedStreams(const std::string& path, const testing::Probe& probe, const RecordedStreams& want)
{
    const int video = probe.StreamOf("video");
    const int audio = probe.StreamOf("audio");
    ASSERT_GE(video, 0);
    ASSERT_GE(audio, 0);
    EXPECT_EQ(probe.Stream(video, "codec_name"), want.videoCodec);
    EXPECT_EQ(probe.Stream(video, "width"), "640");
    EXPECT_EQ(probe.Stream(video, "height"), "480");
    EXPECT_DOUBLE_EQ(probe.Number("streams.stream." + std::to_string(video) + ".r_frame_rate"), want.fps);
    EXPECT_EQ(probe.Stream(audio, "codec_name"), want.audioCodec);
    EXPECT_EQ(probe.Stream(audio, "sample_rate"), std::to_string(want.sampleRate));
    EXPECT_EQ(probe.Stream(audio, "channels"), "2");
    EXPECT_EQ(testing::DecodeErrors(path), "");
    for (const char* stream : {"video", "audio"}) {
        const double seconds = testing::DecodedSeconds(path, stream);
        EXPECT_GE(seconds, want.span.Shortest() - 0.2)
            << stream << " of a recording that ran at least " << want.span.Shortest() << " s";
        EXPECT_LE(seconds, want.span.Longest() + 0.2)
            << stream << " of a recording that ran at most " << want.span.Longest() << " s";
    }
    EXPECT_NEAR(testing::ToneFrequency(testing::DecodeAudioMono(path, want.sampleRate), want.sampleRate), 440.0, 5.0);
}

// The control as a container hosts it, with a changing window on the screen
// to record.
class LensixRecordingTest : public LensixLibraryTest
{
protected:
    void SetUp() override
    {
        LensixLibraryTest::SetUp();
        if (HasFatalFailure()) return;
        window.emplace(100, 80, 640, 480, 0x204060);
        ASSERT_TRUE(window->ok());
        window->StartChanging(100);

        ASSERT_EQ(lib.registerServer(), S_OK);
        ASSERT_EQ(CoCreateInstance(kClsid, nullptr, IID_IDispatch, control.ReleaseAndGetAddressOf()), S_OK);
        host.emplace();
        qt = control.As<IQtControl>(IID_IQtControl);
        ASSERT_TRUE(qt);
        ASSERT_EQ(qt->CreateControlWindow(&*host, QRect(0, 0, 10, 10), 1), S_OK);
        lensix = DispatchDriver(control);
    }
    void TearDown() override
    {
        // Gone in the reverse order of their making, before the registry folder is.
        lensix = DispatchDriver();
        qt.Reset();
        host.reset();
        control.Reset();
        window.reset();
        LensixLibraryTest::TearDown();
    }

    std::optional<testing::ColourWindow> window;
    ComPtr<IDispatch> control;
    std::optional<QWidget> host;
    ComPtr<IQtControl> qt;
    DispatchDriver lensix;
};

// Records a changing window in the order the whiteboard calls, and checks
// the file with ffprobe/ffmpeg.
TEST_F(LensixRecordingTest, TenSecondsWithAThreeSecondPauseGiveSevenSecondsOfWmvAndWma)
{
    const std::string path = registryDir.File("lesson.wmv");

    lensix.CallVoid(10, {Variant::Long(333333)});  // evcSetVideoFps: 30 frames per second
    ASSERT_EQ(lensix.CallLong(8, {Variant::Long(0)}), 0) << "evcInitSound finds the sine source";
    ASSERT_EQ(lensix.CallLong(1, {Variant::Bstr(ToBstr(path)), Variant::Long(0), Variant::Long(100), Variant::Long(80),
                                  Variant::Long(640), Variant::Long(480)}),
              0);
    EXPECT_EQ(lensix.CallLong(3), 0) << "built, not yet running";
    lensix.CallVoid(20, {Variant::Long(3)});  // accepted and ignored
    lensix.CallVoid(21, {Variant::Long(1)});
    testing::RecordedSpan span;
    span.Starting([&] { EXPECT_EQ(lensix.CallLong(7, {Variant::Long(0)}), 0); });
    EXPECT_EQ(lensix.CallLong(3), 1);
    Wait(std::chrono::milliseconds(3000));
    span.Ending([&] { lensix.CallLong(5, {Variant::Long(0)}); });
    EXPECT_EQ(lensix.CallLong(3), 0) << "a paused graph is not recording";
    Wait(std::chrono::milliseconds(3000));
    span.Starting([&] { lensix.CallLong(6, {Variant::Long(0)}); });
    EXPECT_EQ(lensix.CallLong(3), 1);
    Wait(std::chrono::milliseconds(4000));
    span.Ending([&] { EXPECT_EQ(lensix.CallLong(2, {Variant::Long(0)}), 0); });
    // Seven seconds on a quiet machine; the paused three must not be in it.
    EXPECT_LT(span.Longest(), 9.0) << "the waits ran too long to tell a pause from none";
    EXPECT_EQ(lensix.CallLong(2, {Variant::Long(0)}), 0) << "a second stop finds no graph";
    qt->DestroyControlWindow();

    const auto probe = testing::ProbeFile(path);
    ASSERT_TRUE(probe.ok) << path;
    EXPECT_EQ(probe.Get("format.format_name"), "asf");
    ASSERT_NO_FATAL_FAILURE(ExpectRecordedStreams(path, probe, {"wmv2", 30.0, "wmav2", 32000, span}));
}

// The names of an MP4 file's top-level boxes, in file order.
std::string TopLevelBoxes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string names;
    for (;;) {
        unsigned char head[16];
        if (!in.read(reinterpret_cast<char*>(head), 8)) break;
        std::uint64_t size = std::uint64_t(head[0]) << 24 | std::uint64_t(head[1]) << 16 | head[2] << 8 | head[3];
        std::uint64_t headSize = 8;
        if (size == 1) {
            if (!in.read(reinterpret_cast<char*>(head + 8), 8)) break;
            size = 0;
            for (int i = 8; i < 16; ++i) size = size << 8 | head[i];
            headSize = 16;
        }
        if (!names.empty()) names += ' ';
        names.append(reinterpret_cast<const char*>(head + 4), 4);
        if (size < headSize) break;  // 0: to the end of the file
        in.seekg(std::streamoff(size - headSize), std::ios::cur);
    }
    return names;
}

// The last frame of the file, at its centre and near its corners, is `rgb`.
void ExpectLastFrameColour(const std::string& path, std::uint32_t rgb)
{
    for (const auto& [x, y] : {std::pair{320, 240}, std::pair{8, 8}, std::pair{630, 470}}) {
        const std::string px = testing::RunCommand("ffmpeg -nostdin -v error -sseof -0.3 -i '" + path +
                                                   "' -map 0:v:0 -vf format=rgb24,crop=1:1:" + std::to_string(x) + ":" +
                                                   std::to_string(y) + " -f rawvideo -pix_fmt rgb24 -");
        ASSERT_GE(px.size(), 3u) << path;
        const auto* last = reinterpret_cast<const unsigned char*>(px.data() + px.size() - 3);
        for (int i = 0; i < 3; ++i) {
            const int want = int(rgb >> (16 - 8 * i) & 0xFF);
            EXPECT_NEAR(int(last[i]), want, 12) << path << " at " << x << "," << y << " channel " << i;
        }
    }
}

// evcSetFileFormat(1) makes the next recording an MP4 that today's players
// take; 0 brings back the Windows Media file, and an unknown value changes nothing.
TEST_F(LensixRecordingTest, FileFormatOneRecordsH264AndAacInMp4AndZeroGoesBackToWmv)
{
    // Ends with a still picture of one colour, which the last frame must show.
    testing::RecordedSpan span;
    auto record = [&](const std::string& path, std::chrono::milliseconds length, std::uint32_t last) {
        ASSERT_EQ(lensix.CallLong(8, {Variant::Long(0)}), 0);
        ASSERT_EQ(lensix.CallLong(1, {Variant::Bstr(ToBstr(path)), Variant::Long(0), Variant::Long(100),
                                      Variant::Long(80), Variant::Long(640), Variant::Long(480)}),
                  0);
        span = {};
        span.Starting([&] { EXPECT_EQ(lensix.CallLong(7, {Variant::Long(0)}), 0); });
        Wait(length);
        testing::ColourWindow cover(100, 80, 640, 480, last);
        Wait(std::chrono::milliseconds(700));
        // Taken by the next start only: the running recording stays what it began as.
        EXPECT_EQ(lensix.CallLong(22, {Variant::Long(0)}), 0);
        span.Ending([&] { EXPECT_EQ(lensix.CallLong(2, {Variant::Long(0)}), 0); });
    };

    const std::string mp4 = registryDir.File("lesson.mp4");
    EXPECT_EQ(lensix.CallLong(22, {Variant::Long(1)}), 0);
    EXPECT_EQ(lensix.CallLong(22, {Variant::Long(2)}), -1) << "unknown formats are refused";
    EXPECT_EQ(lensix.CallLong(22, {Variant::Long(-1)}), -1);
    lensix.CallVoid(10, {Variant::Long(666666)});  // 15 frames per second
    record(mp4, std::chrono::milliseconds(2300), 0x30C060);

    const auto probe = testing::ProbeFile(mp4);
    ASSERT_TRUE(probe.ok) << mp4;
    EXPECT_NE(probe.Get("format.format_name").find("mp4"), std::string::npos) << probe.Get("format.format_name");
    ASSERT_NO_FATAL_FAILURE(ExpectRecordedStreams(mp4, probe, {"h264", 15.0, "aac", 48000, span}));
    EXPECT_EQ(probe.Stream(probe.StreamOf("video"), "pix_fmt"), "yuv420p");
    // The index comes first, so players can start before the whole file is there.
    EXPECT_EQ(TopLevelBoxes(mp4), "ftyp moov free mdat");
    ExpectLastFrameColour(mp4, 0x30C060);

    const std::string wmv = registryDir.File("after.wmv");
    record(wmv, std::chrono::milliseconds(1000), 0xC03060);
    qt->DestroyControlWindow();
    const auto back = testing::ProbeFile(wmv);
    ASSERT_TRUE(back.ok) << wmv;
    EXPECT_EQ(back.Get("format.format_name"), "asf");
    EXPECT_EQ(back.Stream(back.StreamOf("video"), "codec_name"), "wmv2");
    EXPECT_EQ(back.Stream(back.StreamOf("audio"), "codec_name"), "wmav2");
    ExpectLastFrameColour(wmv, 0xC03060);
}

// The container installs its prompter once; the control, loaded by CLSID from
// its own library, must ask that prompter and not a copy of its own, or the
// container's answers never reach it and a real dialog waits for nobody.
TEST(LensixPrompterTest, TheContainersPrompterAnswersTheControlsMessageBoxes)
{
    testing::TempDir registryDir;
    ::setenv("SLATIX_REGISTRY_DIR", registryDir.Path().c_str(), 1);
    const ServerLibrary lib = LoadServerLibrary(LibraryPath());
    ASSERT_NE(lib.handle, nullptr) << lib.error;
    ASSERT_EQ(lib.registerServer(), S_OK);
    ComPtr<IDispatch> control;
    ASSERT_EQ(CoCreateInstance(kClsid, nullptr, IID_IDispatch, control.ReleaseAndGetAddressOf()), S_OK);
    ::unsetenv("SLATIX_REGISTRY_DIR");

    ScriptedPrompter prompter;
    prompter.messageAnswers = {IDOK, IDOK};
    ScopedPrompter scope(prompter);
    // A real dialog would wait for a user: close it so the test fails instead of hanging.
    QStringList realDialogs;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            realDialogs << modal->windowTitle();
            modal->close();
        }
    });
    closer.start(100);

    DispatchDriver lensix(control);
    EXPECT_EQ(lensix.CallVoid(-552), S_OK);  // AboutBox
    {
        testing::NoPulseServer none;
        lensix.CallLong(5, {Variant::Long(0)});  // evcPause: no sound server, so no mixer to mute
    }

    EXPECT_TRUE(realDialogs.isEmpty()) << realDialogs.join(QStringLiteral(", ")).toStdString();
    ASSERT_EQ(prompter.shown.size(), 2u) << "the container's prompter never saw the control's boxes";
    for (const auto& shown : prompter.shown) EXPECT_EQ(shown.kind, QStringLiteral("MessageBox"));
    EXPECT_EQ(prompter.shown[0].caption, QStringLiteral("关于 Lensix Control"));
    EXPECT_EQ(prompter.shown[0].text, QStringLiteral("Lensix Control，版本 1.0.2"));
    EXPECT_EQ(prompter.shown[1].caption, QStringLiteral("Lensix"));
    EXPECT_EQ(prompter.shown[1].text, QStringLiteral("没有找到混音设备!"));
    EXPECT_TRUE(prompter.messageAnswers.empty()) << "each box took its scripted answer";
}

}  // namespace
}  // namespace slatix::lensix
