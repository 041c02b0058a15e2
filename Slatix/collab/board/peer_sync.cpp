/*
 * Runs both sides of board synchronisation on the UI thread. The synchronise command or the retry
 * timer calls RequestSync, which sends a request through the room socket and arms the timeout
 * timer. The answering board's body reaches OnBoardBody, which loads it and marks the connection
 * synchronised. A refusal reaches OnRefused, which arms the retry timer. When another board asks
 * for this one, OnSyncAsk sends the compressed board or refuses, depending on this board's own
 * state. OnTimer handles the two notify-window timers and leaves other ids to the caller.
 */
#include "Slatix/collab/board/peer_sync.h"

#include "Slatix/collab/board/board_messages.h"
#include "Slatix/collab/board/board_snapshot.h"
#include "Slatix/collab/board/window_timers.h"
#include "Slatix/engine/core/electronic_pen_core.h"
#include "lib/wire/byte_stream.h"
#include "lib/wire/command_codes.h"
#include "lib/wire/room_messages.h"
#include "platform/core/tick_count.h"
#include "platform/core/trace.h"
#include "platform/win/prompter.h"

namespace slatix {

namespace {
constexpr std::uint8_t kRefusalEnd = 0x0D;

const QString kSyncFailedText = QStringLiteral("白板执行同步失败,请退出后重试！");
}  // namespace

PeerSync::PeerSync(CSockBoard& room, RoomConnection& connection, const ParticipantList& participants,
                   CElectronicPenCore& core, DownloadList& downloads, HWND notifyWnd)
    : m_sock(room),
      m_connection(connection),
      m_participants(participants),
      m_core(core),
      m_downloads(downloads),
      m_hNotifyWnd(notifyWnd)
{
}

PeerSync::~PeerSync()
{
    // Both timers are killed so that neither can fire for an object that no longer exists.
    KillWindowTimer(m_hNotifyWnd, kTimerSyncRetry);
    KillWindowTimer(m_hNotifyWnd, kTimerSyncTimeout);
}

void PeerSync::SyncCommand()
{
    if (!m_connection.IsConnected()) {
        m_connection.ReconnectSoon();
        return;
    }
    // m_bAsked lets the first request through even though m_dwSyncTick starts at zero. After that,
    // a request 30000 ms after the last one is under kSyncIntervalMs and only shows the notice.
    if (m_bAsked && GetTickCount() - m_dwSyncTick < kSyncIntervalMs) {
        GetPrompter().MessageBox(nullptr, QStringLiteral("同步时间间隔太短，请不要频繁执行同步操作"),
                                 QStringLiteral("信息"), MB_OK);
        return;
    }
    if (GetPrompter().MessageBox(nullptr, QStringLiteral("确实要执行同步操作吗？"), QStringLiteral("提示"), MB_YESNO) !=
        IDYES) {
        return;
    }
    RequestSync();
}

void PeerSync::RequestSync()
{
    // The tick is taken before the early return, so even a request with nobody to ask starts the
    // interval.
    m_dwSyncTick = GetTickCount();
    m_bAsked = true;
    m_connection.SetSynchronising(false);
    const std::size_t users = m_participants.Snapshot().size();
    Trace("user count=%d", int(users));
    // With nobody listed there is no board to ask. The board counts as caught up, and because
    // synchronising stays false, OnBoardBody would ignore any body that arrived.
    if (users == 0) {
        m_connection.SetSynchronised(true);
        return;
    }
    m_sock.Send(wire::EncodeSyncRequest(m_connection.UserId()), 0, false);
    // The flags change only after the request has been sent. While synchronising is true, this
    // board refuses other boards' asks.
    m_connection.SetSynchronising(true);
    m_connection.SetSynchronised(false);
    // The timeout only reports failure (see OnTimer); it does not ask again.
    SetWindowTimer(m_hNotifyWnd, kTimerSyncTimeout, kSyncTimeoutMs);
}

void PeerSync::OnSyncAsk(std::span<const std::uint8_t> body)
{
    const auto asking = wire::ParseSyncAsk(body);
    if (!asking) return;
    // Only a board that is caught up and not itself waiting for a board sends its board. Any other
    // board refuses, so the asker is not given a partial board or one about to be replaced.
    if (m_connection.IsSynchronised() && !m_connection.IsSynchronising()) {
        putSynchronous(*asking);
    } else {
        refuse(*asking);
    }
}

void PeerSync::putSynchronous(std::uint32_t askingId)
{
    const std::vector<std::uint8_t> compressed = CompressedBoard(m_core);
    if (compressed.empty()) {
        // The asker would wait minutes for a board that never comes: it hears no at once.
        Trace("PutSynchronous: the board could not be compressed");
        // The refusal lets the asker react at once instead of waiting out its own timeout.
        refuse(askingId);
        return;
    }
    wire::NetPacket payload;
    payload.WriteBlob(compressed);
    Trace("PutSynchronous: %d bytes to %u", int(compressed.size()), askingId);
    // The command is addressed to the asking user's id, so the body goes to that board.
    SendCommand(m_sock, wire::CC_SYNCHRONOUSEBODY, payload.Bytes(), askingId);
}

void PeerSync::refuse(std::uint32_t askingId)
{
    wire::NetPacket payload;
    // The refusal payload is the asker's id as a 32-bit integer, followed by kRefusalEnd.
    payload.WriteInt32(std::int32_t(askingId));
    payload.WriteByte(kRefusalEnd);
    SendCommand(m_sock, wire::SC_SYNCHRONOUSFAILED, payload.Bytes(), askingId);
}

void PeerSync::OnBoardBody(std::span<const std::uint8_t> payload)
{
    // A board nobody asked for would replace this one's pages unbidden.
    if (!m_connection.IsSynchronising()) {
        Trace("CC_SYNCHRONOUSEBODY: no synchronisation asked for, ignored");
        return;
    }
    // The timeout is cancelled before loading, so its failure message cannot show for a body that
    // did arrive.
    KillWindowTimer(m_hNotifyWnd, kTimerSyncTimeout);
    PayloadReader in(payload);
    const std::vector<std::uint8_t> compressed = in.blob();
    if (!loadBoard(compressed)) Trace("CC_SYNCHRONOUSEBODY: the board received is damaged; the board is kept");
    // The state ends as caught up whether or not the load worked, so a damaged body does not leave
    // the board waiting. The ping is sent after the state change.
    m_connection.SetSynchronising(false);
    m_connection.SetSynchronised(true);
    m_connection.SendPing();
}

bool PeerSync::loadBoard(std::span<const std::uint8_t> compressed)
{
    const std::string failure = LoadCompressedBoard(m_core, m_downloads, compressed);
    if (!failure.empty()) Trace("CC_SYNCHRONOUSEBODY: %s", failure.c_str());
    // An empty failure string is the only success case.
    return failure.empty();
}

void PeerSync::OnRefused()
{
    // The refusal is counted, shown in the status pane when a hook is set, and shown in a message
    // box. The retry timer then asks again after kSyncRetryMs (30000 ms).
    m_connection.CountSyncFailure();
    if (m_status) m_status(u"同步失败，请重新进入...", kSyncFailedStatusMs);
    GetPrompter().MessageBox(nullptr, kSyncFailedText, QStringLiteral("信息"), MB_OK);
    SetWindowTimer(m_hNotifyWnd, kTimerSyncRetry, kSyncRetryMs);
}

bool PeerSync::OnTimer(UINT id)
{
    if (id == kTimerSyncRetry) {
        // Both timers are killed before the new request, so a stale timeout cannot report on it.
        // RequestSync arms a fresh timeout when it actually sends.
        KillWindowTimer(m_hNotifyWnd, kTimerSyncRetry);
        KillWindowTimer(m_hNotifyWnd, kTimerSyncTimeout);
        RequestSync();
        return true;
    }
    if (id == kTimerSyncTimeout) {
        KillWindowTimer(m_hNotifyWnd, kTimerSyncTimeout);
        KillWindowTimer(m_hNotifyWnd, kTimerSyncRetry);
        // The message shows only while a body is still awaited; a body that arrived, or an empty
        // room, has already cleared synchronising.
        if (m_connection.IsSynchronising()) {
            GetPrompter().MessageBox(nullptr, kSyncFailedText, QStringLiteral("信息"), MB_OK);
        }
        return true;
    }
    return false;
}

}  // namespace slatix
