// The camera preview of CFilterManage: camera → sample grabber → video
// renderer, shown in a child window of the owner, with snapshots through the
// grabber's callback.

#include <QWidget>
#include <cstdarg>
#include <cstdio>

#include "Lensix/camera/property_dialog.h"
#include "Lensix/camera/snapshot.h"
#include "Lensix/control/filter_manage.h"
#include "platform/win/prompter.h"

namespace slatix::lensix {

namespace {
constexpr const char16_t* kNoCameraText = u"没有检测到摄像头,请正确安装设置后使用此拍照功能!";
constexpr const char16_t* kNoCameraCaption = u"摄像头检测";
constexpr const char* kPlayCapCaption = "PlayCap Message";
constexpr int kMessageLimit = 1022;

// Builds the format asked of the camera: 24-bit RGB at the given size, with the image size derived
// as three bytes a pixel, so 640 by 480 asks for 921600 bytes.
MediaType Rgb24Request(int width, int height)
{
    VideoInfoHeader vih;  // only the size and the image size are set
    vih.bmiHeader.biSize = 0;
    vih.bmiHeader.biWidth = width;
    vih.bmiHeader.biHeight = height;
    vih.bmiHeader.biSizeImage = std::uint32_t(width * height * 3);
    MediaType mt;
    mt.majortype = MEDIATYPE_Video;
    mt.subtype = MEDIASUBTYPE_RGB24;
    mt.formattype = FORMAT_VideoInfo;
    mt.format = vih.ToBytes();
    return mt;
}
}  // namespace

// Formats into a buffer of kMessageLimit plus one bytes; vsnprintf cuts longer text at 1022
// characters and still terminates it, so an overlong message loses its tail. The box has no owner
// window.
void CFilterManage::ShowPlayCapMessage(const char* format, ...)
{
    char text[kMessageLimit + 1];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    GetPrompter().MessageBox(nullptr, QString::fromUtf8(text), QString::fromLatin1(kPlayCapCaption),
                             MB_OK | MB_ICONERROR);
}

long CFilterManage::StartCaptureVideo(HWND owner)
{
    // A running recording is not given up for a preview.
    if (m_writer) return -1;
    // s_ownerWindow is stored first because BuildPreview, ResizeVideoWindow and CaptureVideoResume
    // all read it, even when this call ends up closing the preview.
    s_ownerWindow = owner;
    // Works as a toggle: s_previewState is set to 2 only when BuildPreview has run the graph, so a
    // call while the preview runs tears it down and returns -1 instead of building a second one.
    if (s_previewState == 2) {
        CloseVideoCapture();
        return -1;
    }
    // On failure everything built so far is released through CloseVideoCapture; the build's second
    // result code is reported as 2, and E_FAIL, which the missing-camera path returns, as -1.
    const HRESULT hr = BuildPreview();
    if (FAILED(hr)) {
        CloseVideoCapture();
        if (hr == kPreviewBuildResultTwo) return 2;
        if (hr == E_FAIL) return -1;
    }
    return 0;
}

// Builds and runs the chain in a fixed order: add each filter, connect camera to grabber and
// grabber to renderer, read the size really agreed, hook the snapshot callback, place the video
// window in the owner, then run. Each failure returns early and leaves what was built in the
// members for the caller to close.
HRESULT CFilterManage::BuildPreview()
{
    // One graph at a time: a recording graph that is left over goes first.
    DestroyGraph();
    m_graph = std::make_unique<FilterGraph>();
    m_videoWindow = std::make_unique<VideoWindow>();
    const HWND owner = s_ownerWindow;
    // The owner handle is captured by value, so graph notifications go to the window given for
    // this build even if s_ownerWindow changes later; CloseVideoCapture clears the callback.
    m_graph->SetNotifyCallback([owner] { PostMessage(owner, kGraphNotifyMessage, 0, 0); });

    m_grabber = std::make_shared<SampleGrabber>();

    // An empty camera factory and a factory that yields nothing both end here, with the no-camera
    // prompt and E_FAIL.
    auto camera = m_env.camera ? m_env.camera() : nullptr;
    if (!camera) {
        GetPrompter().MessageBox(WidgetFromHandle(owner), QString::fromStdU16String(kNoCameraText),
                                 QString::fromStdU16String(kNoCameraCaption), MB_OK | MB_ICONINFORMATION);
        return E_FAIL;
    }
    m_cameraFilter = std::make_shared<CameraSource>(std::move(camera));
    HRESULT hr = m_graph->AddFilter(m_cameraFilter, "Video Capture");
    if (FAILED(hr)) {
        ShowPlayCapMessage(
            "Couldn't add the capture filter to the graph!  hr=0x%x\r\n\r\nIf you have a working video capture "
            "device, please make sure\r\nthat it is connected and is not being used by another "
            "application.\r\n\r\nThe sample will now close.",
            unsigned(hr));
        // Cleared so that CloseVideoCapture, which stops the graph only when a camera filter is
        // present, skips the stop for a graph that never got one.
        m_cameraFilter.reset();
        return hr;
    }
    // The result of this request is ignored; the size actually used is read back from the
    // grabber's connection further down.
    if (auto* config = Query<AMStreamConfig>(*m_cameraFilter)) {
        const MediaType request = Rgb24Request(640, 480);
        config->SetFormat(&request);  // what the camera makes of it is its business
    }

    // The grabber's type leaves the format open, so whatever RGB24 frame size the camera settles
    // on can connect.
    MediaType grab;
    grab.majortype = MEDIATYPE_Video;
    grab.subtype = MEDIASUBTYPE_RGB24;
    hr = m_grabber->SetMediaType(grab);
    if (FAILED(hr)) return hr;
    if (FAILED(m_grabber->SetMediaType(grab))) {
        GetPrompter().MessageBox(nullptr, QStringLiteral("不能初始化SampleGrabber媒体类型"),
                                 QString::fromLatin1(kPlayCapCaption), MB_OK | MB_ICONERROR);
    }
    hr = m_graph->AddFilter(m_grabber, "Grabber");
    if (FAILED(hr)) {
        ShowPlayCapMessage("Could not put sample grabber in graph");
        return hr;
    }

    m_renderer = std::make_shared<VideoRenderer>(m_videoWindow->Slot());
    m_graph->AddFilter(m_renderer, "Video Renderer");
    // The renderer is connected only if the camera-to-grabber link succeeded; the first failing hr
    // is the one reported.
    hr = m_graph->ConnectDirect(m_cameraFilter->Stream(), m_grabber->Input());
    if (SUCCEEDED(hr)) hr = m_graph->ConnectDirect(m_grabber->Output(), m_renderer->Input());
    if (FAILED(hr)) {
        ShowPlayCapMessage(
            "Couldn't render the video capture stream.  hr=0x%x\r\nThe capture device may already be in use by "
            "another application.\r\n\r\nThe sample will now close.",
            unsigned(hr));
        return hr;
    }

    MediaType connected;
    hr = m_grabber->GetConnectedMediaType(connected);
    if (FAILED(hr) || !connected.VideoInfo()) {
        ShowPlayCapMessage("Could not read the connected media type");
        return FAILED(hr) ? hr : E_FAIL;
    }
    // The negotiated frame size goes to the shared grabber callback, so snapshots use the real
    // size rather than the 640 by 480 that was asked.
    const auto vih = *connected.VideoInfo();
    CSampleGrabberCB::Instance().SetFrameSize(vih.bmiHeader.biWidth, vih.bmiHeader.biHeight);

    // Samples are buffered and the grabber keeps delivering every frame instead of stopping after
    // one, so a snapshot can be requested at any time.
    m_grabber->SetBufferSamples(true);
    m_grabber->SetOneShot(false);
    hr = m_grabber->SetCallback(&CSampleGrabberCB::Instance(), 1);
    if (FAILED(hr)) {
        GetPrompter().MessageBox(nullptr, QStringLiteral("Could not call callback method BufferCB()."), QString(),
                                 MB_OK);
        return hr;
    }

    // The owner is set first because ResizeVideoWindow places the video inside the owner's client
    // area; the window is shown only once it has its size.
    hr = m_videoWindow->put_Owner(owner);
    if (SUCCEEDED(hr)) hr = m_videoWindow->put_WindowStyle(WS_CHILD | WS_CLIPCHILDREN);
    if (SUCCEEDED(hr)) {
        ResizeVideoWindow();
        hr = m_videoWindow->put_Visible(true);
    }
    if (FAILED(hr)) {
        ShowPlayCapMessage("Couldn't initialize video window!  hr=0x%x", unsigned(hr));
        return hr;
    }

    hr = m_graph->Run();
    if (FAILED(hr)) {
        ShowPlayCapMessage("Couldn't run the graph!  hr=0x%x", unsigned(hr));
        return hr;
    }
    s_previewState = 2;
    return S_OK;
}

// Drains every queued graph event so the queue does not grow; with no graph there is nothing to
// drain.
void CFilterManage::HandleGraphEvent()
{
    if (!m_graph) return;
    GraphEvent event;
    while (m_graph->GetEvent(event)) {
        // Taken and let go; nothing acts on them.
    }
}

// Tears down in reverse of the build and works on a partial build or a second call: stop the graph
// before anything is freed, clear the notify callback so nothing is posted afterwards, detach the
// window from its owner, then release the graph and filters. The preview state is reset in every
// case.
void CFilterManage::CloseVideoCapture()
{
    if (m_graph && m_cameraFilter) m_graph->Stop();
    s_previewState = 0;
    if (m_graph && m_cameraFilter) m_graph->SetNotifyCallback({});
    if (m_videoWindow) {
        m_videoWindow->put_Visible(false);
        m_videoWindow->put_Owner(0);
    }
    if (m_cameraFilter || m_grabber || m_renderer) {
        DestroyGraph();
        m_grabber.reset();
        m_renderer.reset();
        m_cameraFilter.reset();
    }
    m_videoWindow.reset();
}

void CFilterManage::NotifyVideoOwnerMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (m_videoWindow) m_videoWindow->NotifyOwnerMessage(hwnd, msg, wParam, lParam);
}

// Keeps a 4:3 frame as tall as the owner's client area and centred across it: for 800 by 480 the
// frame is 640 wide at x 80, while a client narrower than the frame gives a negative x and cuts
// both sides.
void CFilterManage::ResizeVideoWindow()
{
    if (!m_videoWindow || !s_ownerWindow) return;
    QWidget* owner = WidgetFromHandle(s_ownerWindow);
    if (!owner) return;
    const QRect client = owner->contentsRect();
    const int h = client.height();
    const int w = int(double(h) * 4.0 / 3.0);
    m_videoWindow->SetWindowPosition((client.width() - w) / 2, 0, w, h);
}

// Hides the video and detaches it from the owner; CaptureVideoResume reverses this, reattaching
// before showing. Both do nothing without a graph and a window.
void CFilterManage::CaptureVideoPause()
{
    if (!m_graph || !m_videoWindow) return;
    m_graph->Pause();
    m_videoWindow->put_Visible(false);
    m_videoWindow->put_Owner(0);
}

void CFilterManage::CaptureVideoResume()
{
    if (!m_graph || !m_videoWindow) return;
    m_graph->Run();
    m_videoWindow->put_Owner(s_ownerWindow);
    m_videoWindow->put_Visible(true);
}

void CFilterManage::CaptureAVConfig(long value)
{
    // Only value 2 opens the camera's property dialog over the owner window; any other value, or
    // no camera, does nothing.
    if (value != 2 || !m_cameraFilter) return;
    ShowCameraProperties(m_cameraFilter->Device(), WidgetFromHandle(s_ownerWindow));
}

// Nothing is written here; the file name is handed to the grabber's callback, which takes the
// snapshot from the frames it receives.
void CFilterManage::CaptureImageSaveBitMap(const std::u16string& fileName)
{
    CSampleGrabberCB::Instance().RequestSnapshot(fileName);
}

}  // namespace slatix::lensix
