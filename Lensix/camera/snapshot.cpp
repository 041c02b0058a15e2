/*
 * Writes 24-bit BMP files and provides a singleton sample-grabber callback that saves one buffer
 * when a snapshot is requested. RequestSnapshot stores the path and raises the request flag. The
 * next BufferCB writes its buffer using the size set by SetFrameSize, then clears the flag. The
 * mutex guards the path and the size, while the flag is also read without it as a quick check.
 */
#include "Lensix/camera/snapshot.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Lensix/graph/byte_io.h"
#include "platform/com/variant.h"

namespace slatix::lensix {

bool WriteSnapshotBmp(const std::string& path, std::int32_t width, std::int32_t height, const std::uint8_t* pixels,
                      std::uint32_t count)
{
    std::uint8_t header[54] = {};
    // A 14-byte file header followed by a 40-byte info header: file size is pixel bytes plus 54,
    // pixels start at offset 54, with one plane, 24 bits and no compression. For example, 921,600
    // pixel bytes give a file size of 921,654.
    ByteWriter::Filling(header)
        .u16(0x4D42)
        .u32(count + 54)
        .u16(0)
        .u16(0)
        .u32(54)
        .u32(40)
        .i32(width)
        .i32(height)
        .u16(1)
        .u16(24)
        .u32(0)
        .u32(0);  // the remaining 16 bytes stay 0
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(header, 1, sizeof header, f) == sizeof header;
    if (ok && count) ok = std::fwrite(pixels, 1, count, f) == count;
    // fclose always runs, and its failure also makes the result false, since buffered data may
    // only be written then.
    ok = std::fclose(f) == 0 && ok;
    return ok;
}

CSampleGrabberCB& CSampleGrabberCB::Instance()
{
    // One process-wide instance, created on first use.
    static CSampleGrabberCB instance;
    return instance;
}

HRESULT CSampleGrabberCB::QueryInterface(const IID& iid, void** object)
{
    if (!object) return E_POINTER;
    if (iid == IID_ISampleGrabberCB || iid == IID_IUnknown) {
        *object = static_cast<ISampleGrabberCB*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

void CSampleGrabberCB::SetFrameSize(std::int32_t width, std::int32_t height)
{
    std::lock_guard lock(m_mutex);
    m_width = width;
    m_height = height;
}

bool CSampleGrabberCB::RequestSnapshot(const std::u16string& path)
{
    // Paths of kMaxPath or more code units are refused. The buffer is zero-filled first, so a
    // shorter name ends in a zero and nothing of an earlier name remains.
    if (path.size() >= kMaxPath) return false;
    std::lock_guard lock(m_mutex);
    std::fill(std::begin(m_fileName), std::end(m_fileName), u'\0');
    std::copy(path.begin(), path.end(), m_fileName);
    m_requested = true;
    return true;
}

HRESULT CSampleGrabberCB::BufferCB(double, std::uint8_t* buffer, long bufferLength)
{
    // Without a pending request the buffer is ignored, and this check takes no lock.
    if (!m_requested.load()) return S_OK;
    if (!buffer) return E_POINTER;
    std::lock_guard lock(m_mutex);
    // A failed create writes nothing and shows nothing; the request is still served.
    // A name that has no exact UTF-8 form is treated as a failed create.
    if (const auto path = FromBstrStrict(m_fileName))
        WriteSnapshotBmp(*path, m_width, m_height, buffer, std::uint32_t(std::max(0L, bufferLength)));
    // Cleared whether or not the file was written, so each request gets at most one attempt.
    m_requested = false;
    return S_OK;
}

}  // namespace slatix::lensix
