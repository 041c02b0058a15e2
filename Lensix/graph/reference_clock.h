#pragma once
// The graph's reference clock: a monotonic time in 100-ns units. Stream time is
// derived from it by the filters (reference time minus the run start), so it is
// the one source of "now" for time stamps and for the writer's pacing.

#include <atomic>

#include "Lensix/graph/media_type.h"

namespace slatix::lensix {

class ReferenceClock
{
public:
    virtual ~ReferenceClock() = default;
    // Thread-safe; never goes backwards.
    virtual REFERENCE_TIME Now() const = 0;
    // True when the clock advances with the steady system clock, so a wait
    // for a time on it can be one sleep of the whole distance.
    virtual bool KeepsSteadyTime() const { return false; }
};

// The monotonic system clock.
class SystemClock : public ReferenceClock
{
public:
    REFERENCE_TIME Now() const override;
    bool KeepsSteadyTime() const override { return true; }
};

// A clock that moves only when told to; for tests that need exact times.
class ManualClock : public ReferenceClock
{
public:
    REFERENCE_TIME Now() const override { return m_now.load(); }
    void Set(REFERENCE_TIME t) { m_now.store(t); }
    void Advance(REFERENCE_TIME d) { m_now.fetch_add(d); }

private:
    std::atomic<REFERENCE_TIME> m_now{0};
};

}  // namespace slatix::lensix
