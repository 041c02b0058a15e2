#pragma once
// The camera snapshot: the grabber callback that, when asked, writes the next
// frame that passes as a 24-bit BMP file (see WriteSnapshotBmp for the bytes).
//
// Threads: RequestSnapshot comes from the UI thread, BufferCB runs on the
// camera's streaming thread. A name is never replaced while a frame is being
// saved under the previous one (both take the same lock).

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "Lensix/camera/sample_grabber.h"

namespace slatix::lensix {

// 14-byte file header + 40-byte info header, then the pixels as given:
// "BM", size = count + 54, two reserved zeros, offset 54; header size 40,
// width, height (positive: bottom-up), 1 plane, 24 bits, no compression,
// image size 0, resolution and colour counts 0. False when the file cannot
// be created (nothing is written then).
bool WriteSnapshotBmp(const std::string& path, std::int32_t width, std::int32_t height, const std::uint8_t* pixels,
                      std::uint32_t count);

class CSampleGrabberCB final : public ISampleGrabberCB
{
public:
    // Room for the name, its terminating zero included.
    static constexpr std::size_t kMaxPath = 260;

    // The one callback object of the process.
    static CSampleGrabberCB& Instance();

    // Reference counting is fixed: the object is static.
    HRESULT QueryInterface(const IID& iid, void** object) override;
    std::uint32_t AddRef() override { return 2; }
    std::uint32_t Release() override { return 1; }

    HRESULT SampleCB(double, MediaSample*) override { return S_OK; }
    HRESULT BufferCB(double sampleTime, std::uint8_t* buffer, long bufferLength) override;

    void SetFrameSize(std::int32_t width, std::int32_t height);
    // Stores the name and raises the request flag; the next frame is saved.
    // A name of kMaxPath characters or more is refused (false), as the field
    // could not hold it.
    bool RequestSnapshot(const std::u16string& path);
    bool SnapshotPending() const { return m_requested.load(); }
    void CancelSnapshot() { m_requested = false; }

private:
    CSampleGrabberCB() = default;
    std::mutex m_mutex;
    std::int32_t m_width = 0;            // guarded by m_mutex
    std::int32_t m_height = 0;           // guarded by m_mutex
    char16_t m_fileName[kMaxPath] = {};  // guarded by m_mutex
    std::atomic<bool> m_requested{false};
};

}  // namespace slatix::lensix
