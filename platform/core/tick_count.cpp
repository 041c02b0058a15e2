/*
 * Returns a wrapping millisecond count from the steady clock, unless a test has installed its own
 * source through SetTickCountSourceForTesting, which then answers every call.
 */
#include "platform/core/tick_count.h"

#include <chrono>

namespace slatix {
namespace {
std::function<std::uint32_t()>& testSource()
{
    // A function-local static is built on first use, so the source exists before any other
    // static's constructor can read the clock.
    static std::function<std::uint32_t()> source;
    return source;
}
}  // namespace

std::uint32_t GetTickCount()
{
    if (auto& source = testSource()) {
        return source();
    }
    using namespace std::chrono;
    // The 64-bit millisecond count is cut to its low 32 bits, which gives the wrap at 2^32.
    return static_cast<std::uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void SetTickCountSourceForTesting(std::function<std::uint32_t()> source) { testSource() = std::move(source); }

}  // namespace slatix
