/*
 * Implements the filter state machine. Stop, Pause and Run hold the recursive state lock for their
 * whole length and switch the connected pins with Active and Inactive. In this file the state and
 * both times are written only through SetStateTimes, under the short time lock, so State and
 * StreamTime never wait for a state change. Run from Stopped enters Pause again under the same
 * lock, which the recursive mutex allows.
 */
#include "Lensix/graph/base_filter.h"

#include <vector>

#include "Lensix/graph/filter_graph.h"

namespace slatix::lensix {

BaseFilter::BaseFilter(const Guid& classId) : m_classId(classId) {}

BaseFilter::~BaseFilter() = default;

// The graph calls this when it adds the filter, and again with null and an empty name when it
// removes it.
void BaseFilter::JoinGraph(FilterGraph* graph, std::string name)
{
    std::lock_guard lock(m_stateLock);
    m_graph = graph;
    m_name = std::move(name);
}

FilterState BaseFilter::State() const
{
    std::lock_guard lock(m_timeLock);
    return m_state;
}

void BaseFilter::SetStateTimes(FilterState state, REFERENCE_TIME runStart, REFERENCE_TIME pausedStreamTime)
{
    std::lock_guard lock(m_timeLock);
    m_state = state;
    m_runStart = runStart;
    m_pausedStreamTime = pausedStreamTime;
}

// The timeout is not used; the state is returned as it was last set.
HRESULT BaseFilter::GetState(unsigned, FilterState& state)
{
    state = State();
    return S_OK;
}

HRESULT BaseFilter::Stop()
{
    std::lock_guard lock(m_stateLock);
    HRESULT result = S_OK;
    // Pins are deactivated only when leaving Paused or Running. The first failure becomes the
    // result, the remaining pins are still deactivated, and the filter ends Stopped either way.
    if (m_state != FilterState::Stopped) {
        for (int i = 0; i < PinCount(); ++i) {
            Pin* pin = GetPin(i);
            if (pin && pin->IsConnected()) {
                HRESULT hr = pin->Inactive();
                if (FAILED(hr) && SUCCEEDED(result)) result = hr;
            }
        }
    }
    // Zeroing both times makes stream time start again from 0 after a stop.
    SetStateTimes(FilterState::Stopped, 0, 0);
    return result;
}

HRESULT BaseFilter::Pause()
{
    std::lock_guard lock(m_stateLock);
    const FilterState state = State();
    REFERENCE_TIME paused = 0;
    // Connected pins are activated in index order. If one fails, those already activated are
    // deactivated again and the filter stays Stopped.
    if (state == FilterState::Stopped) {
        std::vector<Pin*> activated;
        for (int i = 0; i < PinCount(); ++i) {
            Pin* pin = GetPin(i);
            if (!pin || !pin->IsConnected()) continue;
            HRESULT hr = pin->Active();
            if (FAILED(hr)) {
                for (Pin* p : activated) p->Inactive();
                return hr;
            }
            activated.push_back(pin);
        }
    } else if (state == FilterState::Running) {
        StreamTime(paused);
    } else {
        paused = m_pausedStreamTime;
    }
    // The run start is kept so that a later Run can replace it.
    SetStateTimes(FilterState::Paused, m_runStart, paused);
    return S_OK;
}

HRESULT BaseFilter::Run(REFERENCE_TIME start)
{
    std::lock_guard lock(m_stateLock);
    // A stopped filter is paused first so its pins are active; the recursive lock lets Pause take
    // the state lock again.
    if (State() == FilterState::Stopped) {
        HRESULT hr = Pause();
        if (FAILED(hr)) return hr;
    }
    SetStateTimes(FilterState::Running, start, m_pausedStreamTime);
    return S_OK;
}

HRESULT BaseFilter::StreamTime(REFERENCE_TIME& t) const
{
    std::lock_guard lock(m_timeLock);
    if (!m_clock) return VFW_E_NO_CLOCK;
    // For example, with a run start of 10,000,000 and a clock at 35,000,000, the stream time is
    // 25,000,000.
    t = m_state == FilterState::Running ? m_clock->Now() - m_runStart : m_pausedStreamTime;
    return S_OK;
}

std::shared_ptr<ReferenceClock> BaseFilter::Clock() const
{
    std::lock_guard lock(m_timeLock);
    return m_clock;
}

void BaseFilter::SetSyncSource(std::shared_ptr<ReferenceClock> clock)
{
    // Taking the state lock first keeps the clock from changing during Stop, Pause or Run, and
    // keeps the state-then-time lock order those methods use.
    std::lock_guard stateLock(m_stateLock);
    std::lock_guard lock(m_timeLock);
    m_clock = std::move(clock);
}

void BaseFilter::NotifyEvent(long code, std::intptr_t param1, std::intptr_t param2)
{
    if (FilterGraph* g = m_graph) g->Notify(code, param1, param2);
}

}  // namespace slatix::lensix
