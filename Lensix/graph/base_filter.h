#pragma once
// Filters: state (stopped, paused, running), pins, the graph's clock and the
// stream time derived from it.
//
// Stream time is the reference time minus the run start; it stops while the
// filter is paused and starts from 0 after a stop, so time stamps taken from
// it continue across a pause without a gap.
//
// Threads: state changes come from the thread that drives the graph and hold
// the state lock for their whole length (they start and join streaming
// threads). Any thread may read the state and the stream time: those take only
// the short time lock, so a streaming thread never waits for the state lock.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "Lensix/graph/guid.h"
#include "Lensix/graph/pin.h"
#include "Lensix/graph/reference_clock.h"
#include "Lensix/graph/results.h"

namespace slatix::lensix {

class FilterGraph;

enum class FilterState { Stopped, Paused, Running };

// Interfaces a filter may answer besides its own (see Query below).
enum class InterfaceId {
    StreamConfig,
    KsPropertySet,
    BufferNegotiation,
    FileSink,
    ConfigAsfWriter,
    SpecifyPropertyPages,
    SampleGrabber,
};

class BaseFilter
{
public:
    explicit BaseFilter(const Guid& classId);
    virtual ~BaseFilter();
    BaseFilter(const BaseFilter&) = delete;
    BaseFilter& operator=(const BaseFilter&) = delete;

    const Guid& ClassId() const { return m_classId; }
    const std::string& Name() const { return m_name; }
    FilterGraph* Graph() const { return m_graph; }

    virtual int PinCount() = 0;
    virtual Pin* GetPin(int index) = 0;

    FilterState State() const;
    virtual HRESULT GetState(unsigned timeoutMs, FilterState& state);
    virtual HRESULT Stop();
    virtual HRESULT Pause();
    virtual HRESULT Run(REFERENCE_TIME start);

    // Now in stream time (see above); VFW_E_NO_CLOCK without a clock.
    HRESULT StreamTime(REFERENCE_TIME& t) const;
    std::shared_ptr<ReferenceClock> Clock() const;
    void SetSyncSource(std::shared_ptr<ReferenceClock> clock);

    // Answers an interface of the filter or of one of its pins; nullptr when
    // none. Use Query<I>(filter) rather than casting the result yourself.
    virtual void* NonDelegatingQueryInterface(InterfaceId) { return nullptr; }

    // Posts an event to the graph's event queue (no graph: dropped).
    void NotifyEvent(long code, std::intptr_t param1, std::intptr_t param2);

    std::recursive_mutex& StateLock() const { return m_stateLock; }

private:
    friend class FilterGraph;
    void JoinGraph(FilterGraph* graph, std::string name);

    Guid m_classId;
    void SetStateTimes(FilterState state, REFERENCE_TIME runStart, REFERENCE_TIME pausedStreamTime);

    mutable std::recursive_mutex m_stateLock;
    mutable std::mutex m_timeLock;
    // Written with both locks held, read with either.
    FilterState m_state = FilterState::Stopped;
    REFERENCE_TIME m_runStart = 0;
    REFERENCE_TIME m_pausedStreamTime = 0;
    std::shared_ptr<ReferenceClock> m_clock;
    FilterGraph* m_graph = nullptr;
    std::string m_name;
};

// The interface `I` of a filter, when it has one. Each interface class names its
// id as `static constexpr InterfaceId kId`.
template <class I>
I* Query(BaseFilter& filter)
{
    return static_cast<I*>(filter.NonDelegatingQueryInterface(I::kId));
}

}  // namespace slatix::lensix
