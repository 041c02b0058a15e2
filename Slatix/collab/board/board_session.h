#pragma once
// The board's side of the room: the room and file connections, joining a room
// and staying in it, the participant list, pings, automatic reconnection, the
// remote test commands, and the receive entry that checks, counts and
// dispatches every body that arrives. It is also the engine's link: changes
// made on this board go out through it as command messages.
//
// One per drawing view, on the view's UI thread. The view hands it the socket
// notifications (WM_USER + 1, + 2, + 3, + 6) and its timers (1101 keep-alive,
// 1200 reconnect) through OnViewMessage.
//
// Work is split by responsibility: session_room.cpp (connect, join, leave,
// reconnect, test commands), session_receive.cpp (receive entry and dispatch),
// session_drawing.cpp (received drawing commands applied to the engine),
// session_send.cpp (the engine's changes as command messages).

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "Slatix/collab/board/room_events.h"
#include "Slatix/collab/board/sock_board.h"
#include "Slatix/collab/board/traffic_stats.h"
#include "Slatix/engine/model/board_link.h"
#include "lib/wire/segment.h"
#include "platform/win/messages.h"

namespace slatix {

class CElectronicPenCore;

constexpr UINT kTimerKeepAlive = 1101;
constexpr UINT kTimerReconnect = 1200;
constexpr UINT kKeepAliveMs = 30000;
constexpr UINT kFirstReconnectMs = 5000;
constexpr UINT kLaterReconnectMs = 15000;
// A send that fails this long after an earlier failure drops the connection.
constexpr std::uint32_t kFailureClockMs = 10000;
constexpr std::size_t kMaxUserName = 127;
constexpr std::size_t kMaxStatisticsChars = 2048;

// Remote test commands.
enum TestControlCode : std::int32_t {
    kTestOther = 0,
    kTestSaveResult = 1,
    kTestReset = 2,
    kTestDisconnect = 3,
    kTestExit = 4,
    kTestRecvState = 5,
};

struct UserInfo
{
    std::uint32_t userId = 0;
    std::u16string name;  // at most kMaxUserName characters
};

// One file being received from the file server, as "RecvState" reports it.
struct FileReceiveState
{
    std::u16string path;
    std::int64_t fileSize = 0;
    std::int64_t position = 0;
    std::int32_t blockSize = 1;
    std::int32_t blockCount = 0;
    std::int32_t tries = 0;
};

class CBoardSession final : public CBoardLink, public ISockBoardCore
{
public:
    CBoardSession(CElectronicPenCore& core, HWND notifyWnd);
    ~CBoardSession() override;
    CBoardSession(const CBoardSession&) = delete;
    CBoardSession& operator=(const CBoardSession&) = delete;

    void SetEvents(IRoomEvents* events) { m_pEvents = events; }
    // What only the frame can do for a received command: remove a page with its
    // tab, and enter or leave full screen. Without them a removed page goes
    // from the engine alone and full-screen requests are ignored.
    void SetFrameHooks(std::function<void(int pageId)> removePage, std::function<void(bool on)> fullScreen)
    {
        m_removePage = std::move(removePage);
        m_fullScreen = std::move(fullScreen);
    }

    // Socket notifications and timers of the view; false for anything else.
    bool OnViewMessage(UINT msg, WPARAM wParam, LPARAM lParam);

    // ---- room connection (session_room.cpp) ----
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
    // The role changed: a connected board tells the room at once.
    void OnRoleChanged();
    void SendPing();
    // -1 for an empty command, else 0 after sending it to the room.
    std::int32_t TestControl(const std::u16string& cmd);
    static int ControlCode(std::u16string_view cmd);
    void OnSockConnect(int error, SOCKET socket);
    void OnSockDisconnect(int error, SOCKET socket);

    // ---- receive entry (session_receive.cpp) ----
    void OnPacket(std::span<const std::uint8_t> body);
    // Applies one body; the forwarded mark is ignored.
    void Dispatch(std::span<const std::uint8_t> body);
    void ResetStatistics() { m_stats.Reset(); }
    std::u16string GetTotalInfo() const;
    const TrafficStats& Statistics() const { return m_stats; }
    std::size_t DeferredCount() const { return m_nDeferred; }

    // ---- CBoardLink (session_send.cpp) ----
    bool HasRoomConnection() const override { return true; }
    bool IsRoomConnected() const override { return m_bConnected; }
    void SendNewPage(const std::u16string& name, int pageId, int parentId, int mode) override;
    void SendRemovePage(int pageId) override;
    void SendClearPage(int pageId, std::int16_t code) override;
    void SendPageAvailable(int pageId, int value) override;
    void SendTabPage(int pageId, int subPageId) override;
    void SendDrawEntity(std::span<const std::uint8_t> entityBytes, std::uint32_t targetUser) override;
    void SendPaint(int pageId, std::uint32_t entityId, COLORREF color) override;
    void SendBackground(COLORREF color) override;
    void SendPointer(int x100, int y100) override;
    void SendHidePointer() override;
    void SendZoom(int pageId, bool zoomIn) override;
    void SendScroll(int x100, int y100, int pageId) override;
    void SendLayerOperation(int operation, int pageId, std::uint32_t entityId) override;
    void SendOperatorDrag(int operation, std::uint32_t entityId, int pageId, POINT start, POINT end,
                          int handle) override;
    void SendOperatorAngle(std::uint32_t entityId, int pageId, float angle) override;
    void SendErase(int kind, int pageId, POINT start, POINT end, int width, std::span<const POINT> points) override;
    // A command message to one user only, on the room connection.
    void SendCommandTo(std::uint8_t code, std::span<const std::uint8_t> payload, std::uint32_t target);

    // ---- ISockBoardCore ----
    void OnSendResult(int result, int lastError) override;
    void ClearFailureClock() override { m_dwFailureClock = 0; }
    void OnRoomSocketClosed() override;

    CSockBoard& RoomSocket() { return *m_pSock; }
    CSockBoard& FileSocket() { return *m_pFileSock; }
    std::vector<UserInfo> Participants() const;
    std::vector<FileReceiveState>& FileReceives() { return m_fileReceives; }

    // ---- state, named as the rest of the board refers to it ----
    std::u16string m_strServerIP;
    std::int32_t m_nServerPort = 0;
    std::u16string m_strRoomId;
    std::u16string m_strUserName;
    std::uint32_t m_dwUserId = 0;
    bool m_bConnected = false;
    bool m_bJoined = false;
    std::int32_t m_nTTL = -1;
    bool finishSync = false;
    bool bSynchronous = false;
    bool m_bReconnect = false;
    bool m_bShouldDisconnect = false;
    std::uint32_t m_dwFailureClock = 0;
    std::int32_t m_nSyncFailCount = 0;

private:
    // Room messages.
    void onUserIdReply(std::span<const std::uint8_t> body);
    void onUserList(std::span<const std::uint8_t> body);
    void onUserJoined(std::span<const std::uint8_t> body);
    void onUserLogout(std::span<const std::uint8_t> body);
    void onPingReturned(std::span<const std::uint8_t> body);
    void onMessage(std::span<const std::uint8_t> payload);
    void onTestControl(std::span<const std::uint8_t> payload);
    void onSegment(std::span<const std::uint8_t> payload);
    // The drawing commands (session_drawing.cpp), applied with sending off;
    // false for a code that is not one.
    bool dispatchDrawing(std::uint8_t code, std::span<const std::uint8_t> payload);
    void saveResult();
    void answerRecvState(std::uint32_t sender);
    void onKeepAliveTimer();
    void onReconnectTimer();
    void setTimer(UINT id, UINT ms);
    void killTimer(UINT id);
    void sendBoth(std::uint8_t code, std::span<const std::uint8_t> payload);

    CElectronicPenCore& m_core;
    HWND m_hNotifyWnd;
    IRoomEvents* m_pEvents = nullptr;
    std::unique_ptr<CSockBoard> m_pSock;
    std::unique_ptr<CSockBoard> m_pFileSock;
    mutable std::recursive_mutex m_usersLock;
    std::vector<UserInfo> m_users;
    std::vector<FileReceiveState> m_fileReceives;
    wire::SegmentReassembler m_segments;
    TrafficStats m_stats;
    std::size_t m_nDeferred = 0;
    std::function<void(int)> m_removePage;
    std::function<void(bool)> m_fullScreen;
};

}  // namespace slatix
