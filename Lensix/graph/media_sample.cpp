/*
 * Implements samples, the reference that returns them, and the pool behind MemAllocator.
 * AllocatorCore keeps its samples, a free list, the properties and the committed flag under one
 * mutex. GetBuffer waits on a condition variable until a sample is free and fewer than cBuffers
 * are out, or until the allocator is decommitted. Each SampleRef holds a shared pointer to the
 * core, so a sample released after its MemAllocator is gone still reaches a live core.
 */
#include "Lensix/graph/media_sample.h"

#include <algorithm>
#include <atomic>
#include <utility>

namespace slatix::lensix {

HRESULT MediaSample::SetActualDataLength(long length)
{
    // The length must lie in [0, GetSize()]; a 1,000-byte buffer accepts 1,000 but not 1,001.
    if (length < 0 || length > GetSize()) return E_INVALIDARG;
    m_actual = length;
    return S_OK;
}

HRESULT MediaSample::GetTime(REFERENCE_TIME& start, REFERENCE_TIME& end) const
{
    if (!m_hasTime) return VFW_E_SAMPLE_TIME_NOT_SET;
    start = m_start;
    end = m_end;
    return S_OK;
}

void MediaSample::SetTime(REFERENCE_TIME start, REFERENCE_TIME end)
{
    m_hasTime = true;
    m_start = start;
    m_end = end;
}

void MediaSample::Reset()
{
    // Only the metadata is cleared. The buffer bytes are kept, so a source that sees an unchanged
    // BufferId can rely on what it wrote there before.
    m_actual = 0;
    m_hasTime = false;
    m_start = m_end = 0;
    m_syncPoint = m_discontinuity = m_preroll = false;
    m_typeChange.reset();
    m_changes.reset();
}

namespace {
std::uint64_t NextBufferId()
{
    // Ids start at 1, so 0 marks a sample that never had storage. The atomic keeps ids distinct
    // across all allocators and threads.
    static std::atomic<std::uint64_t> next{0};
    return ++next;
}
}  // namespace

class AllocatorCore
{
public:
    HRESULT SetProperties(const AllocatorProperties& request, AllocatorProperties& actual)
    {
        // Requests with no buffers or empty buffers are refused before anything changes.
        if (request.cBuffers <= 0 || request.cbBuffer <= 0) return E_INVALIDARG;
        std::lock_guard lock(m_mutex);
        m_props = request;
        m_props.cbAlign = 1;
        m_props.cbPrefix = 0;
        m_propsSet = true;
        actual = m_props;
        // More buffers are made at once; fewer take effect as surplus ones come back.
        while (long(m_samples.size()) < m_props.cBuffers) {
            // The pool never shrinks, and GetBuffer's Outstanding check enforces a smaller count.
            // With 4 samples made and cBuffers lowered to 2, a third GetBuffer waits while 2 are
            // out, even though 2 are free.
            m_samples.push_back(std::make_unique<MediaSample>());
            m_free.push_back(m_samples.back().get());
        }
        // Wakes waiters, since a larger count or new samples may let them proceed.
        m_cv.notify_all();
        return S_OK;
    }

    HRESULT GetProperties(AllocatorProperties& out) const
    {
        std::lock_guard lock(m_mutex);
        out = m_props;
        return m_propsSet ? S_OK : VFW_E_SIZENOTSET;
    }

    HRESULT Commit()
    {
        std::lock_guard lock(m_mutex);
        if (!m_propsSet) return VFW_E_SIZENOTSET;
        m_committed = true;
        return S_OK;
    }

    HRESULT Decommit()
    {
        std::lock_guard lock(m_mutex);
        m_committed = false;
        // Waking the waiters makes GetBuffer calls blocked on other threads return
        // VFW_E_NOT_COMMITTED.
        m_cv.notify_all();
        return S_OK;
    }

    HRESULT GetBuffer(const std::shared_ptr<AllocatorCore>& self, SampleRef& out)
    {
        std::unique_lock lock(m_mutex);
        if (!m_propsSet) return VFW_E_SIZENOTSET;
        m_cv.wait(lock, [&] { return !m_committed || (!m_free.empty() && Outstanding() < m_props.cBuffers); });
        if (!m_committed) return VFW_E_NOT_COMMITTED;
        MediaSample* s = m_free.back();
        m_free.pop_back();
        // A sample gets new zeroed storage and a new id when its size no longer matches cbBuffer
        // or it never had storage. Otherwise its bytes survive from its last use.
        if (s->m_buffer.size() != std::size_t(m_props.cbBuffer) || s->m_bufferId == 0) {
            s->m_buffer.assign(std::size_t(m_props.cbBuffer), 0);
            s->m_bufferId = NextBufferId();
        }
        s->Reset();
        // The reference carries the core's shared pointer, which is why the core is passed in as
        // self.
        out = SampleRef(self, s);
        return S_OK;
    }

    void Release(MediaSample* s)
    {
        std::lock_guard lock(m_mutex);
        // A returned sample rejoins the free list whether or not the allocator is still committed.
        m_free.push_back(s);
        m_cv.notify_all();
    }

    // Callers must hold m_mutex; GetBuffer's wait predicate runs with the lock held.
    int Outstanding() const { return int(m_samples.size() - m_free.size()); }

    mutable std::mutex m_mutex;

private:
    std::condition_variable m_cv;
    AllocatorProperties m_props;
    bool m_propsSet = false;
    bool m_committed = false;
    std::vector<std::unique_ptr<MediaSample>> m_samples;  // guarded by m_mutex
    std::vector<MediaSample*> m_free;                     // guarded by m_mutex
};

SampleRef::SampleRef(std::shared_ptr<AllocatorCore> core, MediaSample* sample)
    : m_core(std::move(core)), m_sample(sample)
{
}

SampleRef::SampleRef(SampleRef&& other) noexcept
    : m_core(std::move(other.m_core)), m_sample(std::exchange(other.m_sample, nullptr))
{
}

SampleRef& SampleRef::operator=(SampleRef&& other) noexcept
{
    if (this != &other) {
        // Any sample this reference held is returned to its own allocator before the other
        // reference's sample is taken.
        reset();
        m_core = std::move(other.m_core);
        m_sample = std::exchange(other.m_sample, nullptr);
    }
    return *this;
}

SampleRef::~SampleRef() { reset(); }

void SampleRef::reset()
{
    // A default-constructed or moved-from reference has no sample, so it returns nothing.
    if (m_sample && m_core) m_core->Release(m_sample);
    m_sample = nullptr;
    m_core.reset();
}

MemAllocator::MemAllocator() : m_core(std::make_shared<AllocatorCore>()) {}
// Decommitting on destruction wakes any thread blocked in GetBuffer. The core itself lives on
// while references to it remain.
MemAllocator::~MemAllocator() { m_core->Decommit(); }

HRESULT MemAllocator::SetProperties(const AllocatorProperties& request, AllocatorProperties& actual)
{
    return m_core->SetProperties(request, actual);
}
HRESULT MemAllocator::GetProperties(AllocatorProperties& out) const { return m_core->GetProperties(out); }
HRESULT MemAllocator::Commit() { return m_core->Commit(); }
HRESULT MemAllocator::Decommit() { return m_core->Decommit(); }
HRESULT MemAllocator::GetBuffer(SampleRef& out) { return m_core->GetBuffer(m_core, out); }

int MemAllocator::Outstanding() const
{
    // The lock is taken here because the core's Outstanding expects its mutex to be held.
    std::lock_guard lock(m_core->m_mutex);
    return m_core->Outstanding();
}

}  // namespace slatix::lensix
