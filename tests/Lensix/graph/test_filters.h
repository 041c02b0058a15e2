/*
 * Supplies the filters the graph tests run. TestStream, the source's single output pin, offers one
 * preferred type, asks for one buffer of that type's sample size and stamps consecutive frames one
 * AvgTimePerFrame apart. TestRenderer's single TestInput waits until each sample's start time,
 * then records its times, size and type change under a mutex. Atomic counters and switches let a
 * test watch or steer the streaming thread from outside. Delivery is asynchronous, so Eventually
 * polls for an outcome.
 */
#pragma once
// Small filters for exercising the graph: a source that stamps frames one
// duration apart and a renderer that records what reached it and when.

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "Lensix/graph/filter_graph.h"
#include "Lensix/graph/renderer.h"
#include "Lensix/graph/source.h"

namespace slatix::lensix::testing {

// Builds a 32-bit RGB video type whose sample size comes from DibImageSize; frames default to
// 400000 units apart.
inline MediaType TestVideoType(int width, int height, REFERENCE_TIME frame = 400000)
{
    VideoInfoHeader vih;
    vih.AvgTimePerFrame = frame;
    vih.bmiHeader.biWidth = width;
    vih.bmiHeader.biHeight = height;
    vih.bmiHeader.biPlanes = 1;
    vih.bmiHeader.biBitCount = 32;
    vih.bmiHeader.biSizeImage = DibImageSize(width, height, 32);
    return MediaType::Video(vih, MEDIASUBTYPE_RGB32);
}

class TestSource;

class TestStream : public SourceStream
{
public:
    TestStream(TestSource& filter, MediaType type);
    HRESULT GetMediaType(int position, MediaType& out) override
    {
        // Only position 0 exists; any later position ends the enumeration with
        // VFW_S_NO_MORE_ITEMS.
        if (position < 0) return E_INVALIDARG;
        if (position > 0) return VFW_S_NO_MORE_ITEMS;
        out = m_preferred;
        return S_OK;
    }
    // Requires exact equality with the preferred type, so changing type needs SetPreferred first.
    HRESULT CheckMediaType(const MediaType& mt) override { return mt == m_preferred ? S_OK : E_INVALIDARG; }
    HRESULT DecideBufferSize(MemAllocator& allocator, AllocatorProperties&) override
    {
        // Asks for a single buffer of the connected type's sample size, which keeps the source
        // waiting until the renderer releases its sample.
        AllocatorProperties want{1, long(m_mt.lSampleSize), 1, 0}, got;
        return allocator.SetProperties(want, got);
    }
    void SetPreferred(MediaType mt) { m_preferred = std::move(mt); }

    std::atomic<int> threadsCreated{0};
    std::atomic<int> filled{0};
    std::atomic<HRESULT> createResult{S_OK};
    std::atomic<int> endAfter{-1};  // S_FALSE from FillBuffer after this many frames

protected:
    HRESULT OnThreadCreate() override
    {
        ++threadsCreated;
        // Resets the frame counter so that each new thread starts its times at 0.
        m_next = 0;
        return createResult.load();
    }
    HRESULT FillBuffer(MediaSample& s) override
    {
        // A negative endAfter never ends the stream; otherwise S_FALSE is returned once filled
        // reaches it.
        if (endAfter >= 0 && filled >= endAfter) return S_FALSE;
        // The duration comes from the current connection type, so a reconnected type's frame
        // length applies from the next fill.
        const REFERENCE_TIME d = m_mt.VideoInfo()->AvgTimePerFrame;
        s.SetTime(m_next, m_next + d);
        // Marks the whole buffer as data, so the renderer records the buffer's full size.
        s.SetActualDataLength(s.GetSize());
        s.SetSyncPoint(true);
        m_next += d;
        ++filled;
        return S_OK;
    }

private:
    MediaType m_preferred;
    REFERENCE_TIME m_next = 0;
};

class TestSource : public SourceFilter
{
public:
    explicit TestSource(MediaType type = TestVideoType(16, 8)) : SourceFilter(Guid{1, 2, 3, {}})
    {
        // AddPin takes ownership and returns the pin, which is the TestStream built here, so the
        // cast holds.
        stream = static_cast<TestStream*>(AddPin(std::make_unique<TestStream>(*this, std::move(type))));
    }
    TestStream* stream;
};

inline TestStream::TestStream(TestSource& filter, MediaType type)
    : SourceStream(filter, "Out"), m_preferred(std::move(type))
{
}

class TestInput : public InputPin
{
public:
    TestInput(BaseFilter& filter, Guid major) : InputPin(filter, "In"), m_major(major) {}
    // Accepts any type whose major type matches the one given at construction.
    HRESULT CheckMediaType(const MediaType& mt) override { return mt.majortype == m_major ? S_OK : E_INVALIDARG; }
    HRESULT Receive(MediaSample& s) override;
    HRESULT EndOfStream() override
    {
        ++endOfStreams;
        return S_OK;
    }

    struct Got
    {
        REFERENCE_TIME start, end, streamTimeAtRender;
        long size;
        bool typeChange;
    };
    std::mutex mutex;
    // Written on the streaming thread and read as a copy through Snapshot.
    std::vector<Got> got;  // guarded by mutex
    std::atomic<int> endOfStreams{0};

    std::vector<Got> Snapshot()
    {
        std::lock_guard lock(mutex);
        return got;
    }

private:
    Guid m_major;
};

class TestRenderer : public RendererFilter
{
public:
    explicit TestRenderer(Guid major = MEDIATYPE_Video) : RendererFilter(Guid{4, 5, 6, {}}), input(*this, major) {}
    int PinCount() override { return 1; }
    Pin* GetPin(int i) override { return i == 0 ? &input : nullptr; }
    TestInput input;
};

inline HRESULT TestInput::Receive(MediaSample& s)
{
    // The owning filter is the TestRenderer that constructed this pin.
    auto& renderer = static_cast<TestRenderer&>(Filter());
    HRESULT hr = renderer.WaitForRenderTime(s);
    // Any result of the wait other than S_OK is passed back without recording the sample.
    if (hr != S_OK) return hr;
    REFERENCE_TIME start = 0, end = 0, now = 0;
    s.GetTime(start, end);
    // Stream time is read after the wait, so tests can compare it with the sample's start.
    renderer.StreamTime(now);
    std::lock_guard lock(mutex);
    got.push_back({start, end, now, s.GetActualDataLength(), s.MediaTypeChange().has_value()});
    return S_OK;
}

// Polls `pred` for up to two seconds.
template <class Pred>
bool Eventually(Pred pred)
{
    // Makes 400 tries 5 ms apart, then one final check.
    for (int i = 0; i < 400; ++i) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return pred();
}

}  // namespace slatix::lensix::testing
