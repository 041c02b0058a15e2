#pragma once
// Samples and the allocator that owns their buffers.
//
// A sample is handed out by GetBuffer as a SampleRef and goes back to its
// allocator when the reference is destroyed, on whatever thread that happens.
// The allocator's state lives in a shared core, so a reference may outlive the
// MemAllocator object that handed it out.

#include <condition_variable>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "Lensix/graph/media_type.h"
#include "Lensix/graph/results.h"

namespace slatix::lensix {

// What a video source knows about how a frame differs from its previous one:
// only the pixels in picture rows [top, bottom) (counted from the top) and
// columns [left, right) may differ from the frame it numbered `sequence - 1`.
// A sample without it may differ anywhere. A pen stroke changes a few dozen
// pixels of a row; the columns spare converting the rest of it.
struct ChangedArea
{
    static constexpr int kEveryColumn = std::numeric_limits<int>::max();
    std::uint64_t sequence = 0;
    int top = 0;
    int bottom = 0;
    int left = 0;
    int right = kEveryColumn;
    friend bool operator==(const ChangedArea&, const ChangedArea&) = default;
};

class MediaSample
{
public:
    std::uint8_t* Pointer() { return m_buffer.data(); }
    const std::uint8_t* Pointer() const { return m_buffer.data(); }
    long GetSize() const { return long(m_buffer.size()); }

    long GetActualDataLength() const { return m_actual; }
    HRESULT SetActualDataLength(long length);

    // VFW_E_SAMPLE_TIME_NOT_SET when no times were set.
    HRESULT GetTime(REFERENCE_TIME& start, REFERENCE_TIME& end) const;
    void SetTime(REFERENCE_TIME start, REFERENCE_TIME end);
    bool HasTime() const { return m_hasTime; }

    bool IsSyncPoint() const { return m_syncPoint; }
    void SetSyncPoint(bool on) { m_syncPoint = on; }
    bool IsDiscontinuity() const { return m_discontinuity; }
    void SetDiscontinuity(bool on) { m_discontinuity = on; }
    bool IsPreroll() const { return m_preroll; }
    void SetPreroll(bool on) { m_preroll = on; }

    // A type that takes effect with this sample (a dynamic format change).
    const std::optional<MediaType>& MediaTypeChange() const { return m_typeChange; }
    void SetMediaTypeChange(std::optional<MediaType> mt) { m_typeChange = std::move(mt); }

    const std::optional<ChangedArea>& Changes() const { return m_changes; }
    void SetChanges(std::optional<ChangedArea> changes) { m_changes = changes; }

    // Changes whenever the allocator gives the buffer new (zeroed) storage, so
    // a source can tell that the bytes it left in the buffer are still there.
    std::uint64_t BufferId() const { return m_bufferId; }

private:
    friend class AllocatorCore;
    void Reset();

    std::vector<std::uint8_t> m_buffer;
    long m_actual = 0;
    bool m_hasTime = false;
    REFERENCE_TIME m_start = 0;
    REFERENCE_TIME m_end = 0;
    bool m_syncPoint = false;
    bool m_discontinuity = false;
    bool m_preroll = false;
    std::optional<MediaType> m_typeChange;
    std::optional<ChangedArea> m_changes;
    std::uint64_t m_bufferId = 0;
};

struct AllocatorProperties
{
    long cBuffers = 0;
    long cbBuffer = 0;
    long cbAlign = 1;
    long cbPrefix = 0;
};

class AllocatorCore;

// Exclusive use of one sample; returns it to its allocator when destroyed.
class SampleRef
{
public:
    SampleRef() = default;
    SampleRef(std::shared_ptr<AllocatorCore> core, MediaSample* sample);
    SampleRef(SampleRef&& other) noexcept;
    SampleRef& operator=(SampleRef&& other) noexcept;
    SampleRef(const SampleRef&) = delete;
    SampleRef& operator=(const SampleRef&) = delete;
    ~SampleRef();

    MediaSample* get() const { return m_sample; }
    MediaSample* operator->() const { return m_sample; }
    MediaSample& operator*() const { return *m_sample; }
    explicit operator bool() const { return m_sample != nullptr; }
    void reset();

private:
    std::shared_ptr<AllocatorCore> m_core;
    MediaSample* m_sample = nullptr;
};

// Hands out a fixed number of equal buffers. GetBuffer blocks while all are out
// and fails once the allocator is decommitted, which is how a stopping graph
// wakes a streaming thread. Properties may change while committed: buffers
// take the new size when they are next handed out.
class MemAllocator
{
public:
    MemAllocator();
    ~MemAllocator();
    MemAllocator(const MemAllocator&) = delete;
    MemAllocator& operator=(const MemAllocator&) = delete;

    // The actual properties are what was asked (alignment and prefix are not
    // used by anything here and are reported as 1 and 0).
    HRESULT SetProperties(const AllocatorProperties& request, AllocatorProperties& actual);
    HRESULT GetProperties(AllocatorProperties& out) const;
    HRESULT Commit();
    HRESULT Decommit();
    // VFW_E_SIZENOTSET before SetProperties, VFW_E_NOT_COMMITTED when not committed.
    HRESULT GetBuffer(SampleRef& out);
    // Samples handed out and not yet returned.
    int Outstanding() const;

private:
    std::shared_ptr<AllocatorCore> m_core;
};

}  // namespace slatix::lensix
