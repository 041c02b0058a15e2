#pragma once
// Where the calls that start and end a recording fell in time. A loaded
// machine runs timers, waits and calls late, so what a recording can have
// lasted is a span: at least from each start's return to the next end's call,
// at most from each start's call to the next end's return.

#include <chrono>
#include <utility>

namespace slatix::timing {

class RecordedSpan
{
public:
    template <typename Call>
    void Starting(Call&& call)
    {
        const auto before = Clock::now();
        call();
        if (m_running) return;  // already running: the call changes nothing
        m_running = true;
        m_started = {before, Clock::now()};
    }
    template <typename Call>
    void Ending(Call&& call)
    {
        const auto before = Clock::now();
        call();
        if (!m_running) return;
        m_running = false;
        m_shortest += before - m_started.second;
        m_longest += Clock::now() - m_started.first;
    }
    double Shortest() const { return std::chrono::duration<double>(m_shortest).count(); }
    double Longest() const { return std::chrono::duration<double>(m_longest).count(); }

private:
    using Clock = std::chrono::steady_clock;
    bool m_running = false;
    std::pair<Clock::time_point, Clock::time_point> m_started;
    Clock::duration m_shortest{};
    Clock::duration m_longest{};
};

}  // namespace slatix::timing
