/*
 * Reads steady_clock and converts its time since epoch to 100-ns units; only differences between
 * readings carry meaning.
 */
#include "Lensix/graph/reference_clock.h"

#include <chrono>

namespace slatix::lensix {

REFERENCE_TIME SystemClock::Now() const
{
    using Units = std::chrono::duration<REFERENCE_TIME, std::ratio<1, kUnitsPerSecond>>;
    return std::chrono::duration_cast<Units>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace slatix::lensix
