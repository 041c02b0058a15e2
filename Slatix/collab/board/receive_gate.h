#pragma once
// What the receive entry does with a body while a board synchronisation runs:
// the synchronisation's own traffic and forwarded bodies are applied, the
// room's answers about joining (meant for a connection being replaced) and
// requests to resynchronise are dropped, and everything else waits, counted.

#include <cstddef>
#include <cstdint>

namespace slatix {

class ReceiveGate
{
public:
    enum class Verdict { kApply, kDrop, kDefer };

    Verdict Admit(std::uint8_t code, bool forwarded, bool synchronising);
    // Bodies held back so far.
    std::size_t DeferredCount() const { return m_nDeferred; }

private:
    std::size_t m_nDeferred = 0;
};

}  // namespace slatix
