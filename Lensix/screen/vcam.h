#pragma once
// CVCam: the push source that delivers a screen rectangle, or a window, as
// uncompressed 32-bit RGB frames (bottom-up rows, BGRX), one frame duration
// apart. Its one output pin prepares the only type it connects with in
// SetRegion; the writer downstream paces it (the pin itself never waits).
// The pointer is not drawn into the frames.

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "Lensix/graph/interfaces.h"
#include "Lensix/graph/pin_category.h"
#include "Lensix/graph/source.h"
#include "Lensix/screen/screen_grabber.h"
#include "lib/core/wintypes.h"

namespace slatix::lensix {

class CVCam;

class CVCamStream : public SourceStream, public AMStreamConfig, public CapturePinCategory
{
public:
    CVCamStream(HRESULT* phr, CVCam& filter, std::shared_ptr<ScreenGrabber> grabber);

    void SetFrameDuration(std::int32_t duration) { m_frameDuration = duration; }
    std::int32_t FrameDuration() const { return m_frameDuration; }
    // Must follow SetFrameDuration: the type it prepares carries the duration.
    // Window 0 is the whole screen.
    void SetRegion(HWND window, int left, int top, int right, int bottom);

    // Pin.
    HRESULT GetMediaType(int position, MediaType& out) override;
    HRESULT CheckMediaType(const MediaType& mt) override;
    HRESULT SetMediaType(const MediaType& mt) override;
    HRESULT DecideBufferSize(MemAllocator& allocator, AllocatorProperties& request) override;

    // AMStreamConfig.
    HRESULT SetFormat(const MediaType* mt) override;
    HRESULT GetFormat(MediaType& out) override;
    HRESULT GetNumberOfCapabilities(int& count, int& size) override;
    HRESULT GetStreamCaps(int index, MediaType& mt, std::vector<std::uint8_t>* caps) override;

    // Quality messages from downstream change nothing.
    HRESULT Notify() { return S_OK; }

    int FrameWidth() const { return m_frameWidth; }
    int FrameHeight() const { return m_frameHeight; }
    int BytesPerPixel() const { return m_bytesPerPixel; }

    // How far the frames may fall behind the stream time before the source skips ahead.
    static constexpr REFERENCE_TIME kMaxLag = 10'000'000;

    // Exposed so tests can drive one frame without a running graph.
    HRESULT FillBuffer(MediaSample& sample) override;

protected:
    HRESULT OnThreadCreate() override;

private:
    std::shared_ptr<ScreenGrabber> m_grabber;
    std::int32_t m_frameDuration = 0;
    HWND m_window = 0;
    WindowTarget m_target;  // m_window resolved when the region was set
    int m_left = 0, m_top = 0, m_right = 0, m_bottom = 0;
    int m_frameWidth = 0, m_frameHeight = 0, m_bytesPerPixel = 4;
    BitmapInfoHeader m_header;        // of the current type; the layout frames are written in
    REFERENCE_TIME m_sampleTime = 0;  // streaming thread
    std::mutex m_captureLock;         // one frame's capture

    // Where the previous frame went, to read only what changed since.
    struct Layout
    {
        RECT block;  // on the screen
        std::ptrdiff_t stride = 0;
        long size = 0;
        int height = 0;  // of the stored layout
        friend bool operator==(const Layout&, const Layout&) = default;
    };
    std::uint64_t m_sequence = 0;        // frames filled; streaming thread
    std::uint64_t m_previousBuffer = 0;  // guarded by m_captureLock
    Layout m_previousLayout;             // guarded by m_captureLock
    std::vector<RECT> m_changes;         // guarded by m_captureLock
};

class CVCam : public SourceFilter
{
public:
    static constexpr Guid kClassId = MakeGuid("9FC05C65-ED20-418F-B838-81E522862B6A");

    // *phr becomes E_FAIL (and the reason goes to standard output) when no
    // screen can be opened: no X server, a Wayland session, an unusable format.
    explicit CVCam(HRESULT* phr, const GrabberFactory& factory = OpenX11Grabber);

    void SetFrameDuration(std::int32_t duration) { m_stream->SetFrameDuration(duration); }
    void SetRegion(HWND window, int left, int top, int right, int bottom)
    {
        m_stream->SetRegion(window, left, top, right, bottom);
    }
    CVCamStream& Stream() { return *m_stream; }

    // Where a window is on the screen (its frame included), and the screen's
    // size; false / 0 without a screen. The thread that owns the product's
    // windows (the UI thread) calls these and SetRegion: handles are resolved
    // there, never on the streaming thread.
    bool GetWindowRect(HWND window, RECT& out);
    int ScreenWidth();
    int ScreenHeight();

    void* NonDelegatingQueryInterface(InterfaceId id) override;

private:
    std::shared_ptr<ScreenGrabber> m_grabber;
    CVCamStream* m_stream;
};

}  // namespace slatix::lensix
