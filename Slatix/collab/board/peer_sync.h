#pragma once
// Catching up with the room through another board: this board asks the room
// (the synchronise command, or again after a refusal), the room server picks a
// board that holds the room's board and asks it; that board sends its whole
// board to the asker, or refuses when it is not caught up itself. The room
// server may also ask one board to re-send its board to everybody.
//
// Owned by CBoardSession, on its UI thread; it observes the room socket, the
// connection (user id and the synchronisation state), the participants, the
// engine and the download list, and drives the notify window's timers 1005
// (ask again after a refusal) and 1006 (give up waiting).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "Slatix/collab/board/download_list.h"
#include "Slatix/collab/board/participant_list.h"
#include "Slatix/collab/board/receive_gate.h"
#include "Slatix/collab/board/room_connection.h"
#include "Slatix/collab/board/sock_board.h"
#include "platform/win/messages.h"

namespace slatix {

class CElectronicPenCore;

constexpr UINT kTimerSyncRetry = 1005;
constexpr UINT kTimerSyncTimeout = 1006;
constexpr UINT kSyncRetryMs = 30000;
constexpr UINT kSyncTimeoutMs = 300000;
// A new synchronisation is offered only this long after the last request.
constexpr std::uint32_t kSyncIntervalMs = 60000;
constexpr int kSyncFailedStatusMs = 8000;

class PeerSync
{
public:
    PeerSync(CSockBoard& room, RoomConnection& connection, const ParticipantList& participants,
             CElectronicPenCore& core, DownloadList& downloads, ReceiveGate& gate, HWND notifyWnd);
    ~PeerSync();
    PeerSync(const PeerSync&) = delete;
    PeerSync& operator=(const PeerSync&) = delete;

    // The frame's status pane, for the refusal note; none shows nothing.
    void SetStatusHook(std::function<void(const std::u16string& text, int ms)> hook) { m_status = std::move(hook); }

    // The synchronise command: connected, it asks (or says it is too soon) and
    // then requests; not connected, it reconnects in a second.
    void SyncCommand();
    // Asks the room for a board when there is anybody to give one; otherwise
    // this board counts as caught up.
    void RequestSync();

    // SC_SYNCHRONOUS: a board asks for ours.
    void OnSyncAsk(std::span<const std::uint8_t> body);
    // CC_SYNCHRONOUSEBODY: the board we asked for.
    void OnBoardBody(std::span<const std::uint8_t> payload);
    // SC_SYNCHRONOUSFAILED: the asked board refused.
    void OnRefused();

    // REQUEST_RESYNC: the room server wants this board sent to everybody
    // (BEGIN_RESYNC, then the board as CC_RESYNC).
    void OnResendRequest();
    // BEGIN_RESYNC: another board is about to re-send its board; what the room
    // relays from now on waits for it.
    void OnBeginResync();
    // CC_RESYNC: the re-sent board; a damaged one leaves the board as it was.
    void OnResyncBody(std::span<const std::uint8_t> payload);
    // A re-sent board is awaited.
    bool IsResyncing() const { return m_bResync; }
    // Boards taken from other boards since this one was made.
    std::size_t BoardsLoaded() const { return m_nBoardsLoaded; }
    // False for a timer that is not ours.
    bool OnTimer(UINT id);

private:
    void putSynchronous(std::uint32_t askingId);
    void refuse(std::uint32_t askingId);
    bool loadBoard(std::span<const std::uint8_t> compressed, const char* what);
    // The synchronisation is over with a board (or without one when it was
    // damaged): caught up, and the room's waiting bodies may follow.
    void finish(bool loaded);

    CSockBoard& m_sock;
    RoomConnection& m_connection;
    const ParticipantList& m_participants;
    CElectronicPenCore& m_core;
    DownloadList& m_downloads;
    ReceiveGate& m_gate;
    HWND m_hNotifyWnd;
    std::function<void(const std::u16string&, int)> m_status;
    // When this board last asked; the interval check needs a first request.
    std::uint32_t m_dwSyncTick = 0;
    bool m_bAsked = false;
    bool m_bResync = false;
    std::size_t m_nBoardsLoaded = 0;
};

}  // namespace slatix
