#pragma once
// The filter graph: owns (shares) its filters, connects their pins, changes
// their state together and queues their events. It is also the media control
// (Run, Pause, Stop, GetState) and media event (GetEvent) of the graph.
//
// Threads: one thread drives the graph (the UI thread in the product); Notify
// and GetEvent may be called from any thread.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Lensix/graph/base_filter.h"

namespace slatix::lensix {

constexpr long EC_COMPLETE = 0x01;
constexpr long EC_USERABORT = 0x02;
constexpr long EC_ERRORABORT = 0x03;

struct GraphEvent
{
    long code = 0;
    std::intptr_t param1 = 0;
    std::intptr_t param2 = 0;
};

class FilterGraph
{
public:
    // Without a clock the graph uses the system clock.
    explicit FilterGraph(std::shared_ptr<ReferenceClock> clock = nullptr);
    // Stops the graph and releases its filters.
    ~FilterGraph();
    FilterGraph(const FilterGraph&) = delete;
    FilterGraph& operator=(const FilterGraph&) = delete;

    // A name already in use gets a numeric suffix.
    HRESULT AddFilter(std::shared_ptr<BaseFilter> filter, const std::string& name);
    // The filter's pins are disconnected on both sides first.
    HRESULT RemoveFilter(BaseFilter& filter);
    std::vector<std::shared_ptr<BaseFilter>> EnumFilters() const;
    std::shared_ptr<BaseFilter> FindFilterByName(const std::string& name) const;

    // Connects an output pin to an input pin with no filters in between.
    HRESULT ConnectDirect(Pin& output, Pin& input, const MediaType* mt = nullptr);
    // Breaks one side of a connection.
    HRESULT Disconnect(Pin& pin);
    // Connects the pin's connection again with the pins' current types: in a
    // stopped graph by disconnecting and connecting; in a paused or running one
    // by a format change the downstream pin must accept.
    HRESULT Reconnect(Pin& pin);

    HRESULT Run();
    HRESULT Pause();
    HRESULT Stop();
    // The graph's state; VFW_S_CANT_CUE when a paused filter cannot cue data.
    HRESULT GetState(unsigned timeoutMs, FilterState& state);
    FilterState State() const { return m_state; }
    HRESULT StreamTime(REFERENCE_TIME& t) const;
    std::shared_ptr<ReferenceClock> Clock() const { return m_clock; }

    // Queues an event (at most kMaxEvents are kept; older ones are dropped) and
    // calls the notify callback on the calling thread.
    void Notify(long code, std::intptr_t param1, std::intptr_t param2);
    bool GetEvent(GraphEvent& out);
    void SetNotifyCallback(std::function<void()> callback);

    static constexpr std::size_t kMaxEvents = 256;

private:
    // Filters ordered so that each comes before the filters upstream of it.
    std::vector<BaseFilter*> DownstreamFirst() const;
    HRESULT StopFilters();

    std::shared_ptr<ReferenceClock> m_clock;
    std::vector<std::shared_ptr<BaseFilter>> m_filters;
    FilterState m_state = FilterState::Stopped;
    REFERENCE_TIME m_runStart = 0;
    REFERENCE_TIME m_pausedStreamTime = 0;

    std::mutex m_eventMutex;
    std::deque<GraphEvent> m_events;  // guarded by m_eventMutex
    std::function<void()> m_notify;   // guarded by m_eventMutex
};

}  // namespace slatix::lensix
