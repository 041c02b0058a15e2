/*
 * Takes each body received from the room and sends it to its handler. `OnPacket` is the entry
 * point: it ends the send-failure run, splits the forwarded mark from the code, and asks the gate
 * whether to apply the body now, given whether a synchronisation is running. Only admitted bodies
 * are counted and passed on. `Dispatch` removes the mark and routes by code: join, list and ping
 * replies go to the room connection and participant list; messages, tests, synchronisation,
 * segments and file-server info go to their own handlers; every other code goes to drawing.
 * `onSegment` reassembles split messages and feeds each completed body back into `Dispatch`.
 */
#include <vector>

#include "Slatix/collab/board/board_session.h"
#include "Slatix/engine/core/electronic_pen_core.h"
#include "lib/wire/command_body.h"
#include "lib/wire/command_codes.h"
#include "lib/wire/room_messages.h"
#include "platform/core/trace.h"

namespace slatix {

void CBoardSession::OnPacket(std::span<const std::uint8_t> body)
{
    // An empty body is dropped before it can clear the failure clock.
    if (body.empty()) return;
    // Any body received, even one the gate holds back, shows the connection is alive, so the
    // current run of send failures ends here.
    m_room.ClearFailureClock();
    const bool forwarded = (body[0] & wire::kForwardedMark) != 0;
    const std::uint8_t code = body[0] & wire::kCodeMask;
    if (TraceEnabled()) Trace("%s received", wire::CommandTraceName(code).c_str());
    // A verdict other than `kApply` stops the body here: it is neither counted nor dispatched.
    if (m_gate.Admit(code, forwarded, m_room.IsSynchronising()) != ReceiveGate::Verdict::kApply) return;
    m_stats.Count(code);
    Dispatch(body);
}

void CBoardSession::Dispatch(std::span<const std::uint8_t> received)
{
    if (received.empty()) return;
    // Parsers read the plain code: a forwarded body is looked at through a copy.
    std::vector<std::uint8_t> unmarked;
    std::span<const std::uint8_t> body = received;
    // The copy is made only for forwarded bodies, so the caller's bytes are never changed. The
    // masked code replaces the marked one at index 0.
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
            m_room.OnUserIdReply(body);
            break;
        case wire::JOIN_STREAM_CONTROLLER:
            if (const auto join = wire::ParseJoin(body)) m_participants.Joined(join->userId, join->userName);
            break;
        case wire::CS_GETUSERLIST:
            m_room.OnUserList(body);
            break;
        case wire::SC_USERLOGOUT:
            if (const auto userId = wire::ParseUserLogout(body)) m_participants.LoggedOut(*userId);
            break;
        case wire::CC_PING:
            m_room.OnPingReturned(body);
            break;
        case wire::CC_MESSAGE:
            onMessage(payload);
            break;
        case wire::CC_TESTCONTROL:
            m_tests.OnReceived(payload);
            break;
        case wire::SC_SYNCHRONOUS:
            m_sync.OnSyncAsk(body);
            break;
        case wire::CC_SYNCHRONOUSEBODY:
            m_sync.OnBoardBody(payload);
            break;
        case wire::SC_SYNCHRONOUSFAILED:
            m_sync.OnRefused();
            break;
        case wire::CC_SEGMENTMSG:
            onSegment(payload);
            break;
        case wire::FILE_SERVER_INFO:
            m_fileLink.OnFileServerInfo(body);
            break;
        default:
            m_drawing.Apply(code, payload);
            break;
    }
}

void CBoardSession::onSegment(std::span<const std::uint8_t> payload)
{
    // A payload that does not parse as a segment is ignored.
    const auto piece = wire::ParseSegmentPayload(payload);
    if (!piece) return;
    Trace("%d:Recv CC_SEGMENTMSG,msg len = %d, submsg len=%d, PackId=%d, PrePackId=%d", int(m_room.UserId()),
          int(payload.size()), int(piece->chunk.size()), piece->packId, piece->prePackId);
    // A Complete result holds the reassembled body. Pending waits for more pieces. Rejected and
    // Discarded pieces are only traced.
    const auto result = m_segments.Add(*piece);
    switch (result.status) {
        case wire::SegmentReassembler::Status::Complete: {
            const auto body = result.Body();
            Trace("%d:CC_SEGMENTMSG end!, msglen=%d, submsg len=%d, pack len=%d, nLoop=%d, PackId=%d, PrePackId=%d",
                  int(m_room.UserId()), int(body.size()), int(piece->chunk.size()), int(result.frame.size()), 0,
                  piece->packId, piece->prePackId);
            // The rebuilt body goes straight to `Dispatch`, so it does not pass the gate or the
            // traffic count a second time.
            Dispatch(body);
            break;
        }
        case wire::SegmentReassembler::Status::Pending:
            Trace("Not found");
            break;
        case wire::SegmentReassembler::Status::Rejected:
        case wire::SegmentReassembler::Status::Discarded:
            Trace("%d:CC_SEGMENTMSG dropped: not a message this board can take", int(m_room.UserId()));
            break;
    }
}

std::u16string CBoardSession::GetTotalInfo() const
{
    // The synchronising state is passed as 1 or 0, together with the gate's deferred count and the
    // board's entity count.
    return m_stats.Text(m_room.IsSynchronising() ? 1 : 0, int(m_gate.DeferredCount()), m_core.Entities().EntityCount());
}

}  // namespace slatix
