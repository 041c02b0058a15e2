#include "Slatix/collab/board/receive_gate.h"

#include <algorithm>
#include <array>
#include <optional>
#include <unordered_map>

#include "lib/wire/command_body.h"
#include "lib/wire/command_codes.h"
#include "lib/wire/segment.h"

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

std::optional<wire::SegmentPiece> segmentOf(const std::vector<std::uint8_t>& body)
{
    if ((body[0] & wire::kCodeMask) != wire::CC_SEGMENTMSG) return std::nullopt;
    const auto payload = wire::CommandPayload(body);
    return payload ? wire::ParseSegmentPayload(*payload) : std::nullopt;
}
}  // namespace

bool ReceiveGate::IsBoardContent(std::uint8_t code)
{
    using namespace wire;
    switch (code) {
        case CC_CLEAR:
        case CC_POINT:
        case CC_SCROLL:
        case CC_ERASE:
        case CC_ZOOM:
        case CC_LAYER:
        case CC_PAINT:
        case CC_TABPAGE:
        case CC_PAGEAVAILABLY:
        case CC_RemovePage:
        case CC_DRAWENTITY:
        case CC_OPERATOR:
        case CC_NEWPAGE:
        case CC_NAV_URL:
        case CC_BACKCOLOR:
        case CC_HIDEPOINT:
        // Segments carry large entities; a chat message cut in pieces is lost
        // with them, which costs less than drawing an entity twice.
        case CC_SEGMENTMSG:
            return true;
        default:
            return false;
    }
}

ReceiveGate::Verdict ReceiveGate::Admit(std::span<const std::uint8_t> body, std::uint8_t code, bool forwarded,
                                        bool synchronising)
{
    // A board that is catching up itself still answers a request for its board
    // (with a refusal), so the asker tries again instead of waiting minutes.
    if (!synchronising || code == wire::CC_SYNCHRONOUSEBODY || code == wire::SC_SYNCHRONOUS || letThrough(code) ||
        forwarded) {
        return Verdict::kApply;
    }
    if (code == wire::CS_GETUSERLIST && m_bFenceArmed) {
        m_bFenceArmed = false;
        MarkFence();
    }
    if (code == wire::GET_USERID || code == wire::CS_GETUSERLIST) return Verdict::kDrop;
    hold(body, false);
    return Verdict::kDefer;
}

bool ReceiveGate::hold(std::span<const std::uint8_t> body, bool own)
{
    if (body.empty()) return false;
    if (m_nHeldBytes + body.size() > kMaxHeldBytes) {
        ++m_nOverflowed;
        return false;
    }
    m_nHeldBytes += body.size();
    m_deferred.push_back({{body.begin(), body.end()}, own});
    return true;
}

void ReceiveGate::RecordOwn(std::span<const std::uint8_t> body) { hold(body, true); }

void ReceiveGate::MarkFence() { m_nFence = m_deferred.size(); }

void ReceiveGate::BoardLoaded()
{
    const std::size_t fence = std::min(m_nFence, m_deferred.size());
    // A long message travels in pieces, and the board that arrived holds it
    // only when its last piece came before the fence: pieces of a message
    // still open there are needed again.
    std::vector<std::optional<wire::SegmentPiece>> piece(fence);
    std::vector<bool> open(fence, false);
    std::unordered_map<std::int32_t, std::size_t> byPack;  // pack id -> index
    for (std::size_t i = 0; i < fence; ++i) {
        if (!m_deferred[i].own) piece[i] = segmentOf(m_deferred[i].body);
        if (!piece[i]) continue;
        open[i] = true;
        if (piece[i]->packId != wire::kLastSegment) byPack[piece[i]->packId] = i;
    }
    for (std::size_t i = 0; i < fence; ++i) {
        if (!open[i] || piece[i]->packId != wire::kLastSegment) continue;
        // Its chain back to the first piece (or to what came before the wait) was complete.
        open[i] = false;
        std::int32_t previous = piece[i]->prePackId;
        for (auto it = byPack.find(previous); previous != 0 && it != byPack.end(); it = byPack.find(previous)) {
            if (!open[it->second]) break;
            open[it->second] = false;
            previous = piece[it->second]->prePackId;
        }
    }
    std::vector<Held> kept;
    kept.reserve(m_deferred.size());
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < m_deferred.size(); ++i) {
        Held& held = m_deferred[i];
        if (i < fence && !held.own && !open[i] && IsBoardContent(held.body[0] & wire::kCodeMask)) continue;
        bytes += held.body.size();
        kept.push_back(std::move(held));
    }
    m_deferred = std::move(kept);
    m_nHeldBytes = bytes;
    m_nFence = 0;
    m_bFenceArmed = false;
    m_bBoardLoaded = true;
}

std::vector<std::vector<std::uint8_t>> ReceiveGate::TakeDeferred()
{
    std::vector<std::vector<std::uint8_t>> out;
    out.reserve(m_deferred.size());
    for (Held& held : m_deferred) {
        if (!held.own || m_bBoardLoaded) out.push_back(std::move(held.body));
    }
    m_deferred.clear();
    m_nHeldBytes = 0;
    m_nFence = 0;
    m_nOverflowed = 0;
    m_bBoardLoaded = false;
    return out;
}

void ReceiveGate::Clear()
{
    TakeDeferred();
    m_bFenceArmed = false;
}

}  // namespace slatix
