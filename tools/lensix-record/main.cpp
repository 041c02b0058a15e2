// lensix-record: records the screen and the microphone into a .wmv file by
// driving the capture control through its dispatch interface only, in the
// order the whiteboard uses, for scripts and checks.
//
//   lensix-record --out FILE.wmv --seconds S [--fps 5|15|25|30]
//                 [--region X,Y,W,H] [--pause-at T:D]...
//
// S is the wall-clock time from start to stop, pauses included; --pause-at 3:2
// pauses 3 s after the start for 2 s. A loaded machine runs the schedule's
// timers and the control's calls late, so the program prints the time it kept
// the recording running as the calls allow it: at least from each run or
// resume call's return to the next pause or stop call, at most from each run
// or resume call to the next pause or stop call's return:
//   lensix-record: recorded between 3.004 and 3.019 s The control comes from the registry
// store when registered, otherwise from libLensix.so beside this program.
// SIGINT and SIGTERM stop the recording early and keep the file.
// Exit status: 0 only when the file was written; 1 usage; 2 the control
// cannot be created; 3 the recording could not start; 4 no usable file.

#include <fcntl.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "lib/text/utf.h"
#include "lib/timing/recorded_span.h"
#include "platform/com/com.h"

using namespace slatix;

namespace {

constexpr CLSID kClsidLensix = MakeGuid("{DEB020CF-1088-43FB-B21E-38D6329ADE63}");
constexpr DISPID kStart = 1, kStop = 2, kIsRecording = 3, kPause = 5, kResume = 6, kRun = 7, kInitSound = 8,
                 kSetVideoFps = 10;

// A stop signal writes a byte here; the event loop watches the other end, so
// nothing has to look for the signal on a timer.
int g_signalPipe[2] = {-1, -1};
void OnSignal(int)
{
    const int saved = errno;
    [[maybe_unused]] const auto written = ::write(g_signalPipe[1], "s", 1);
    errno = saved;
}

// Nobody is there to answer the control's message boxes: each one is printed
// and closed as soon as it shows.
class BoxAnswerer : public QObject
{
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto* box = qobject_cast<QMessageBox*>(watched)) {
                QTimer::singleShot(0, box, [box] {
                    std::fprintf(stderr, "lensix-record: message \"%s\": %s\n", qPrintable(box->windowTitle()),
                                 qPrintable(box->text()));
                    box->done(QMessageBox::Ok);
                });
            }
        }
        return false;
    }
};

// Closes the control's window and lets the control go, at the latest when it
// goes out of scope.
class ControlWindowCloser
{
public:
    explicit ControlWindowCloser(ComPtr<IDispatch>& control) : m_control(control) {}
    ~ControlWindowCloser() { Close(); }
    ControlWindowCloser(const ControlWindowCloser&) = delete;
    ControlWindowCloser& operator=(const ControlWindowCloser&) = delete;
    void Close()
    {
        if (!m_control) return;
        if (auto window = m_control.As<IQtControl>(IID_IQtControl)) window->DestroyControlWindow();
        m_control.Reset();
    }

private:
    ComPtr<IDispatch>& m_control;
};

struct Options
{
    std::string out;
    double seconds = 0;
    int fps = 15;
    bool haveRegion = false;
    int x = 0, y = 0, w = 0, h = 0;
    std::vector<std::pair<double, double>> pauses;  // start, length (seconds)
};

void Usage()
{
    std::fprintf(stderr,
                 "usage: lensix-record --out FILE.wmv --seconds S [--fps 5|15|25|30] [--region X,Y,W,H] "
                 "[--pause-at T:D]...\n");
}

bool Parse(int argc, char** argv, Options& o)
{
    // Every option takes a value.
    if ((argc - 1) % 2 != 0) return false;
    for (int i = 1; i < argc; i += 2) {
        const std::string a = argv[i];
        const char* v = argv[i + 1];
        if (a == "--out") {
            o.out = v;
        } else if (a == "--seconds") {
            o.seconds = std::atof(v);
        } else if (a == "--fps") {
            o.fps = std::atoi(v);
            if (o.fps != 5 && o.fps != 15 && o.fps != 25 && o.fps != 30) return false;
        } else if (a == "--region") {
            if (std::sscanf(v, "%d,%d,%d,%d", &o.x, &o.y, &o.w, &o.h) != 4 || o.w <= 0 || o.h <= 0) return false;
            o.haveRegion = true;
        } else if (a == "--pause-at") {
            double t = 0, d = 0;
            if (std::sscanf(v, "%lf:%lf", &t, &d) != 2 || t < 0 || d <= 0) return false;
            o.pauses.emplace_back(t, d);
        } else {
            return false;
        }
    }
    return !o.out.empty() && o.seconds > 0;
}

// The frame duration the whiteboard passes for a rate.
std::int32_t FrameDuration(int fps)
{
    switch (fps) {
        case 5:
            return 2000000;
        case 25:
            return 400000;
        case 30:
            return 333333;
        default:
            return 666666;
    }
}

bool ScreenSize(int& width, int& height)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const bool ok = c && !xcb_connection_has_error(c);
    if (ok) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        width = screen->width_in_pixels;
        height = screen->height_in_pixels;
    }
    if (c) xcb_disconnect(c);
    return ok;
}

ComPtr<IDispatch> CreateControl(std::string& error)
{
    ComPtr<IDispatch> control;
    if (SUCCEEDED(CoCreateInstance(kClsidLensix, nullptr, IID_IDispatch, control.ReleaseAndGetAddressOf())))
        return control;
    const std::string library = (std::filesystem::path(ProgramFileName()).parent_path() / "libLensix.so").string();
    const ServerLibrary lib = LoadServerLibrary(library);
    if (!lib.handle || !lib.getClassObject) {
        error = "the capture control is not registered and " + library + " cannot be loaded" +
                (lib.error.empty() ? "" : ": " + lib.error);
        return nullptr;
    }
    ComPtr<IClassFactory> factory;
    if (FAILED(lib.getClassObject(kClsidLensix, IID_IClassFactory, factory.ReleaseAndGetAddressOf())) ||
        FAILED(factory->CreateInstance(nullptr, IID_IDispatch, control.ReleaseAndGetAddressOf()))) {
        error = "the capture control cannot be created";
        return nullptr;
    }
    return control;
}

// An ASF file starts with its header object's identity.
bool LooksWritten(const std::string& path)
{
    static const unsigned char kAsfHeader[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                                 0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
    std::ifstream in(path, std::ios::binary);
    unsigned char head[16] = {};
    if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return false;
    std::error_code ec;
    return std::memcmp(head, kAsfHeader, sizeof head) == 0 && std::filesystem::file_size(path, ec) > 4096;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!Parse(argc, argv, options)) {
        Usage();
        return 1;
    }
    // The control shows nothing here; its windows need no display of their own.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BoxAnswerer answerer;
    app.installEventFilter(&answerer);
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::perror("lensix-record: pipe");
        return 3;
    }
    QSocketNotifier interruptions(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&interruptions, &QSocketNotifier::activated, &app, &QApplication::quit);
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);

    if (!options.haveRegion) {
        if (!ScreenSize(options.w, options.h)) {
            std::fprintf(stderr, "lensix-record: cannot reach the X server to learn the screen size\n");
            return 3;
        }
    }
    CoInitialize();
    std::string error;
    ComPtr<IDispatch> control = CreateControl(error);
    if (!control) {
        std::fprintf(stderr, "lensix-record: %s\n", error.c_str());
        return 2;
    }
    QWidget host;  // the hidden window the control lives in, as in the whiteboard
    if (auto window = control.As<IQtControl>(IID_IQtControl)) window->CreateControlWindow(&host, QRect(0, 0, 8, 8), 1);
    // The control's window runs the stop sequence as it closes, which may show
    // a message box: it must close while the host still stands, on every way
    // out, not be deleted as the host's child (a box shown from that deletion
    // ran an event loop over half-destroyed widgets and crashed).
    ControlWindowCloser closer(control);
    DispatchDriver lensix(control);

    lensix.CallVoid(kSetVideoFps, {Variant::Long(FrameDuration(options.fps))});
    if (lensix.CallLong(kInitSound, {Variant::Long(0)}) != 0)
        std::fprintf(stderr, "lensix-record: no sound input found; recording the screen alone\n");
    // The control takes names as UTF-16; a file name that is not UTF-8 has no exact form there.
    const auto outName = Utf8ToUtf16Strict(options.out);
    if (!outName) {
        std::fprintf(stderr, "lensix-record: the output name is not valid UTF-8\n");
        return 2;
    }
    const std::int32_t started =
        lensix.CallLong(kStart, {Variant::Bstr(*outName), Variant::Long(0), Variant::Long(options.x),
                                 Variant::Long(options.y), Variant::Long(options.w), Variant::Long(options.h)});
    if (started != 0) {
        std::fprintf(stderr, "lensix-record: the recording could not start (see the messages above)\n");
        return 3;
    }
    timing::RecordedSpan span;
    span.Starting([&] { lensix.CallLong(kRun, {Variant::Long(0)}); });

    // The schedule: pauses and resumes at their wall-clock times, then the stop.
    const auto ms = [](double s) { return int(s * 1000.0 + 0.5); };
    for (const auto& [at, length] : options.pauses) {
        if (at >= options.seconds) continue;
        QTimer::singleShot(ms(at), Qt::PreciseTimer, &app,
                           [&] { span.Ending([&] { lensix.CallLong(kPause, {Variant::Long(0)}); }); });
        QTimer::singleShot(ms(std::min(at + length, options.seconds)), Qt::PreciseTimer, &app,
                           [&] { span.Starting([&] { lensix.CallLong(kResume, {Variant::Long(0)}); }); });
    }
    // Precise timers: coarse ones may fire 5 % late, which would show in the file's length.
    QTimer::singleShot(ms(options.seconds), Qt::PreciseTimer, &app, &QApplication::quit);
    app.exec();

    const bool wasRecording = lensix.CallLong(kIsRecording) == 1;
    span.Ending([&] { lensix.CallLong(kStop, {Variant::Long(0)}); });
    std::printf("lensix-record: recorded between %.3f and %.3f s\n", span.Shortest(), span.Longest());
    std::fflush(stdout);
    lensix.CallLong(kStop, {Variant::Long(0)});  // harmless, as the whiteboard may do
    closer.Close();
    if (!LooksWritten(options.out)) {
        std::fprintf(stderr, "lensix-record: %s was not written\n", options.out.c_str());
        return 4;
    }
    if (!wasRecording && options.pauses.empty())
        std::fprintf(stderr, "lensix-record: the graph was not running at the end\n");
    return 0;
}
