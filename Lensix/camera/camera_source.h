#pragma once
// The camera as a push source: one output pin ("Capture") that delivers the
// camera's frames as 24-bit bottom-up RGB, untimed (they are shown as they
// come). The camera paces the pin: each FillBuffer waits for its next frame.

#include <memory>

#include "Lensix/camera/camera_device.h"
#include "Lensix/graph/interfaces.h"
#include "Lensix/graph/pin_category.h"
#include "Lensix/graph/source.h"

namespace slatix::lensix {

class CameraSource;

class CameraStream : public SourceStream, public AMStreamConfig, public CapturePinCategory
{
public:
    CameraStream(CameraSource& filter, CameraDevice& device);

    HRESULT GetMediaType(int position, MediaType& out) override;
    HRESULT CheckMediaType(const MediaType& mt) override;
    HRESULT DecideBufferSize(MemAllocator& allocator, AllocatorProperties& request) override;

    // Asks the camera for the type's frame size; the pin then offers what the camera answered.
    HRESULT SetFormat(const MediaType* mt) override;
    HRESULT GetFormat(MediaType& out) override;
    HRESULT GetNumberOfCapabilities(int& count, int& size) override;
    HRESULT GetStreamCaps(int index, MediaType& mt, std::vector<std::uint8_t>* caps) override;

protected:
    HRESULT OnThreadCreate() override;
    HRESULT OnThreadDestroy() override;
    HRESULT FillBuffer(MediaSample& sample) override;

private:
    MediaType TypeFor(int width, int height) const;
    CameraDevice& m_device;
    int m_width = 0, m_height = 0;
    std::vector<std::uint8_t> m_frame;  // streaming thread
};

class CameraSource : public SourceFilter
{
public:
    static constexpr Guid kClassId = MakeGuid("2C4D7E1A-63B5-4F0B-9D8E-5A7C1B2E3F40");
    // The filter owns the device.
    explicit CameraSource(std::unique_ptr<CameraDevice> device);
    // Ends the streaming thread before the device it reads goes.
    ~CameraSource() override;
    CameraDevice& Device() { return *m_device; }
    CameraStream& Stream() { return *m_stream; }
    void* NonDelegatingQueryInterface(InterfaceId id) override;

private:
    std::unique_ptr<CameraDevice> m_device;
    CameraStream* m_stream;
};

}  // namespace slatix::lensix
