/*
 * Adapts a CameraDevice to the graph's push-source model. The stream offers exactly one media
 * type: 24-bit RGB at the size the camera last agreed to, and the stream-config calls change that
 * size only while unconnected. Streaming-thread creation starts the device and its destruction
 * stops it. Between those two points, each FillBuffer blocks on the device for a frame and copies
 * it into the sample. The filter owns the device and hands the stream a reference, so the filter's
 * destructor deactivates the stream first.
 */
#include "Lensix/camera/camera_source.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace slatix::lensix {

CameraStream::CameraStream(CameraSource& filter, CameraDevice& device)
    : SourceStream(filter, "Capture"), m_device(device)
{
    // Until asked otherwise the camera sends what it sends at VGA.
    m_device.SetFormat(640, 480, m_width, m_height);
}

MediaType CameraStream::TypeFor(int width, int height) const
{
    VideoInfoHeader vih;
    vih.bmiHeader.biWidth = width;
    vih.bmiHeader.biHeight = height;
    vih.bmiHeader.biPlanes = 1;
    vih.bmiHeader.biBitCount = 24;
    vih.bmiHeader.biSizeImage = DibImageSize(width, height, 24);
    return MediaType::Video(vih, MEDIASUBTYPE_RGB24);
}

HRESULT CameraStream::GetMediaType(int position, MediaType& out)
{
    if (position < 0) return E_INVALIDARG;
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    // Fails until the device has reported a positive size, for example when SetFormat failed.
    if (m_width <= 0 || m_height <= 0) return E_FAIL;
    out = TypeFor(m_width, m_height);
    return S_OK;
}

HRESULT CameraStream::CheckMediaType(const MediaType& mt)
{
    MediaType offered;
    if (FAILED(GetMediaType(0, offered))) return E_FAIL;
    // Only the single offered type passes, so a peer cannot pick another size through the
    // connection.
    return SameFormat(mt, offered) ? S_OK : E_INVALIDARG;
}

HRESULT CameraStream::DecideBufferSize(MemAllocator& allocator, AllocatorProperties&)
{
    // Two buffers, each holding one full frame, with alignment 1; the allocator's answer is
    // accepted only if each buffer holds a whole frame.
    AllocatorProperties request{2, long(DibImageSize(m_width, m_height, 24)), 1, 0}, actual;
    HRESULT hr = allocator.SetProperties(request, actual);
    if (FAILED(hr)) return hr;
    return actual.cbBuffer < request.cbBuffer ? E_FAIL : S_OK;
}

HRESULT CameraStream::SetFormat(const MediaType* mt)
{
    if (!mt) return E_POINTER;
    const auto vih = mt->VideoInfo();
    if (mt->majortype != MEDIATYPE_Video || !vih) return E_INVALIDARG;
    if (IsConnected()) return VFW_E_ALREADY_CONNECTED;
    // The absolute height is used because a negative biHeight marks a top-down DIB. The camera's
    // answer replaces the current size even when it differs from the request.
    return m_device.SetFormat(vih->bmiHeader.biWidth, std::abs(vih->bmiHeader.biHeight), m_width, m_height);
}

HRESULT CameraStream::GetFormat(MediaType& out) { return GetMediaType(0, out); }

HRESULT CameraStream::GetNumberOfCapabilities(int& count, int& size)
{
    // One capability; 128 is the byte size of the caps block that GetStreamCaps fills with zeros.
    count = 1;
    size = 128;
    return S_OK;
}

HRESULT CameraStream::GetStreamCaps(int index, MediaType& mt, std::vector<std::uint8_t>* caps)
{
    if (index < 0) return E_INVALIDARG;
    if (index > 0) return S_FALSE;
    if (caps) caps->assign(128, 0);
    return GetMediaType(0, mt);
}

HRESULT CameraStream::OnThreadCreate() { return m_device.StartStreaming(); }

HRESULT CameraStream::OnThreadDestroy()
{
    m_device.StopStreaming();
    return S_OK;
}

HRESULT CameraStream::FillBuffer(MediaSample& sample)
{
    for (;;) {
        // The 100 ms read timeout lets the loop notice a stop request within about that time
        // instead of blocking on a silent camera.
        if (StopRequested()) return S_FALSE;
        const HRESULT hr = m_device.ReadFrame(m_frame, 100);
        if (hr == S_FALSE) continue;
        if (FAILED(hr)) return hr;
        break;
    }
    // The copy is clipped to the sample's size, so a frame larger than the negotiated buffer is
    // truncated.
    const std::size_t n = std::min(m_frame.size(), std::size_t(sample.GetSize()));
    std::memcpy(sample.Pointer(), m_frame.data(), n);
    sample.SetActualDataLength(long(n));
    // Every frame is a whole image, so each sample is a sync point; no time stamps are set.
    sample.SetSyncPoint(true);
    return S_OK;
}

CameraSource::CameraSource(std::unique_ptr<CameraDevice> device) : SourceFilter(kClassId), m_device(std::move(device))
{
    // AddPin takes the unique_ptr and returns the pin, which is kept here for Stream and the
    // interface queries.
    m_stream = static_cast<CameraStream*>(AddPin(std::make_unique<CameraStream>(*this, *m_device)));
}

CameraSource::~CameraSource() { m_stream->Inactive(); }

void* CameraSource::NonDelegatingQueryInterface(InterfaceId id)
{
    // Both interfaces are answered by the pin object; any other id yields nullptr here.
    if (id == InterfaceId::StreamConfig) return static_cast<AMStreamConfig*>(m_stream);
    if (id == InterfaceId::KsPropertySet) return static_cast<KsPropertySet*>(m_stream);
    return nullptr;
}

}  // namespace slatix::lensix
