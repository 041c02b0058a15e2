#include <QDir>
#include <QFile>
#include <chrono>
#include <thread>

#include "Slatix/collab/board/board_session.h"
#include "Slatix/engine/core/electronic_pen_core.h"
#include "lib/text/cp936.h"
#include "lib/text/utf.h"
#include "lib/wire/byte_stream.h"
#include "lib/wire/command_codes.h"
#include "lib/wire/room_messages.h"
#include "platform/core/tick_count.h"
#include "platform/core/trace.h"
#include "platform/net/socket_errors.h"
#include "platform/settings/paths.h"

namespace slatix {

namespace {
// Gives the room server a moment after the connection's first messages.
constexpr auto kHandshakePause = std::chrono::milliseconds(10);

std::u16string truncatedName(std::u16string name)
{
    if (name.size() > kMaxUserName) name.resize(kMaxUserName);
    return name;
}

std::u16string decimal(std::uint64_t v)
{
    const std::string s = std::to_string(v);
    return {s.begin(), s.end()};
}
}  // namespace

CBoardSession::CBoardSession(CElectronicPenCore& core, HWND notifyWnd)
    : m_core(core),
      m_hNotifyWnd(notifyWnd),
      m_pSock(std::make_unique<CSockBoard>(false, notifyWnd, this)),
      m_pFileSock(std::make_unique<CSockBoard>(true, notifyWnd, this))
{
    m_stats.Reset();
}

CBoardSession::~CBoardSession()
{
    killTimer(kTimerKeepAlive);
    killTimer(kTimerReconnect);
}

bool CBoardSession::OnViewMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
        case kMsgRoomConnected:
            OnSockConnect(int(wParam), SOCKET(lParam));
            return true;
        case kMsgRoomClosed:
            OnSockDisconnect(int(wParam), SOCKET(lParam));
            return true;
        case kMsgPacket:
            OnPacket({reinterpret_cast<const std::uint8_t*>(std::uintptr_t(lParam)), std::size_t(wParam)});
            return true;
        case kMsgFileConnected:
            // The file connection is opened and used by the board synchronisation.
            return true;
        case WM_TIMER:
            if (wParam == kTimerKeepAlive) {
                onKeepAliveTimer();
                return true;
            }
            if (wParam == kTimerReconnect) {
                onReconnectTimer();
                return true;
            }
            return false;
        default:
            return false;
    }
}

void CBoardSession::setTimer(UINT id, UINT ms)
{
    if (MessageWindow* window = MessageWindowFromHandle(m_hNotifyWnd)) window->SetTimer(id, ms);
}

void CBoardSession::killTimer(UINT id)
{
    if (MessageWindow* window = MessageWindowFromHandle(m_hNotifyWnd)) window->KillTimer(id);
}

std::int16_t CBoardSession::ConnectToServer(const std::u16string& ip, std::int32_t port, const std::u16string& roomId,
                                            const std::u16string& userName)
{
    m_bShouldDisconnect = false;
    Trace("Login Room: ip=%s,roomid=%s, username=%s", Utf16ToUtf8(ip).c_str(), Utf16ToUtf8(roomId).c_str(),
          Utf16ToUtf8(userName).c_str());
    return Connect(ip, port, roomId, userName);
}

std::int16_t CBoardSession::Connect(const std::u16string& ip, std::int32_t port, const std::u16string& roomId,
                                    const std::u16string& userName)
{
    if (m_bConnected) return 1;
    finishSync = false;
    m_strServerIP = ip;
    m_nServerPort = port;
    m_strRoomId = roomId;
    m_strUserName = userName;
    m_dwUserId = 0;
    if (port <= 0 || port > 0xFFFF) {
        // Reported the way a refused attempt is, so the container hears of it.
        PostMessage(m_hNotifyWnd, kMsgRoomConnected, WPARAM(net::WSAEINVAL), LPARAM(m_pSock->Handle()));
        return -1;
    }
    if (m_pSock->ConnectTo(Utf16ToUtf8(ip), std::uint16_t(port))) return 0;
    const int error = m_pSock->LastError();
    if (error != net::WSAEWOULDBLOCK && error != net::WSAEALREADY) {
        PostMessage(m_hNotifyWnd, kMsgRoomConnected, WPARAM(error), LPARAM(m_pSock->Handle()));
    }
    return -1;
}

void CBoardSession::DisConnectServer()
{
    m_bShouldDisconnect = true;
    DisconnectRoom();
    // A reconnection already on its way would bring the board back.
    killTimer(kTimerReconnect);
    m_bReconnect = false;
}

void CBoardSession::DisconnectRoom()
{
    m_pSock->Close();
    finishSync = false;
    m_dwUserId = 0;
    bSynchronous = false;
    m_nSyncFailCount = 0;
    m_bConnected = false;
    m_bJoined = false;
    killTimer(kTimerKeepAlive);
    if (!m_bShouldDisconnect) {
        m_bReconnect = true;
        setTimer(kTimerReconnect, kFirstReconnectMs);
    }
    m_dwFailureClock = 0;
    m_pFileSock->Close();
}

void CBoardSession::OnRoleChanged()
{
    if (m_pSock->IsOpen() && m_pSock->m_bConnected) SendPing();
}

void CBoardSession::SendPing()
{
    wire::Ping ping;
    ping.ready = finishSync && !bSynchronous ? 1 : 0;
    ping.teacher = m_core.IsTeacher() ? 1 : 0;
    ping.tick = GetTickCount();
    ping.ttl = m_nTTL;
    m_pSock->Send(wire::EncodePing(ping), 0, false);
    Trace("Ping: finishSync=%d, bSynchronous=%d, ready=%d", int(finishSync), int(bSynchronous), int(ping.ready));
}

int CBoardSession::ControlCode(std::u16string_view cmd)
{
    std::u16string folded(cmd);
    for (char16_t& c : folded) {
        if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
    }
    if (folded == u"saveresult") return kTestSaveResult;
    if (folded == u"reset") return kTestReset;
    if (folded == u"disconnect") return kTestDisconnect;
    if (folded == u"exit") return kTestExit;
    if (folded == u"recvstate") return kTestRecvState;
    return kTestOther;
}

std::int32_t CBoardSession::TestControl(const std::u16string& cmd)
{
    if (cmd.empty()) return -1;
    wire::NetPacket payload;
    payload.WriteInt32(ControlCode(cmd));
    payload.WriteUInt32(m_dwUserId);
    slatix::SendCommand(*m_pSock, wire::CC_TESTCONTROL, payload.Bytes(), 0);
    return 0;
}

void CBoardSession::OnSockConnect(int error, SOCKET socket)
{
    if (!m_bReconnect) {
        Trace("OnSockConnect notify m_bReconnect=%d", int(m_bReconnect));
        if (m_pEvents) m_pEvents->OnSocketConnect(error, socket);
    }
    if (error != 0) {
        m_pSock->Close();
        return;
    }
    // The container may have left again from inside the event.
    if (!m_pSock->IsOpen()) return;
    m_bConnected = true;
    bSynchronous = false;
    const auto request = wire::EncodeGetUserId();
    const int sent = m_pSock->Send(request, 0, false);
    std::this_thread::sleep_for(kHandshakePause);
    if (sent < int(request.size())) {
        if (sent == net::SOCKET_ERROR) Trace("m_pSock->Send GetUserId failed ,error code = %d", m_pSock->LastError());
        return;
    }
    ResetStatistics();
}

void CBoardSession::OnSockDisconnect(int /*error*/, SOCKET /*socket*/)
{
    if (!m_bReconnect && !m_bShouldDisconnect) {
        Trace("OnSockDisconnect notify m_bReconnect=%d,m_bShouldDisconnect=%d", int(m_bReconnect),
              int(m_bShouldDisconnect));
        if (m_pEvents) m_pEvents->OnSocketDisConnect();
    }
    killTimer(kTimerKeepAlive);
    m_bConnected = false;
    m_bJoined = false;
    m_dwUserId = 0;
    finishSync = false;
}

void CBoardSession::OnRoomSocketClosed()
{
    if (m_bShouldDisconnect || m_bReconnect) return;
    m_bReconnect = true;
    DisconnectRoom();
}

void CBoardSession::OnSendResult(int result, int lastError)
{
    if (result != net::SOCKET_ERROR || !m_bConnected) {
        m_dwFailureClock = 0;
        return;
    }
    const std::uint32_t now = GetTickCount();
    if (m_dwFailureClock != 0 && now - m_dwFailureClock > kFailureClockMs && lastError != net::WSAEWOULDBLOCK) {
        DisconnectRoom();
        return;
    }
    m_dwFailureClock = now != 0 ? now : 1;
}

void CBoardSession::onKeepAliveTimer()
{
    if (!m_bConnected) {
        killTimer(kTimerKeepAlive);
        return;
    }
    SendPing();
}

void CBoardSession::onReconnectTimer()
{
    killTimer(kTimerReconnect);
    m_bReconnect = true;
    if (Connect(m_strServerIP, m_nServerPort, m_strRoomId, m_strUserName) == -1) {
        setTimer(kTimerReconnect, kLaterReconnectMs);
    } else {
        m_bReconnect = false;
    }
}

void CBoardSession::onUserIdReply(std::span<const std::uint8_t> body)
{
    const auto userId = wire::ParseUserIdReply(body);
    if (!userId) return;
    if (!m_bJoined) {
        m_dwUserId = *userId;
        const auto join =
            wire::EncodeJoin({wire::Utf16ToCp936(m_strRoomId), m_dwUserId, wire::Utf16ToCp936(m_strUserName)});
        const int sent = m_pSock->Send(join, 0, false);
        std::this_thread::sleep_for(kHandshakePause);
        if (sent != int(join.size())) {
            if (sent == net::SOCKET_ERROR) Trace("m_pSock->Send Join failed ,error code = %d", m_pSock->LastError());
            return;
        }
        finishSync = false;
        setTimer(kTimerKeepAlive, kKeepAliveMs);
        m_bJoined = true;
        m_nSyncFailCount = 0;
    }
    m_pSock->Send(wire::EncodeGetUserList(m_dwUserId), 0, false);
}

void CBoardSession::onUserList(std::span<const std::uint8_t> body)
{
    const auto text = wire::ParseUserListReply(body);
    if (!text) return;
    if (text->empty()) {
        finishSync = true;
        SendPing();
        return;
    }
    const auto participants = wire::ParseUserList(*text);
    if (participants.empty()) finishSync = true;
    {
        std::lock_guard guard(m_usersLock);
        // The reply is the whole room: it replaces what an earlier one said.
        m_users.clear();
        std::u16string list;
        for (const auto& p : participants) {
            const std::u16string name = truncatedName(wire::Cp936ToUtf16(p.name));
            list += decimal(p.userId) + u"|" + name + u"\r\n";
            m_users.push_back({p.userId, name});
        }
        if (m_pEvents) m_pEvents->OnUserList(list, 0);
    }
    m_pSock->Send(wire::EncodeGetFileServer(), 0, false);
}

void CBoardSession::onUserJoined(std::span<const std::uint8_t> body)
{
    const auto join = wire::ParseJoin(body);
    if (!join) return;
    const std::u16string name = truncatedName(wire::Cp936ToUtf16(join->userName));
    std::lock_guard guard(m_usersLock);
    if (m_pEvents) m_pEvents->OnUserLogin(join->userId, name);
    std::erase_if(m_users, [&](const UserInfo& u) { return u.userId == join->userId; });
    m_users.push_back({join->userId, name});
}

void CBoardSession::onUserLogout(std::span<const std::uint8_t> body)
{
    const auto userId = wire::ParseUserLogout(body);
    if (!userId) return;
    std::lock_guard guard(m_usersLock);
    for (auto it = m_users.begin(); it != m_users.end();) {
        if (it->userId != *userId) {
            ++it;
            continue;
        }
        const UserInfo gone = *it;
        it = m_users.erase(it);
        if (m_pEvents) m_pEvents->OnUserLogout(gone.userId, gone.name);
    }
}

void CBoardSession::onPingReturned(std::span<const std::uint8_t> body)
{
    const auto tick = wire::ParsePingTick(body);
    if (!tick) return;
    m_nTTL = std::int32_t(GetTickCount() - *tick);
    Trace("TTL=%d,lastTick=%d", m_nTTL, int(*tick));
}

std::vector<UserInfo> CBoardSession::Participants() const
{
    std::lock_guard guard(m_usersLock);
    return m_users;
}

void CBoardSession::onMessage(std::span<const std::uint8_t> payload)
{
    wire::VByteStream in;
    in.Attach(payload);
    std::int32_t sender = 0;
    std::vector<std::uint8_t> text;
    in.ReadInt32(sender);
    in.ReadBlob(text);
    std::u16string name;
    {
        std::lock_guard guard(m_usersLock);
        for (const UserInfo& u : m_users) {
            if (u.userId == std::uint32_t(sender)) {
                name = u.name;
                break;
            }
        }
    }
    const std::u16string message = wire::Cp936ToUtf16({reinterpret_cast<const char*>(text.data()), text.size()});
    if (m_pEvents) m_pEvents->OnRecvMessage(std::uint32_t(sender), name, message);
}

void CBoardSession::onTestControl(std::span<const std::uint8_t> payload)
{
    wire::VByteStream in;
    in.Attach(payload);
    std::int32_t code = 0;
    std::int32_t sender = 0;
    in.ReadInt32(code);
    in.ReadInt32(sender);
    switch (code) {
        case kTestSaveResult:
            saveResult();
            break;
        case kTestReset:
            ResetStatistics();
            break;
        case kTestDisconnect:
            if (m_pEvents) m_pEvents->OnRequestExit(0);
            break;
        case kTestExit:
            if (m_pEvents) m_pEvents->OnRequestExit(1);
            break;
        case kTestRecvState:
            answerRecvState(std::uint32_t(sender));
            break;
        default:
            break;
    }
}

void CBoardSession::saveResult()
{
    QDir().mkpath(paths::SlatixFolder());
    std::u16string text = GetTotalInfo();
    if (text.size() > kMaxStatisticsChars) text.resize(kMaxStatisticsChars);
    const std::string bytes = wire::Utf16ToCp936(text) + "\r\n";
    QFile file(paths::StatisticsFile(m_dwUserId));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        Trace("SaveResult: cannot write %s", qPrintable(file.fileName()));
        return;
    }
    file.write(bytes.data(), qint64(bytes.size()));
}

void CBoardSession::answerRecvState(std::uint32_t sender)
{
    std::u16string lines;
    for (const FileReceiveState& f : m_fileReceives) {
        const std::int64_t current = f.blockSize > 0 ? f.position / f.blockSize : 0;
        lines += u"FileName:" + f.path + u", FileSizze:" +
                 decimal(std::uint64_t(std::max<std::int64_t>(0, f.fileSize))) + u", CurBlock/TotalBlock=" +
                 decimal(std::uint64_t(std::max<std::int64_t>(0, current))) + u"/" +
                 decimal(std::uint64_t(std::max(0, f.blockCount))) + u", try=" +
                 decimal(std::uint64_t(std::max(0, f.tries))) + u"\n";
    }
    if (lines.empty()) return;
    const std::string text = wire::Utf16ToCp936(lines);
    wire::NetPacket payload;
    payload.WriteUInt32(m_dwUserId);
    payload.WriteBlob({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    SendCommandTo(wire::CC_MESSAGE, payload.Bytes(), sender);
}

}  // namespace slatix
