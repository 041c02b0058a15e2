#include "Slatix/collab/board/receive_gate.h"

#include <algorithm>
#include <array>

#include "lib/wire/command_codes.h"

namespace slatix {

namespace {
// Bodies a board in the middle of a synchronisation still acts on: the
// synchronisation's own traffic with the file server and the other boards.
constexpr std::array<std::uint8_t, 15> kLetThrough{0x43, 0x4B, 0x4C, 0x52, 0x53, 0x55, 0x57, 0x58,
                                                   0x59, 0x5A, 0x5B, 0x5C, 0x5D, 0x67, 0x72};

bool letThrough(std::uint8_t code)
{
    return std::find(kLetThrough.begin(), kLetThrough.end(), code) != kLetThrough.end();
}
}  // namespace

ReceiveGate::Verdict ReceiveGate::Admit(std::uint8_t code, bool forwarded, bool synchronising)
{
    // Requests to resynchronise end here; they belong to the board synchronisation.
    if (code == wire::REQUEST_RESYNC || code == wire::CC_RESYNC) return Verdict::kDrop;
    // A board that is catching up itself still answers a request for its board
    // (with a refusal), so the asker tries again instead of waiting minutes.
    if (!synchronising || code == wire::CC_SYNCHRONOUSEBODY || code == wire::SC_SYNCHRONOUS || letThrough(code) ||
        forwarded) {
        return Verdict::kApply;
    }
    if (code == wire::GET_USERID || code == wire::CS_GETUSERLIST) return Verdict::kDrop;
    ++m_nDeferred;
    return Verdict::kDefer;
}

}  // namespace slatix
