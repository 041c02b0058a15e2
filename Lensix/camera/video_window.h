#pragma once
// The preview's video window: a child widget of the owner window that shows
// the newest camera frame scaled to its size, and the renderer filter that
// feeds it.
//
// Threads: VideoWindow is a UI-thread object. The renderer's streaming thread
// never touches it: it leaves each frame in a FrameSlot and queues a call on
// the UI thread, which takes the frame and repaints the widget if it still
// exists.

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <mutex>

#include "Lensix/graph/renderer.h"
#include "platform/win/messages.h"

namespace slatix::lensix {

constexpr std::uint32_t WS_CHILD = 0x40000000;
constexpr std::uint32_t WS_CLIPCHILDREN = 0x02000000;

class VideoWidget : public QWidget
{
public:
    explicit VideoWidget(QWidget* parent = nullptr);
    void SetFrame(QImage frame);
    const QImage& Frame() const { return m_frame; }
    int FramesShown() const { return m_framesShown; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_frame;
    int m_framesShown = 0;
};

// Frames handed from the streaming thread to the UI thread; only the newest
// waits, older ones are replaced.
class FrameSlot : public std::enable_shared_from_this<FrameSlot>
{
public:
    void Post(QImage frame);           // any thread
    void Attach(VideoWidget* widget);  // UI thread

private:
    void Deliver();  // UI thread
    std::mutex m_mutex;
    QImage m_pending;                // guarded by m_mutex
    bool m_queued = false;           // guarded by m_mutex
    QPointer<VideoWidget> m_widget;  // UI thread only
};

// What the preview needs of a video window (owner, style, place, visibility),
// the way the system's video window interface offers it.
class VideoWindow
{
public:
    VideoWindow();
    ~VideoWindow();
    VideoWindow(const VideoWindow&) = delete;
    VideoWindow& operator=(const VideoWindow&) = delete;

    // 0 detaches the window from any owner (and hides it).
    HRESULT put_Owner(HWND owner);
    HWND Owner() const { return m_owner; }
    HRESULT put_WindowStyle(std::uint32_t style);
    HRESULT SetWindowPosition(int left, int top, int width, int height);
    HRESULT put_Visible(bool visible);
    // Messages of the owner that concern the video: a resize or repaint
    // updates the picture; everything else is ignored.
    HRESULT NotifyOwnerMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

    VideoWidget* Widget() const { return m_widget.data(); }
    std::shared_ptr<FrameSlot> Slot() const { return m_slot; }

private:
    QPointer<VideoWidget> m_widget;
    std::shared_ptr<FrameSlot> m_slot = std::make_shared<FrameSlot>();
    HWND m_owner = 0;
    std::uint32_t m_style = 0;
};

class VideoRenderer;

class VideoRendererInput : public InputPin
{
public:
    explicit VideoRendererInput(VideoRenderer& owner);
    HRESULT CheckMediaType(const MediaType& mt) override;
    HRESULT Receive(MediaSample& sample) override;

private:
    VideoRenderer& m_owner;
};

// Shows video frames (24- or 32-bit RGB) through a FrameSlot.
class VideoRenderer : public RendererFilter
{
public:
    static constexpr Guid kClassId = MakeGuid("70E102B0-5556-11CE-97C0-00AA0055595A");
    explicit VideoRenderer(std::shared_ptr<FrameSlot> slot);
    int PinCount() override { return 1; }
    Pin* GetPin(int index) override { return index == 0 ? &m_input : nullptr; }
    VideoRendererInput& Input() { return m_input; }

private:
    friend class VideoRendererInput;
    std::shared_ptr<FrameSlot> m_slot;
    VideoRendererInput m_input;
};

// A bottom-up (or top-down) 24/32-bit DIB as an image.
QImage ImageFromDib(const std::uint8_t* data, std::size_t size, const BitmapInfoHeader& header);

}  // namespace slatix::lensix
