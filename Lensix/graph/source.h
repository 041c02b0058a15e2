#pragma once
// Push sources: a filter whose output pins each run a streaming thread that
// fills samples and delivers them downstream.
//
// The thread starts when the filter leaves the stopped state (OnThreadCreate
// runs on it; a failure there fails the state change) and ends on stop. Pause
// and run do not restart it: a paused graph simply stops taking samples, and
// the single buffer keeps the thread waiting.

#include <atomic>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "Lensix/graph/base_filter.h"
#include "Lensix/graph/pin.h"

namespace slatix::lensix {

class SourceStream;

class SourceFilter : public BaseFilter
{
public:
    using BaseFilter::BaseFilter;
    int PinCount() override;
    Pin* GetPin(int index) override;

protected:
    // The filter owns the pin.
    SourceStream* AddPin(std::unique_ptr<SourceStream> pin);

private:
    std::vector<std::unique_ptr<SourceStream>> m_pins;
};

class SourceStream : public OutputPin
{
public:
    SourceStream(SourceFilter& filter, std::string name);
    ~SourceStream() override;

    // The base accepts exactly the pin's first preferred type.
    HRESULT CheckMediaType(const MediaType& mt) override;

    HRESULT Active() override;    // starts the thread, waits for OnThreadCreate
    HRESULT Inactive() override;  // stops and joins it

    bool ThreadRunning() const { return m_thread.joinable(); }

protected:
    // Streaming thread. S_OK delivers the sample; S_FALSE ends the stream
    // (end-of-stream goes downstream); a failure also ends it and raises
    // EC_ERRORABORT.
    virtual HRESULT FillBuffer(MediaSample& sample) = 0;
    virtual HRESULT OnThreadCreate() { return S_OK; }
    virtual HRESULT OnThreadDestroy() { return S_OK; }
    // True once the pin has been told to stop; long waits inside FillBuffer
    // should watch it.
    bool StopRequested() const { return m_stop.load(); }

private:
    void ThreadMain(const std::shared_ptr<std::promise<HRESULT>>& created);
    void StopThread();

    std::thread m_thread;
    std::atomic<bool> m_stop{false};
};

}  // namespace slatix::lensix
