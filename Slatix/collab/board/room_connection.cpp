/*
 * Keeps the board's room connection: it connects, asks for a user id, joins with the room and user
 * name, asks for the participant list and then the file server, and keeps the link alive with
 * timed pings. The flag m_bReconnect marks an automatic reconnection, and while it is set the
 * container hears neither the connect nor the disconnect. m_bShouldDisconnect marks a leave the
 * user asked for, which keeps DisconnectRoom from arming the reconnect timer. Failed sends start a
 * failure clock that can drop the connection. A dropped room connection also closes the file
 * socket.
 */
#include "Slatix/collab/board/room_connection.h"

#include <chrono>
#include <thread>

#include "Slatix/collab/board/window_timers.h"
#include "Slatix/engine/core/electronic_pen_core.h"
#include "lib/text/cp936.h"
#include "lib/text/utf.h"
#include "lib/wire/room_messages.h"
#include "platform/core/tick_count.h"
#include "platform/core/trace.h"
#include "platform/net/socket_errors.h"

namespace slatix {

namespace {
// Gives the room server a moment after the connection's first messages.
constexpr auto kHandshakePause = std::chrono::milliseconds(10);
}  // namespace

RoomConnection::RoomConnection(CSockBoard& room, CSockBoard& file, HWND notifyWnd, const CElectronicPenCore& core,
                               ParticipantList& participants, TrafficStats& stats)
    : m_sock(room),
      m_fileSock(file),
      m_hNotifyWnd(notifyWnd),
      m_core(core),
      m_participants(participants),
      m_stats(stats)
{
}

RoomConnection::~RoomConnection()
{
    KillWindowTimer(m_hNotifyWnd, kTimerKeepAlive);
    KillWindowTimer(m_hNotifyWnd, kTimerReconnect);
}

std::int16_t RoomConnection::ConnectToServer(const std::u16string& ip, std::int32_t port, const std::u16string& roomId,
                                             const std::u16string& userName)
{
    // Clearing the flag here lets a later lost connection start a reconnection again, after an
    // earlier DisConnectServer had stopped it.
    m_bShouldDisconnect = false;
    Trace("Login Room: ip=%s,roomid=%s, username=%s", Utf16ToUtf8(ip).c_str(), Utf16ToUtf8(roomId).c_str(),
          Utf16ToUtf8(userName).c_str());
    return Connect(ip, port, roomId, userName);
}

std::int16_t RoomConnection::Connect(const std::u16string& ip, std::int32_t port, const std::u16string& roomId,
                                     const std::u16string& userName)
{
    // Returns 1 when already connected, 0 when the socket connected at once, and -1 otherwise.
    if (m_bConnected) return 1;
    finishSync = false;
    m_strServerIP = ip;
    m_nServerPort = port;
    m_strRoomId = roomId;
    m_strUserName = userName;
    m_dwUserId = 0;
    if (port <= 0 || port > 0xFFFF) {
        // Reported the way a refused attempt is, so the container hears of it.
        PostMessage(m_hNotifyWnd, kMsgRoomConnected, WPARAM(net::WSAEINVAL), LPARAM(m_sock.Handle()));
        return -1;
    }
    if (m_sock.ConnectTo(Utf16ToUtf8(ip), std::uint16_t(port))) return 0;
    const int error = m_sock.LastError();
    // A would-block or already-in-progress error means the attempt is still pending, so nothing is
    // reported yet.
    if (error != net::WSAEWOULDBLOCK && error != net::WSAEALREADY) {
        PostMessage(m_hNotifyWnd, kMsgRoomConnected, WPARAM(error), LPARAM(m_sock.Handle()));
    }
    return -1;
}

void RoomConnection::DisConnectServer()
{
    // The flag must be set before DisconnectRoom, otherwise that call would arm the reconnect
    // timer.
    m_bShouldDisconnect = true;
    DisconnectRoom();
    // A reconnection already on its way would bring the board back.
    KillWindowTimer(m_hNotifyWnd, kTimerReconnect);
    m_bReconnect = false;
}

void RoomConnection::DisconnectRoom()
{
    m_sock.Close();
    finishSync = false;
    m_dwUserId = 0;
    bSynchronous = false;
    m_nSyncFailCount = 0;
    m_bConnected = false;
    m_bJoined = false;
    KillWindowTimer(m_hNotifyWnd, kTimerKeepAlive);
    if (!m_bShouldDisconnect) {
        m_bReconnect = true;
        SetWindowTimer(m_hNotifyWnd, kTimerReconnect, kFirstReconnectMs);
    }
    m_dwFailureClock = 0;
    m_fileSock.Close();
}

void RoomConnection::OnRoleChanged()
{
    // Pings on a role change so the server learns the new teacher flag without waiting for the
    // next keep-alive tick.
    if (m_sock.IsOpen() && m_sock.m_bConnected) SendPing();
}

void RoomConnection::SendPing()
{
    wire::Ping ping;
    // The board reports itself ready only once the join finished syncing and no synchronisation is
    // running.
    ping.ready = finishSync && !bSynchronous ? 1 : 0;
    ping.teacher = m_core.IsTeacher() ? 1 : 0;
    ping.tick = GetTickCount();
    ping.ttl = m_nTTL;
    m_sock.Send(wire::EncodePing(ping), 0, false);
    ++m_pingsSent;
    Trace("Ping: finishSync=%d, bSynchronous=%d, ready=%d", int(finishSync), int(bSynchronous), int(ping.ready));
}

void RoomConnection::OnSockConnect(int error, SOCKET socket)
{
    // A reconnection stays silent toward the container, which heard only of the first connection.
    if (!m_bReconnect) {
        Trace("OnSockConnect notify m_bReconnect=%d", int(m_bReconnect));
        if (m_pEvents) m_pEvents->OnSocketConnect(error, socket);
    }
    if (error != 0) {
        m_sock.Close();
        return;
    }
    // The container may have left again from inside the event.
    if (!m_sock.IsOpen()) return;
    m_bConnected = true;
    bSynchronous = false;
    const auto request = wire::EncodeGetUserId();
    const int sent = m_sock.Send(request, 0, false);
    std::this_thread::sleep_for(kHandshakePause);
    // A short send leaves the statistics untouched; they are reset only once the whole GetUserId
    // request went out.
    if (sent < int(request.size())) {
        if (sent == net::SOCKET_ERROR) Trace("m_pSock->Send GetUserId failed ,error code = %d", m_sock.LastError());
        return;
    }
    m_stats.Reset();
}

void RoomConnection::OnSockDisconnect()
{
    if (!m_bReconnect && !m_bShouldDisconnect) {
        Trace("OnSockDisconnect notify m_bReconnect=%d,m_bShouldDisconnect=%d", int(m_bReconnect),
              int(m_bShouldDisconnect));
        if (m_pEvents) m_pEvents->OnSocketDisConnect();
    }
    KillWindowTimer(m_hNotifyWnd, kTimerKeepAlive);
    m_bConnected = false;
    m_bJoined = false;
    m_dwUserId = 0;
    finishSync = false;
}

void RoomConnection::OnRoomSocketClosed()
{
    // A leave the user asked for, or a reconnection already running, must not start another one.
    if (m_bShouldDisconnect || m_bReconnect) return;
    m_bReconnect = true;
    DisconnectRoom();
}

void RoomConnection::OnSendResult(int result, int lastError)
{
    // Any success, or a failure while not connected, stops the clock. Example: a first failure at
    // tick 5000 stamps 5000; a later failure more than kFailureClockMs afterwards, with an error
    // other than would-block, disconnects. The unsigned subtraction survives a tick wrap.
    if (result != net::SOCKET_ERROR || !m_bConnected) {
        m_dwFailureClock = 0;
        return;
    }
    const std::uint32_t now = GetTickCount();
    if (m_dwFailureClock != 0 && now - m_dwFailureClock > kFailureClockMs && lastError != net::WSAEWOULDBLOCK) {
        DisconnectRoom();
        return;
    }
    // 0 means no failure is pending, so a failure at tick 0 is stamped as 1.
    m_dwFailureClock = now != 0 ? now : 1;
}

void RoomConnection::OnKeepAliveTimer()
{
    if (!m_bConnected) {
        KillWindowTimer(m_hNotifyWnd, kTimerKeepAlive);
        return;
    }
    SendPing();
}

void RoomConnection::OnReconnectTimer()
{
    // The timer is killed first so it acts once; a failed attempt re-arms it with the longer
    // delay.
    KillWindowTimer(m_hNotifyWnd, kTimerReconnect);
    m_bReconnect = true;
    if (Connect(m_strServerIP, m_nServerPort, m_strRoomId, m_strUserName) == -1) {
        SetWindowTimer(m_hNotifyWnd, kTimerReconnect, kLaterReconnectMs);
    } else {
        m_bReconnect = false;
    }
}

void RoomConnection::ReconnectSoon()
{
    if (!m_strServerIP.empty()) SetWindowTimer(m_hNotifyWnd, kTimerReconnect, kPromptReconnectMs);
}

void RoomConnection::OnUserIdReply(std::span<const std::uint8_t> body)
{
    const auto userId = wire::ParseUserIdReply(body);
    if (!userId) return;
    // Join is sent only once per connection; a repeated user-id reply only asks for the
    // participant list again. If Join went out short, m_bJoined stays false so a later reply tries
    // again.
    if (!m_bJoined) {
        m_dwUserId = *userId;
        const auto join =
            wire::EncodeJoin({wire::Utf16ToCp936(m_strRoomId), m_dwUserId, wire::Utf16ToCp936(m_strUserName)});
        const int sent = m_sock.Send(join, 0, false);
        std::this_thread::sleep_for(kHandshakePause);
        if (sent != int(join.size())) {
            if (sent == net::SOCKET_ERROR) Trace("m_pSock->Send Join failed ,error code = %d", m_sock.LastError());
            return;
        }
        finishSync = false;
        SetWindowTimer(m_hNotifyWnd, kTimerKeepAlive, kKeepAliveMs);
        m_bJoined = true;
        m_nSyncFailCount = 0;
    }
    m_sock.Send(wire::EncodeGetUserList(m_dwUserId), 0, false);
}

void RoomConnection::OnUserList(std::span<const std::uint8_t> body)
{
    const auto text = wire::ParseUserListReply(body);
    if (!text) return;
    // An empty list means no other participant, so there is nobody to sync from and the board is
    // ready at once.
    if (text->empty()) {
        finishSync = true;
        SendPing();
        // The first board of a room needs the file server most: its snapshot
        // and its log are what later boards catch up from.
        m_sock.Send(wire::EncodeGetFileServer(), 0, false);
        return;
    }
    const auto participants = wire::ParseUserList(*text);
    if (participants.empty()) finishSync = true;
    m_participants.ReplaceAll(participants);
    m_sock.Send(wire::EncodeGetFileServer(), 0, false);
}

void RoomConnection::OnPingReturned(std::span<const std::uint8_t> body)
{
    const auto tick = wire::ParsePingTick(body);
    if (!tick) return;
    ++m_pingsReturned;
    // The ping carries its send tick back, so this is the round trip: sent at 10000, returned at
    // 10042, TTL 42. SendPing passes it on in the next ping.
    m_nTTL = std::int32_t(GetTickCount() - *tick);
    Trace("TTL=%d,lastTick=%d", m_nTTL, int(*tick));
}

}  // namespace slatix
