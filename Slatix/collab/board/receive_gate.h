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
// drawing held back before the fence is forgotten; everything after it, the
// pieces of a long message whose last piece came only after it, and whatever
// is not drawing (participants coming and going, chat), is kept.
//
// This board's own drawing while it waits went to the others but will be
// missing from the board that arrives (its sender got it only after saving):
// it is kept too and applied again once that board is loaded. Without a board
// it is still on this one and is forgotten.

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
    // This board's own drawing, sent while synchronising.
    void RecordOwn(std::span<const std::uint8_t> body);
    // A board was loaded: the drawing held back before the fence is in it.
    void BoardLoaded();
    // Everything to apply now, oldest first (own drawing only after a board
    // was loaded); the gate is empty afterwards.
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
    struct Held
    {
        std::vector<std::uint8_t> body;
        bool own = false;
    };
    bool hold(std::span<const std::uint8_t> body, bool own);

    std::vector<Held> m_deferred;
    std::size_t m_nHeldBytes = 0;
    std::size_t m_nOverflowed = 0;
    std::size_t m_nFence = 0;  // deferred bodies before the fence
    bool m_bFenceArmed = false;
    bool m_bBoardLoaded = false;
};

}  // namespace slatix
