#pragma once
#include <cstdint>
#include <functional>

namespace slatix {

// Milliseconds since an arbitrary start, wrapping at 2^32 like the system tick.
std::uint32_t GetTickCount();

// Tests pin the clock; an empty function restores the real one. Not thread-safe:
// set it before starting anything that reads the clock.
void SetTickCountSourceForTesting(std::function<std::uint32_t()> source);

}  // namespace slatix
