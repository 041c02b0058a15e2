#pragma once
// What the receive entry does with a body while a board synchronisation runs:
// the synchronisation's own traffic and forwarded bodies are applied, the
// room's answers about joining (meant for a connection being replaced) are
// dropped, and everything else waits in arrival order.
//
// What waited is handed back once the synchronisation is over, so nothing the
// room did meanwhile is lost. A board that arrives holds part of it already:
// the bodies that reached its sender before it saved. The synchronisation marks
// that point in the stream (the fence) and, once that board is loaded, the
// drawing held back before the fence is forgotten; everything after it, and
// whatever is not drawing (participants coming and going, chat), is kept.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace slatix {

class ReceiveGate
{
public:
    enum class Verdict { kApply, kDrop, kDefer };

    // Kept bodies beyond this many bytes are not kept: the board then misses
    // them, and says so through Overflowed().
    static constexpr std::size_t kMaxHeldBytes = std::size_t(64) << 20;

    // `body` is the body as received (code with its forwarded bit cleared in
    // `code`); a deferred one is copied.
    Verdict Admit(std::span<const std::uint8_t> body, std::uint8_t code, bool forwarded, bool synchronising);

    // The next participant list that arrives while synchronising is the
    // answer to a request sent right after asking for a board: the room server
    // orders it with its relays, so it marks the fence.
    void ArmFence() { m_bFenceArmed = true; }
    // The fence is here: what waited so far reached the board's sender too.
    void MarkFence();
    // A board was loaded: the drawing held back before the fence is in it.
    void BoardLoaded();
    // Everything held back, oldest first; the gate is empty afterwards.
    std::vector<std::vector<std::uint8_t>> TakeDeferred();
    // A lost connection: what waited belonged to it.
    void Clear();

    // Bodies held back now.
    std::size_t DeferredCount() const { return m_deferred.size(); }
    // Bodies that could not be kept since the last Clear or TakeDeferred.
    std::size_t Overflowed() const { return m_nOverflowed; }

    // Drawing that a board file holds (pages, entities and their changes).
    static bool IsBoardContent(std::uint8_t code);

private:
    std::vector<std::vector<std::uint8_t>> m_deferred;
    std::size_t m_nHeldBytes = 0;
    std::size_t m_nOverflowed = 0;
    std::size_t m_nFence = 0;  // deferred bodies before the fence
    bool m_bFenceArmed = false;
};

}  // namespace slatix
