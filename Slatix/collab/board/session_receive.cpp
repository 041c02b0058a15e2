#include <algorithm>
#include <array>
#include <vector>

#include "Slatix/collab/board/board_session.h"
#include "Slatix/engine/core/electronic_pen_core.h"
#include "lib/wire/command_body.h"
#include "lib/wire/command_codes.h"
#include "platform/core/trace.h"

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

void CBoardSession::OnPacket(std::span<const std::uint8_t> body)
{
    if (body.empty()) return;
    m_dwFailureClock = 0;
    const bool forwarded = (body[0] & wire::kForwardedMark) != 0;
    const std::uint8_t code = body[0] & wire::kCodeMask;
    if (TraceEnabled()) Trace("%s received", wire::CommandTraceName(code).c_str());

    // Requests to resynchronise end here; they belong to the board synchronisation.
    if (code == wire::REQUEST_RESYNC || code == wire::CC_RESYNC) return;

    if (!bSynchronous || code == wire::CC_SYNCHRONOUSEBODY || letThrough(code) || forwarded) {
        m_stats.Count(code);
        Dispatch(body);
        return;
    }
    // A synchronisation is under way: the room's answers about joining belong to
    // a connection that is being replaced, everything else waits.
    if (code == wire::GET_USERID || code == wire::CS_GETUSERLIST) return;
    ++m_nDeferred;
}

void CBoardSession::Dispatch(std::span<const std::uint8_t> received)
{
    if (received.empty()) return;
    // Parsers read the plain code: a forwarded body is looked at through a copy.
    std::vector<std::uint8_t> unmarked;
    std::span<const std::uint8_t> body = received;
    if ((received[0] & wire::kForwardedMark) != 0) {
        unmarked.assign(received.begin(), received.end());
        unmarked[0] &= wire::kCodeMask;
        body = unmarked;
    }
    const std::uint8_t code = body[0];
    // A payload shorter than its blob claims reads as empty: its fields are 0.
    const std::span<const std::uint8_t> payload = wire::CommandPayload(body).value_or(std::span<const std::uint8_t>{});
    switch (code) {
        case wire::GET_USERID:
            onUserIdReply(body);
            break;
        case wire::JOIN_STREAM_CONTROLLER:
            onUserJoined(body);
            break;
        case wire::CS_GETUSERLIST:
            onUserList(body);
            break;
        case wire::SC_USERLOGOUT:
            onUserLogout(body);
            break;
        case wire::CC_PING:
            onPingReturned(body);
            break;
        case wire::CC_MESSAGE:
            onMessage(payload);
            break;
        case wire::CC_TESTCONTROL:
            onTestControl(payload);
            break;
        case wire::CC_SEGMENTMSG:
            onSegment(payload);
            break;
        default:
            dispatchDrawing(code, payload);
            break;
    }
}

void CBoardSession::onSegment(std::span<const std::uint8_t> payload)
{
    const auto piece = wire::ParseSegmentPayload(payload);
    if (!piece) return;
    Trace("%d:Recv CC_SEGMENTMSG,msg len = %d, submsg len=%d, PackId=%d, PrePackId=%d", int(m_dwUserId),
          int(payload.size()), int(piece->chunk.size()), piece->packId, piece->prePackId);
    const auto result = m_segments.Add(*piece);
    switch (result.status) {
        case wire::SegmentReassembler::Status::Complete: {
            const auto body = result.Body();
            Trace("%d:CC_SEGMENTMSG end!, msglen=%d, submsg len=%d, pack len=%d, nLoop=%d, PackId=%d, PrePackId=%d",
                  int(m_dwUserId), int(body.size()), int(piece->chunk.size()), int(result.frame.size()), 0,
                  piece->packId, piece->prePackId);
            Dispatch(body);
            break;
        }
        case wire::SegmentReassembler::Status::Pending:
            Trace("Not found");
            break;
        case wire::SegmentReassembler::Status::Rejected:
        case wire::SegmentReassembler::Status::Discarded:
            Trace("%d:CC_SEGMENTMSG dropped: not a message this board can take", int(m_dwUserId));
            break;
    }
}

std::u16string CBoardSession::GetTotalInfo() const
{
    return m_stats.Text(bSynchronous ? 1 : 0, int(m_nDeferred), m_core.Entities().EntityCount());
}

}  // namespace slatix
