#pragma once
// Filters at the end of a graph that present samples at their start times, as
// a renderer does: a sample is held until the graph runs and its start time
// has come on the graph clock. Push sources upstream are paced by this.

#include <condition_variable>
#include <mutex>

#include "Lensix/graph/base_filter.h"

namespace slatix::lensix {

class RendererFilter : public BaseFilter
{
public:
    using BaseFilter::BaseFilter;

    HRESULT Stop() override;
    HRESULT Pause() override;
    HRESULT Run(REFERENCE_TIME start) override;

    // Blocks the calling streaming thread until the sample is due: the filter
    // runs and the stream time has reached the sample's start (a sample without
    // times is due as soon as the filter runs). VFW_E_WRONG_STATE when the
    // filter is or becomes stopped.
    HRESULT WaitForRenderTime(const MediaSample& sample);

private:
    void WakeWaiters();

    std::mutex m_waitMutex;
    std::condition_variable m_waitCv;
    bool m_stopping = false;  // guarded by m_waitMutex
};

}  // namespace slatix::lensix
