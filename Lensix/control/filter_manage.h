#pragma once
// CFilterManage: builds and drives the capture control's graphs. The
// recording graph joins the microphone source, the screen source and the
// ASF writer; the camera preview joins the camera, the sample grabber and a
// video renderer. Both use the same graph fields, so only one exists at a time.
//
// Threads: UI thread only. The graphs' streaming threads reach the UI thread
// only by posting the graph-event message to the preview's owner window.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Lensix/audio/capture_device.h"
#include "Lensix/audio/microphone_source.h"
#include "Lensix/audio/mixer.h"
#include "Lensix/camera/camera_device.h"
#include "Lensix/camera/camera_source.h"
#include "Lensix/camera/sample_grabber.h"
#include "Lensix/camera/video_window.h"
#include "Lensix/graph/filter_graph.h"
#include "Lensix/screen/vcam.h"
#include "Lensix/writer/asf_writer.h"
#include "Lensix/writer/profile.h"

namespace slatix::lensix {

// Graph events of the preview are posted to its owner as WM_APP + 1.
constexpr UINT kGraphNotifyMessage = 0x8001;

class CFilterManage
{
public:
    // The platform pieces the graphs are made of; tests replace any of them.
    struct Environment
    {
        GrabberFactory screen = OpenX11Grabber;
        CaptureDeviceFactory microphone = MakePulseCaptureDevice;
        StatisticsSink statistics = WriteStatisticsToRegistry;
        std::function<std::unique_ptr<CodecCatalogue>()> codecs = MakeFfmpegCodecCatalogue;
        AsfWriter::SinkFactory sinks = MakeDefaultMuxSink;
        CameraFinder camera = FindFirstV4l2Camera;
        // Shows the mixer's "no mixer" message; nothing by default.
        MessageFn mixerMessage;
    };

    static constexpr std::int32_t kDefaultFrameDuration = 666666;  // 15 frames per second

    CFilterManage();
    explicit CFilterManage(Environment environment);
    ~CFilterManage();
    CFilterManage(const CFilterManage&) = delete;
    CFilterManage& operator=(const CFilterManage&) = delete;

    // Recording (evc… of the dispatch interface).
    int InitSound();
    // 0 on success, -1 on failure (also without a graph from InitSound).
    int Start(const std::u16string& fileName, HWND window, int left, int top, int width, int height);
    int RunGraph();
    void Stop();
    void Pause();
    void Resume();
    int IsRecording();
    int SetRecordWindow(HWND window);
    void SetFrameDuration(std::int32_t duration) { m_frameDuration = duration; }
    // The kind of file the next Start writes (0 Windows Media, 1 MP4); a
    // recording in progress keeps its own. 0 when taken, -1 for an unknown value.
    int SetFileFormat(long format);
    FileFormat GetFileFormat() const { return m_fileFormat; }
    std::int32_t FrameDuration() const { return m_frameDuration; }
    void DestroyGraph();

    // Camera preview.
    long StartCaptureVideo(HWND owner);
    void HandleGraphEvent();
    void CloseVideoCapture();
    void NotifyVideoOwnerMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    void ResizeVideoWindow();
    void CaptureVideoPause();
    void CaptureVideoResume();
    void CaptureAVConfig(long value);
    void CaptureImageSaveBitMap(const std::u16string& fileName);

    // The capture rectangle InitGraph uses for a region (window 0) or for a
    // window of the given on-screen size (see the rounding rules there).
    static RECT RegionRect(int left, int top, int width, int height);
    static RECT WindowCaptureRect(int windowWidth, int windowHeight);

    // What exists now, for tests and diagnostics.
    FilterGraph* Graph() const { return m_graph.get(); }
    AsfWriter* Writer() const { return m_writer.get(); }
    CVCam* ScreenSource() const { return m_screenSource.get(); }
    CAudioMicrophoneVCam* MicrophoneSource() const { return m_microphoneSource.get(); }
    VideoWindow* PreviewWindow() const { return m_videoWindow.get(); }
    CameraSource* CameraFilter() const { return m_cameraFilter.get(); }
    static HWND PreviewOwner() { return s_ownerWindow; }
    static int PreviewState() { return s_previewState; }

private:
    HRESULT InitGraph(const std::u16string& fileName, HWND window, int left, int top, int width, int height);
    bool EnumSourceFilterWithMoniker();
    HRESULT ConnectFilters(BaseFilter& from, BaseFilter& to);
    static Pin* FindPin(BaseFilter& filter, PinDirection direction);
    void MixerSteps();
    HRESULT BuildPreview();
    void ShowPlayCapMessage(const char* format, ...) __attribute__((format(printf, 2, 3)));

    Environment m_env;
    // In the order the graph manager declares them.
    std::shared_ptr<CameraSource> m_cameraFilter;
    std::shared_ptr<CVCam> m_screenSource;
    bool m_audioInputDevice = false;  // only proves that a sound input exists
    std::shared_ptr<CAudioMicrophoneVCam> m_microphoneSource;
    std::shared_ptr<AsfWriter> m_writer;
    std::unique_ptr<FilterGraph> m_graph;  // graph builder, media control and media event in one
    std::shared_ptr<SampleGrabber> m_grabber;
    std::shared_ptr<VideoRenderer> m_renderer;
    std::unique_ptr<VideoWindow> m_videoWindow;
    std::int32_t m_frameDuration = kDefaultFrameDuration;
    FileFormat m_fileFormat = FileFormat::Wmv;

    static HWND s_ownerWindow;  // process-wide, as the preview's owner is
    static int s_previewState;
};

}  // namespace slatix::lensix
