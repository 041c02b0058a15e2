#include "Lensix/graph/renderer.h"

#include <algorithm>
#include <chrono>

namespace slatix::lensix {

namespace {
// Upper bound on one wait on a clock that does not keep steady time (a test's
// manual clock), so it is still looked at regularly. On the system clock the
// whole distance is one sleep: a frame a fifteenth of a second ahead used to
// wake its thread four times for nothing.
constexpr REFERENCE_TIME kLongestWait = 20 * 10'000;
// A sample stamped absurdly far ahead must not overflow the sleep's deadline.
constexpr REFERENCE_TIME kLongestSteadyWait = 10 * kUnitsPerSecond;
}  // namespace

void RendererFilter::WakeWaiters()
{
    std::lock_guard lock(m_waitMutex);
    m_waitCv.notify_all();
}

HRESULT RendererFilter::Stop()
{
    {
        std::lock_guard lock(m_waitMutex);
        m_stopping = true;
        m_waitCv.notify_all();
    }
    HRESULT hr = BaseFilter::Stop();
    std::lock_guard lock(m_waitMutex);
    m_stopping = false;
    return hr;
}

HRESULT RendererFilter::Pause()
{
    HRESULT hr = BaseFilter::Pause();
    WakeWaiters();
    return hr;
}

HRESULT RendererFilter::Run(REFERENCE_TIME start)
{
    HRESULT hr = BaseFilter::Run(start);
    WakeWaiters();
    return hr;
}

HRESULT RendererFilter::WaitForRenderTime(const MediaSample& sample)
{
    REFERENCE_TIME start = 0, end = 0;
    const bool timed = SUCCEEDED(sample.GetTime(start, end));
    std::unique_lock lock(m_waitMutex);
    for (;;) {
        if (m_stopping) return VFW_E_WRONG_STATE;
        const FilterState state = State();
        if (state == FilterState::Stopped) return VFW_E_WRONG_STATE;
        if (state == FilterState::Paused) {
            m_waitCv.wait_for(lock, std::chrono::milliseconds(100));
            continue;
        }
        if (!timed) return S_OK;
        REFERENCE_TIME now = 0;
        if (FAILED(StreamTime(now)) || now >= start) return S_OK;
        const auto clock = Clock();
        const REFERENCE_TIME wait =
            std::min(start - now, clock && clock->KeepsSteadyTime() ? kLongestSteadyWait : kLongestWait);
        m_waitCv.wait_for(lock, std::chrono::microseconds(wait / 10 + 1));
    }
}

}  // namespace slatix::lensix
