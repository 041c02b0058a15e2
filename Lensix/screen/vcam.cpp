#include "Lensix/screen/vcam.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

#include "Lensix/graph/byte_io.h"
#include "Lensix/graph/filter_graph.h"

namespace slatix::lensix {

namespace {

int RoundUpEven(int v) { return v % 2 ? v + 1 : v; }

// VIDEO_STREAM_CONFIG_CAPS, 128 bytes.
std::vector<std::uint8_t> VideoCaps()
{
    std::vector<std::uint8_t> b(128, 0);
    const auto guid = GuidBytes(FORMAT_VideoInfo);
    std::memcpy(b.data(), guid.data(), guid.size());
    auto w = ByteWriter::Filling(std::span(b).subspan(16));
    w.u32(0);                       // video standard
    w.i32(640).i32(480);            // input size
    w.i32(80).i32(60);              // minimum cropping size
    w.i32(640).i32(480);            // maximum cropping size
    w.i32(80).i32(60);              // cropping granularity
    w.i32(0).i32(0);                // cropping alignment
    w.i32(80).i32(60);              // minimum output size
    w.i32(640).i32(480);            // maximum output size
    w.i32(0).i32(0);                // output granularity
    w.i32(0).i32(0).i32(0).i32(0);  // stretch and shrink taps
    w.u32(0);                       // alignment of the 64-bit fields
    w.i64(200000).i64(50000000);    // frame interval
    w.i32(23040).i32(368640000);    // bits per second
    return b;
}

}  // namespace

CVCamStream::CVCamStream(HRESULT* phr, CVCam& filter, std::shared_ptr<ScreenGrabber> grabber)
    : SourceStream(filter, "Virtual Cam"), m_grabber(std::move(grabber))
{
    if (phr) *phr = S_OK;
}

void CVCamStream::SetRegion(HWND window, int left, int top, int right, int bottom)
{
    std::lock_guard stateLock(Filter().StateLock());
    const WindowTarget native = window ? ResolveWindow(window) : WindowTarget{};
    {
        std::lock_guard lock(m_captureLock);
        m_window = window;
        m_target = native;
        m_left = left;
        m_top = top;
        m_right = right;
        m_bottom = bottom;
    }
    MediaType prepared;
    GetMediaType(1, prepared);
    SetMediaType(prepared);
    std::lock_guard lock(m_captureLock);
    m_header = prepared.VideoInfo()->bmiHeader;
}

HRESULT CVCamStream::GetMediaType(int position, MediaType& out)
{
    if (position < 0) return E_INVALIDARG;
    if (position > 1) return VFW_S_NO_MORE_ITEMS;
    if (position == 0) {
        std::lock_guard lock(m_captureLock);
        out = m_mt;
        return S_OK;
    }
    VideoInfoHeader vih;
    BitmapInfoHeader& bih = vih.bmiHeader;
    bih.biSize = BitmapInfoHeader::kSize;
    if (m_window) {
        bih.biWidth = m_right;
        bih.biHeight = m_bottom;
    } else {
        bih.biWidth = RoundUpEven(m_right - m_left);
        bih.biHeight = RoundUpEven(m_bottom - m_top);
    }
    bih.biPlanes = 1;
    bih.biBitCount = 32;
    bih.biCompression = 0;
    bih.biSizeImage = DibImageSize(bih.biWidth, bih.biHeight, 32);
    bih.biClrImportant = 0;
    vih.AvgTimePerFrame = m_frameDuration;
    out = MediaType::Video(vih, SubtypeFromBitmapHeader(bih));
    out.bTemporalCompression = false;
    out.bFixedSizeSamples = true;
    out.lSampleSize = bih.biSizeImage;
    return S_OK;
}

HRESULT CVCamStream::CheckMediaType(const MediaType& mt)
{
    std::lock_guard lock(m_captureLock);
    return SameFormat(mt, m_mt) ? S_OK : E_INVALIDARG;
}

HRESULT CVCamStream::SetMediaType(const MediaType& mt)
{
    std::lock_guard lock(Filter().StateLock());
    std::lock_guard capture(m_captureLock);
    HRESULT hr = SourceStream::SetMediaType(mt);
    if (FAILED(hr)) return hr;
    const auto vih = mt.VideoInfo();
    if (!vih) return E_UNEXPECTED;
    m_frameWidth = vih->bmiHeader.biWidth;
    m_frameHeight = vih->bmiHeader.biHeight;
    switch (vih->bmiHeader.biBitCount) {
        case 8:
            m_bytesPerPixel = 1;
            break;
        case 16:
            m_bytesPerPixel = 2;
            break;
        case 24:
            m_bytesPerPixel = 3;
            break;
        case 32:
            m_bytesPerPixel = 4;
            break;
        default:
            break;
    }
    return S_OK;
}

HRESULT CVCamStream::DecideBufferSize(MemAllocator& allocator, AllocatorProperties&)
{
    std::lock_guard lock(Filter().StateLock());
    AllocatorProperties request{1, long(m_header.biSizeImage), 1, 0}, actual;
    HRESULT hr = allocator.SetProperties(request, actual);
    if (FAILED(hr)) return hr;
    return actual.cbBuffer < request.cbBuffer ? E_FAIL : S_OK;
}

HRESULT CVCamStream::OnThreadCreate()
{
    m_sampleTime = 0;
    std::lock_guard lock(m_captureLock);
    m_previousBuffer = 0;  // a new run starts from a full frame
    return S_OK;
}

HRESULT CVCamStream::FillBuffer(MediaSample& sample)
{
    std::uint8_t* data = sample.Pointer();
    const long size = sample.GetSize();

    REFERENCE_TIME frame = 0;
    std::optional<ChangedArea> changed;
    {
        std::lock_guard lock(m_captureLock);
        // The block to copy: the window's frame-size block from its top-left
        // corner, or the region from (left, top).
        int x = m_left, y = m_top, w = m_right - m_left, h = m_bottom - m_top;
        if (m_window) {
            RECT r;
            if (m_grabber && TargetRect(*m_grabber, m_target, r)) {
                x = r.left;
                y = r.top;
            }
            w = m_frameWidth;
            h = m_frameHeight;
        }
        // Rows are written bottom-up, lines of the block from the buffer's
        // first row, as many as the stored layout has room for; what is not
        // written stays black.
        const int dibWidth = m_header.biWidth;
        const int dibHeight = std::abs(m_header.biHeight);
        const std::ptrdiff_t stride = std::ptrdiff_t(DibImageSize(dibWidth, 1, m_header.biBitCount));
        w = std::min(w, dibWidth);
        h = std::min(h, dibHeight);
        const bool canGrab = m_grabber && w > 0 && h > 0 && m_header.biBitCount == 32 &&
                             stride * std::ptrdiff_t(h) <= std::ptrdiff_t(size);
        // Asked before grabbing, so drawing that lands meanwhile shows up next time.
        const bool known = canGrab && m_grabber->TakeChanges(m_changes);
        const Layout layout{RECT{x, y, x + w, y + h}, stride, size, dibHeight};
        // The buffer still holds the previous frame when the allocator kept its
        // storage and nothing about the block moved: only what changed is read.
        if (known && m_previousBuffer == sample.BufferId() && m_previousLayout == layout) {
            RECT dirty{};
            for (const RECT& r : m_changes) dirty = dirty.united(r);
            const RECT part{std::max(dirty.left, layout.block.left), std::max(dirty.top, layout.block.top),
                            std::min(dirty.right, layout.block.right), std::min(dirty.bottom, layout.block.bottom)};
            if (part.isEmpty()) {
                changed = ChangedArea{m_sequence + 1, 0, 0, 0, 0};
            } else {
                const int top = part.top - y;
                m_grabber->Grab(part.left, part.top, part.width(), part.height(),
                                data + stride * (h - 1 - top) + std::ptrdiff_t(part.left - x) * 4, -stride);
                // Picture rows count from the top of the stored layout; the block fills its last h rows
                // and its first w columns.
                changed = ChangedArea{m_sequence + 1, dibHeight - h + top, dibHeight - h + top + part.height(),
                                      part.left - x, part.right - x};
            }
        } else {
            std::memset(data, 0, std::size_t(size));
            if (canGrab) m_grabber->Grab(x, y, w, h, data + stride * (h - 1), -stride);
        }
        m_previousBuffer = sample.BufferId();
        m_previousLayout = layout;
        if (const auto vih = m_mt.VideoInfo()) frame = vih->AvgTimePerFrame;
    }
    // Every frame is numbered, so a consumer can tell whether it saw the one before.
    ++m_sequence;
    if (!changed) changed = ChangedArea{m_sequence, 0, std::abs(m_header.biHeight)};
    sample.SetChanges(changed);
    REFERENCE_TIME start = m_sampleTime;
    // Frames are timed by count, so a recorder starved of CPU for long falls
    // behind the clock for good, and its file ends up shorter than the lesson
    // (the sound is cut to the picture). A short stall is caught up frame by
    // frame; beyond kMaxLag the frames in between are skipped.
    REFERENCE_TIME now = 0;
    if (frame > 0 && SUCCEEDED(Filter().StreamTime(now)) && now - start > kMaxLag) start = now / frame * frame;
    const REFERENCE_TIME end = start + frame;
    m_sampleTime = end;
    sample.SetTime(start, end);
    sample.SetActualDataLength(size);
    sample.SetSyncPoint(true);
    return S_OK;
}

HRESULT CVCamStream::SetFormat(const MediaType* mt)
{
    if (!mt) return E_POINTER;
    SetMediaType(*mt);
    {
        std::lock_guard lock(m_captureLock);
        if (const auto vih = mt->VideoInfo()) m_header = vih->bmiHeader;
    }
    if (IsConnected()) {
        if (FilterGraph* graph = Filter().Graph()) graph->Reconnect(*this);
    }
    return S_OK;
}

HRESULT CVCamStream::GetFormat(MediaType& out)
{
    std::lock_guard lock(m_captureLock);
    out = m_mt;
    return S_OK;
}

HRESULT CVCamStream::GetNumberOfCapabilities(int& count, int& size)
{
    count = 8;
    size = 128;
    return S_OK;
}

HRESULT CVCamStream::GetStreamCaps(int index, MediaType& mt, std::vector<std::uint8_t>* caps)
{
    if (index < 0) return E_INVALIDARG;
    if (index >= 8) return S_FALSE;
    const int n = index == 0 ? 4 : index;
    VideoInfoHeader vih;
    vih.bmiHeader.biWidth = 80 * n;
    vih.bmiHeader.biHeight = 60 * n;
    vih.bmiHeader.biBitCount = 32;
    vih.bmiHeader.biPlanes = 1;
    mt = MediaType::Video(vih, MEDIASUBTYPE_RGB24);
    mt.lSampleSize = 0;
    if (caps) *caps = VideoCaps();
    return S_OK;
}

CVCam::CVCam(HRESULT* phr, const GrabberFactory& factory) : SourceFilter(kClassId)
{
    std::unique_ptr<ScreenGrabber> grabber;
    std::string error;
    HRESULT hr = factory ? factory(grabber, error) : E_FAIL;
    if (FAILED(hr)) {
        std::printf("Screen capture cannot start: %s\n", error.c_str());
        std::fflush(stdout);
    }
    m_grabber = std::move(grabber);
    HRESULT pinResult = S_OK;
    m_stream = static_cast<CVCamStream*>(AddPin(std::make_unique<CVCamStream>(&pinResult, *this, m_grabber)));
    if (phr) *phr = FAILED(hr) ? hr : pinResult;
}

bool CVCam::GetWindowRect(HWND window, RECT& out)
{
    return m_grabber && TargetRect(*m_grabber, ResolveWindow(window), out);
}

int CVCam::ScreenWidth() { return m_grabber ? m_grabber->ScreenWidth() : 0; }
int CVCam::ScreenHeight() { return m_grabber ? m_grabber->ScreenHeight() : 0; }

void* CVCam::NonDelegatingQueryInterface(InterfaceId id)
{
    if (id == InterfaceId::StreamConfig) return static_cast<AMStreamConfig*>(m_stream);
    if (id == InterfaceId::KsPropertySet) return static_cast<KsPropertySet*>(m_stream);
    return nullptr;
}

}  // namespace slatix::lensix
