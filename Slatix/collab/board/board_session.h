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
// Work is split by responsibility into helpers it owns: RoomConnection (connect,
// join, keep-alive, reconnect), ParticipantList, ReceiveGate (what waits while a
// synchronisation runs), DrawingReceiver (received drawing commands applied to
// the engine), RemoteTestCommands and TrafficStats; board_messages.h holds the
// layouts both sides of a drawing command share. Its own files:
// session_room.cpp (construction, view messages, chat), session_receive.cpp
// (receive entry and dispatch) and session_send.cpp (the engine's changes as
// command messages).

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "Slatix/collab/board/download_list.h"
#include "Slatix/collab/board/drawing_receiver.h"
#include "Slatix/collab/board/file_server_link.h"
#include "Slatix/collab/board/participant_list.h"
#include "Slatix/collab/board/peer_sync.h"
#include "Slatix/collab/board/picture_transfer.h"
#include "Slatix/collab/board/receive_gate.h"
#include "Slatix/collab/board/remote_test_commands.h"
#include "Slatix/collab/board/room_connection.h"
#include "Slatix/collab/board/room_events.h"
#include "Slatix/collab/board/sock_board.h"
#include "Slatix/collab/board/traffic_stats.h"
#include "Slatix/engine/model/board_link.h"
#include "lib/wire/segment.h"
#include "platform/win/messages.h"

namespace slatix {

class CElectronicPenCore;

class CBoardSession final : public CBoardLink, public ISockBoardCore
{
public:
    CBoardSession(CElectronicPenCore& core, HWND notifyWnd);
    ~CBoardSession() override;
    CBoardSession(const CBoardSession&) = delete;
    CBoardSession& operator=(const CBoardSession&) = delete;

    // Observed, not owned; null fires nothing.
    void SetEvents(IRoomEvents* events);
    // What only the frame can do for a received command: remove a page with its
    // tab, and enter or leave full screen. Without them a removed page goes
    // from the engine alone and full-screen requests are ignored.
    void SetFrameHooks(std::function<void(int pageId)> removePage, std::function<void(bool on)> fullScreen)
    {
        m_drawing.SetFrameHooks(std::move(removePage), std::move(fullScreen));
    }

    // The frame's status pane, for notes about the synchronisation.
    void SetStatusHook(const std::function<void(const std::u16string& text, int ms)>& hook)
    {
        m_sync.SetStatusHook(hook);
        m_pictures.SetStatusHook(hook);
    }

    // Socket notifications and timers of the view; false for anything else.
    bool OnViewMessage(UINT msg, WPARAM wParam, LPARAM lParam);

    // ---- room connection (RoomConnection) ----
    // Clears the should-disconnect flag, then Connect.
    std::int16_t ConnectToServer(const std::u16string& ip, std::int32_t port, const std::u16string& roomId,
                                 const std::u16string& userName)
    {
        return m_room.ConnectToServer(ip, port, roomId, userName);
    }
    // 1 when already connected, 0 when connected at once, -1 when the connect
    // is under way (its outcome arrives as WM_USER + 1).
    std::int16_t Connect(const std::u16string& ip, std::int32_t port, const std::u16string& roomId,
                         const std::u16string& userName)
    {
        return m_room.Connect(ip, port, roomId, userName);
    }
    // Leaves the room for good: no reconnection follows.
    void DisConnectServer() { m_room.DisConnectServer(); }
    const std::u16string& UserName() const { return m_room.UserName(); }
    // Closes both connections; reconnects in 5 s unless told to stay away.
    void DisconnectRoom() { m_room.DisconnectRoom(); }
    // The role changed: a connected board tells the room at once.
    void OnRoleChanged() { m_room.OnRoleChanged(); }
    void SendPing() { m_room.SendPing(); }
    void OnSockConnect(int error, SOCKET socket) { m_room.OnSockConnect(error, socket); }
    void OnSockDisconnect(int /*error*/, SOCKET /*socket*/) { m_room.OnSockDisconnect(); }

    std::uint32_t UserId() const { return m_room.UserId(); }
    bool IsJoined() const { return m_room.IsJoined(); }
    // Caught up with the room: alone in it, or synchronised.
    bool IsSynchronised() const { return m_room.IsSynchronised(); }
    // A board synchronisation is under way (set by the synchronisation): the
    // receive entry holds back the room's ordinary traffic.
    bool IsSynchronising() const { return m_room.IsSynchronising(); }
    void SetSynchronising(bool on) { m_room.SetSynchronising(on); }
    // Waiting to connect again after losing the room.
    bool IsReconnecting() const { return m_room.IsReconnecting(); }
    // Round trip of the last returned ping in ms; -1 before the first.
    std::int32_t Ttl() const { return m_room.Ttl(); }
    std::uint32_t PingsSent() const { return m_room.PingsSent(); }
    std::uint32_t PingsReturned() const { return m_room.PingsReturned(); }
    // When the current run of send failures began; 0 for none.
    std::uint32_t FailureClock() const { return m_room.FailureClock(); }

    // ---- catching up through another board (PeerSync) ----
    // The synchronise command (menu 32868): asks, then requests the board.
    void SyncCommand() { m_sync.SyncCommand(); }
    void RequestSync() { m_sync.RequestSync(); }
    bool IsResyncing() const { return m_sync.IsResyncing(); }
    // Boards loaded from the room since this session was made.
    std::size_t BoardsLoaded() const { return m_sync.BoardsLoaded(); }
    std::int32_t SyncFailures() const { return m_room.SyncFailures(); }

    // ---- the room's file server (FileServerLink) ----
    // Where picture-transfer replies of the file connection go; null drops them.
    void SetFileTransferReplies(IFileTransferReplies* replies) { m_fileLink.SetReplies(replies); }
    void ConnectFileServer() { m_fileLink.ConnectFileServer(); }
    FileServerLink& FileLink() { return m_fileLink; }

    // ---- remote test commands (RemoteTestCommands) ----
    // -1 for an empty command, -2 while not connected, else 0 after sending it
    // to the room.
    std::int32_t TestControl(const std::u16string& cmd) { return m_tests.Send(cmd); }
    static int ControlCode(std::u16string_view cmd) { return RemoteTestCommands::ControlCode(cmd); }
    // The pictures this board still needs from the file server.
    DownloadList& Downloads() { return m_downloads; }
    // Picture uploads and downloads with the file server (two worker threads).
    PictureTransfer& Pictures() { return m_pictures; }

    // ---- receive entry (session_receive.cpp) ----
    void OnPacket(std::span<const std::uint8_t> body);
    // Applies one body; the forwarded mark is ignored.
    void Dispatch(std::span<const std::uint8_t> body);
    void ResetStatistics() { m_stats.Reset(); }
    std::u16string GetTotalInfo() const;
    const TrafficStats& Statistics() const { return m_stats; }
    std::size_t DeferredCount() const { return m_gate.DeferredCount(); }
    // Once no synchronisation runs: the bodies held back meanwhile, applied in
    // the order they came (those a loaded board already holds were forgotten).
    void ReplayDeferred();

    // ---- CBoardLink (session_send.cpp) ----
    bool HasRoomConnection() const override { return true; }
    bool IsRoomConnected() const override { return m_room.IsConnected(); }
    void SendNewPage(const std::u16string& name, int pageId, int parentId, int mode) override;
    void SendRemovePage(int pageId) override;
    void SendClearPage(int pageId, std::int16_t code) override;
    void SendPageAvailable(int pageId, int value) override;
    void SendTabPage(int pageId, int subPageId) override;
    void SendNavUrl(int pageId, const std::u16string& address, const std::u16string& headers,
                    const std::u16string& target, std::span<const std::uint8_t> postData) override;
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
    void SendImage(std::uint32_t entityId, int pageId, const std::u16string& path, bool showTip,
                   const RECT& rect) override
    {
        m_pictures.SendImage(entityId, pageId, path, showTip, rect);
    }
    void SendImageBK(std::uint32_t entityId, int pageId, const std::u16string& path, const RECT& rect) override
    {
        m_pictures.SendImageBK(entityId, pageId, path, rect);
    }
    void RestartSnapshotTimer() override { m_fileLink.RestartSnapshotTimer(); }
    void PutSync() override { m_fileLink.PutSync(); }
    // Every board of the room enters (true) or leaves full screen; room only.
    void SendPresentation(bool fullScreen);
    // A command message to one user only, on the room connection.
    void SendCommandTo(std::uint8_t code, std::span<const std::uint8_t> payload, std::uint32_t target);

    // ---- ISockBoardCore ----
    void OnSendResult(int result, int lastError) override { m_room.OnSendResult(result, lastError); }
    void ClearFailureClock() override { m_room.ClearFailureClock(); }
    void OnRoomSocketClosed() override { m_room.OnRoomSocketClosed(); }

    CSockBoard& RoomSocket() { return *m_pSock; }
    CSockBoard& FileSocket() { return *m_pFileSock; }
    std::vector<UserInfo> Participants() const { return m_participants.Snapshot(); }

private:
    void onMessage(std::span<const std::uint8_t> payload);
    void onSegment(std::span<const std::uint8_t> payload);
    void sendBoth(std::uint8_t code, std::span<const std::uint8_t> payload);
    void noteOwn(std::uint8_t code, std::span<const std::uint8_t> payload);

    CElectronicPenCore& m_core;
    IRoomEvents* m_pEvents = nullptr;
    std::unique_ptr<CSockBoard> m_pSock;
    std::unique_ptr<CSockBoard> m_pFileSock;
    TrafficStats m_stats;
    ParticipantList m_participants;
    RoomConnection m_room;
    ReceiveGate m_gate;
    DownloadList m_downloads;
    DrawingReceiver m_drawing;
    PeerSync m_sync;
    FileServerLink m_fileLink;
    RemoteTestCommands m_tests;
    wire::SegmentReassembler m_segments;
    // Last: its workers are joined before anything they use goes.
    PictureTransfer m_pictures;
};

}  // namespace slatix
