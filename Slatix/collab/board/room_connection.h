#pragma once
// Joining a room and staying in it: the connect, the user id / join /
// participant list / file server sequence, keep-alive pings and their TTL, the
// failure clock that turns lasting send failures into a reconnect, and
// reconnecting 5 s and then every 15 s after a lost connection.
//
// Owned by CBoardSession, on its UI thread; it observes the session's two
// sockets, the engine (for the role) and the traffic statistics, and drives
// the notify window's timers 1101 and 1200.

#include <cstdint>
#include <span>
#include <string>

#include "Slatix/collab/board/participant_list.h"
#include "Slatix/collab/board/room_events.h"
#include "Slatix/collab/board/sock_board.h"
#include "Slatix/collab/board/traffic_stats.h"
#include "platform/win/messages.h"

namespace slatix {

class CElectronicPenCore;

constexpr UINT kTimerKeepAlive = 1101;
constexpr UINT kTimerReconnect = 1200;
constexpr UINT kKeepAliveMs = 30000;
constexpr UINT kFirstReconnectMs = 5000;
constexpr UINT kLaterReconnectMs = 15000;
constexpr UINT kPromptReconnectMs = 1000;
// A send that fails this long after an earlier failure drops the connection.
constexpr std::uint32_t kFailureClockMs = 10000;

class RoomConnection
{
public:
    RoomConnection(CSockBoard& room, CSockBoard& file, HWND notifyWnd, const CElectronicPenCore& core,
                   ParticipantList& participants, TrafficStats& stats);
    ~RoomConnection();
    RoomConnection(const RoomConnection&) = delete;
    RoomConnection& operator=(const RoomConnection&) = delete;

    void SetEvents(IRoomEvents* events) { m_pEvents = events; }
    // The name given to the last ConnectToServer (or Connect).
    const std::u16string& UserName() const { return m_strUserName; }

    // Clears the should-disconnect flag, then Connect.
    std::int16_t ConnectToServer(const std::u16string& ip, std::int32_t port, const std::u16string& roomId,
                                 const std::u16string& userName);
    // 1 when already connected, 0 when connected at once, -1 when the connect
    // is under way (its outcome arrives as WM_USER + 1).
    std::int16_t Connect(const std::u16string& ip, std::int32_t port, const std::u16string& roomId,
                         const std::u16string& userName);
    // Leaves the room for good: no reconnection follows.
    void DisConnectServer();
    // Closes both connections; reconnects in 5 s unless told to stay away.
    void DisconnectRoom();
    void OnRoleChanged();
    void SendPing();

    void OnSockConnect(int error, SOCKET socket);
    void OnSockDisconnect();
    void OnRoomSocketClosed();
    void OnSendResult(int result, int lastError);
    void ClearFailureClock() { m_dwFailureClock = 0; }
    void OnKeepAliveTimer();
    void OnReconnectTimer();

    // The room server's answers along the join sequence.
    void OnUserIdReply(std::span<const std::uint8_t> body);
    void OnUserList(std::span<const std::uint8_t> body);
    void OnPingReturned(std::span<const std::uint8_t> body);

    // A board synchronisation is under way: the receive entry holds back the
    // room's ordinary traffic. Set by the synchronisation; a new or closed
    // connection clears it.
    void SetSynchronising(bool on) { bSynchronous = on; }
    bool IsSynchronising() const { return bSynchronous; }
    // The board has caught up with the room (alone in it, or synchronised).
    bool IsSynchronised() const { return finishSync; }
    void SetSynchronised(bool on) { finishSync = on; }
    // Refused synchronisation requests since joining.
    void CountSyncFailure() { ++m_nSyncFailCount; }
    std::int32_t SyncFailures() const { return m_nSyncFailCount; }
    // Connects again in a second when an address was ever given.
    void ReconnectSoon();
    bool IsConnected() const { return m_bConnected; }
    bool IsJoined() const { return m_bJoined; }
    bool IsReconnecting() const { return m_bReconnect; }
    std::uint32_t UserId() const { return m_dwUserId; }
    const std::u16string& RoomId() const { return m_strRoomId; }
    // Round trip of the last returned ping in ms; -1 before the first.
    std::int32_t Ttl() const { return m_nTTL; }
    // The room server answers in order, so once as many pings have come back as
    // had been sent, everything sent before the last of them has been answered.
    std::uint32_t PingsSent() const { return m_pingsSent; }
    std::uint32_t PingsReturned() const { return m_pingsReturned; }
    // When the first of the current run of send failures happened; 0 for none.
    std::uint32_t FailureClock() const { return m_dwFailureClock; }

private:
    CSockBoard& m_sock;
    CSockBoard& m_fileSock;
    HWND m_hNotifyWnd;
    const CElectronicPenCore& m_core;
    ParticipantList& m_participants;
    TrafficStats& m_stats;
    IRoomEvents* m_pEvents = nullptr;

    std::u16string m_strServerIP;
    std::int32_t m_nServerPort = 0;
    std::u16string m_strRoomId;
    std::u16string m_strUserName;
    std::uint32_t m_dwUserId = 0;
    bool m_bConnected = false;
    bool m_bJoined = false;
    std::int32_t m_nTTL = -1;
    std::uint32_t m_pingsSent = 0;
    std::uint32_t m_pingsReturned = 0;
    bool finishSync = false;
    bool bSynchronous = false;
    bool m_bReconnect = false;
    bool m_bShouldDisconnect = false;
    std::uint32_t m_dwFailureClock = 0;
    std::int32_t m_nSyncFailCount = 0;
};

}  // namespace slatix
