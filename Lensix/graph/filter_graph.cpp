/*
 * Keeps the graph's filters as shared pointers, gives each one a unique name and the graph's
 * clock, and changes their state in downstream-first order. The graph keeps its own run start and
 * paused stream time, computed the way each filter computes its own, and passes the run start to
 * every filter's Run. State and connections are unlocked and are touched by the driving thread.
 * Events go into a bounded queue under a separate mutex.
 */
#include "Lensix/graph/filter_graph.h"

#include <algorithm>
#include <set>

namespace slatix::lensix {

FilterGraph::FilterGraph(std::shared_ptr<ReferenceClock> clock)
    : m_clock(clock ? std::move(clock) : std::make_shared<SystemClock>())
{
}

FilterGraph::~FilterGraph()
{
    // Stopping first runs in downstream-first order. Each removal from the back then disconnects
    // that filter's pins and detaches it from the clock and the graph.
    StopFilters();
    while (!m_filters.empty()) RemoveFilter(*m_filters.back());
}

HRESULT FilterGraph::AddFilter(std::shared_ptr<BaseFilter> filter, const std::string& name)
{
    if (!filter) return E_POINTER;
    // A filter that already belongs to a graph, this one or another, is refused.
    if (filter->Graph()) return E_INVALIDARG;
    std::string unique = name;
    // The suffix is always added to the given name. With "Cam" and "Cam 1" taken, the loop tries
    // "Cam 1" and then settles on "Cam 2".
    for (int n = 1; FindFilterByName(unique); ++n) unique = name + " " + std::to_string(n);
    filter->JoinGraph(this, unique);
    // Every filter shares the graph's one clock, so their stream times agree.
    filter->SetSyncSource(m_clock);
    m_filters.push_back(std::move(filter));
    return S_OK;
}

HRESULT FilterGraph::RemoveFilter(BaseFilter& filter)
{
    auto it = std::find_if(m_filters.begin(), m_filters.end(), [&](const auto& f) { return f.get() == &filter; });
    if (it == m_filters.end()) return VFW_E_NOT_FOUND;
    if (filter.State() != FilterState::Stopped) filter.Stop();
    for (int i = 0; i < filter.PinCount(); ++i) {
        Pin* pin = filter.GetPin(i);
        if (!pin) continue;
        // A pin's Disconnect breaks only its own side, so the peer is disconnected as well.
        if (Pin* peer = pin->ConnectedTo()) peer->Disconnect();
        pin->Disconnect();
    }
    std::shared_ptr<BaseFilter> keep = *it;  // the filter may die with the erase
    m_filters.erase(it);
    // Detaching through the kept reference leaves the filter free to join another graph, which
    // AddFilter would refuse while its graph pointer is set.
    keep->SetSyncSource(nullptr);
    keep->JoinGraph(nullptr, {});
    return S_OK;
}

// Returns a copy, so callers may add or remove filters while iterating it.
std::vector<std::shared_ptr<BaseFilter>> FilterGraph::EnumFilters() const { return m_filters; }

std::shared_ptr<BaseFilter> FilterGraph::FindFilterByName(const std::string& name) const
{
    for (const auto& f : m_filters)
        if (f->Name() == name) return f;
    return nullptr;
}

HRESULT FilterGraph::ConnectDirect(Pin& output, Pin& input, const MediaType* mt)
{
    // Pins whose filters are outside this graph are refused, and connections are made only while
    // the graph is stopped.
    if (output.Filter().Graph() != this || input.Filter().Graph() != this) return VFW_E_NOT_FOUND;
    if (m_state != FilterState::Stopped) return VFW_E_NOT_STOPPED;
    return output.Connect(input, mt);
}

HRESULT FilterGraph::Disconnect(Pin& pin) { return pin.Disconnect(); }

HRESULT FilterGraph::Reconnect(Pin& pin)
{
    Pin* peer = pin.ConnectedTo();
    if (!peer) return VFW_E_NOT_CONNECTED;
    Pin& output = pin.Direction() == PinDirection::Output ? pin : *peer;
    Pin& input = pin.Direction() == PinDirection::Output ? *peer : pin;
    // A filter that is not stopped keeps its connection and only changes format.
    if (output.Filter().State() != FilterState::Stopped) {
        return static_cast<OutputPin&>(output).ChangeTypeWhileActive(output.CurrentMediaType());
    }
    const MediaType mt = output.CurrentMediaType();
    output.Disconnect();
    input.Disconnect();
    // An empty current type reconnects with no type. If the old type is refused, one more attempt
    // with no type lets the pins negotiate.
    HRESULT hr = output.Connect(input, mt.IsEmpty() ? nullptr : &mt);
    return FAILED(hr) ? output.Connect(input, nullptr) : hr;
}

std::vector<BaseFilter*> FilterGraph::DownstreamFirst() const
{
    std::vector<BaseFilter*> order;
    std::set<BaseFilter*> placed;
    // True when every filter fed by one of f's connected output pins is already placed. A pin
    // connected back into its own filter is ignored.
    auto downstreamPlaced = [&](BaseFilter* f) {
        for (int i = 0; i < f->PinCount(); ++i) {
            Pin* pin = f->GetPin(i);
            if (pin && pin->Direction() == PinDirection::Output && pin->ConnectedTo()) {
                BaseFilter* down = &pin->ConnectedTo()->Filter();
                if (down != f && !placed.count(down)) return false;
            }
        }
        return true;
    };
    // With source, encoder and sink added in that order, the passes place the sink, then the
    // encoder, then the source.
    while (order.size() < m_filters.size()) {
        bool progress = false;
        for (const auto& f : m_filters) {
            if (placed.count(f.get()) || !downstreamPlaced(f.get())) continue;
            order.push_back(f.get());
            placed.insert(f.get());
            progress = true;
        }
        if (!progress) {  // a cycle: take the rest in insertion order
            for (const auto& f : m_filters)
                if (placed.insert(f.get()).second) order.push_back(f.get());
        }
    }
    return order;
}

HRESULT FilterGraph::StopFilters()
{
    HRESULT result = S_OK;
    // Every filter is stopped even after a failure, and the first failure is reported. The graph
    // ends Stopped with its stream time reset whatever the result.
    for (BaseFilter* f : DownstreamFirst()) {
        HRESULT hr = f->Stop();
        if (FAILED(hr) && SUCCEEDED(result)) result = hr;
    }
    m_state = FilterState::Stopped;
    m_pausedStreamTime = 0;
    return result;
}

HRESULT FilterGraph::Stop() { return StopFilters(); }

HRESULT FilterGraph::Pause()
{
    if (m_state == FilterState::Paused) return S_OK;
    REFERENCE_TIME paused = 0;
    // Pausing a running graph freezes the stream time reached so far, which is now minus the run
    // start.
    if (m_state == FilterState::Running) paused = m_clock->Now() - m_runStart;
    for (BaseFilter* f : DownstreamFirst()) {
        HRESULT hr = f->Pause();
        // A filter that fails to pause sends the whole graph back to Stopped, including the
        // filters already paused.
        if (FAILED(hr)) {
            StopFilters();
            return hr;
        }
    }
    m_pausedStreamTime = paused;
    m_state = FilterState::Paused;
    return S_OK;
}

HRESULT FilterGraph::Run()
{
    if (m_state == FilterState::Running) return S_OK;
    if (m_state == FilterState::Stopped) {
        HRESULT hr = Pause();
        if (FAILED(hr)) return hr;
    }
    // Moving the run start back by the paused time makes stream time continue. Paused at 5,000 and
    // resumed at clock 100,000, the run start is 95,000, so the stream time at 101,000 is 6,000.
    m_runStart = m_clock->Now() - m_pausedStreamTime;
    for (BaseFilter* f : DownstreamFirst()) {
        HRESULT hr = f->Run(m_runStart);
        if (FAILED(hr)) {
            StopFilters();
            return hr;
        }
    }
    m_state = FilterState::Running;
    return S_OK;
}

HRESULT FilterGraph::GetState(unsigned timeoutMs, FilterState& state)
{
    HRESULT result = S_OK;
    // Each filter is asked, but its state is ignored. The first failure returns at once,
    // VFW_S_CANT_CUE is remembered, and the state reported is the graph's own.
    for (const auto& f : m_filters) {
        FilterState s;
        HRESULT hr = f->GetState(timeoutMs, s);
        if (FAILED(hr)) return hr;
        if (hr == VFW_S_CANT_CUE) result = hr;
    }
    state = m_state;
    return result;
}

HRESULT FilterGraph::StreamTime(REFERENCE_TIME& t) const
{
    // The constructor always sets a clock, so this cannot fail.
    t = m_state == FilterState::Running ? m_clock->Now() - m_runStart : m_pausedStreamTime;
    return S_OK;
}

void FilterGraph::Notify(long code, std::intptr_t param1, std::intptr_t param2)
{
    std::function<void()> notify;
    {
        std::lock_guard lock(m_eventMutex);
        // When the queue is full the oldest event is dropped; for example, the 257th event pushes
        // out the first.
        if (m_events.size() >= kMaxEvents) m_events.pop_front();
        m_events.push_back({code, param1, param2});
        // The callback is copied under the lock and called after the lock is released, so a
        // callback that calls GetEvent on this thread does not block on the non-recursive mutex.
        notify = m_notify;
    }
    if (notify) notify();
}

bool FilterGraph::GetEvent(GraphEvent& out)
{
    std::lock_guard lock(m_eventMutex);
    if (m_events.empty()) return false;
    out = m_events.front();
    m_events.pop_front();
    return true;
}

void FilterGraph::SetNotifyCallback(std::function<void()> callback)
{
    std::lock_guard lock(m_eventMutex);
    m_notify = std::move(callback);
}

}  // namespace slatix::lensix
