#pragma once
#include <cstdint>

namespace slatix {

// Next entity id: the tick count, or one above the last id when the clock has not
// moved past it, so ids strictly increase within a run and roughly follow time
// across participants. UI thread only.
std::uint32_t NextEntityId();

}  // namespace slatix
