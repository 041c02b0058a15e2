#pragma once
// The board's side of the room's file server: finding it (FILE_SERVER_INFO from
// the room), connecting and joining, catching up from it (the newest board
// snapshot, then the room's command log after it), and keeping it up to date
// with snapshots of this board. Picture transfers ride on the same connection
// but are served elsewhere: their replies go to IFileTransferReplies.
//
// Owned by CBoardSession, on its UI thread; it observes the file socket, the
// room connection (room id, user id, the synchronisation state), the engine and
// the download list, and drives the notify window's timers 2001 (connect
// again), 2003 (a guest asks again for a snapshot) and 3001 (snapshot after
// page changes).

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "Slatix/collab/board/download_list.h"
#include "Slatix/collab/board/room_connection.h"
#include "Slatix/collab/board/sock_board.h"
#include "Slatix/collab/board/transfer_blocks.h"
#include "platform/win/messages.h"

namespace slatix {

class CElectronicPenCore;

// Where the file connection's picture replies go (SOCK_FILEINFO, 0x74, 0x34,
// 0x73) and who hears that the file server was joined or lost. Observed, not
// owned; called on the UI thread.
class IFileTransferReplies
{
public:
    virtual ~IFileTransferReplies() = default;
    virtual void OnFileReply(std::span<const std::uint8_t> body) = 0;
    virtual void OnFileConnectionChanged(bool joined) = 0;  // true once the join was accepted
};

constexpr UINT kTimerFileReconnect = 2001;
constexpr UINT kTimerFileSyncAsk = 2003;
constexpr UINT kTimerSnapshot = 3001;
constexpr UINT kFileReconnectMs = 3000;
constexpr UINT kFileSyncAskMs = 3000;
constexpr UINT kSnapshotMs = 2000;

class FileServerLink
{
public:
    // `replay` applies one command body of the room's log as if it had arrived.
    FileServerLink(CSockBoard& file, RoomConnection& room, CElectronicPenCore& core, DownloadList& downloads,
                   HWND notifyWnd, std::function<void(std::span<const std::uint8_t>)> replay);
    ~FileServerLink();
    FileServerLink(const FileServerLink&) = delete;
    FileServerLink& operator=(const FileServerLink&) = delete;

    void SetReplies(IFileTransferReplies* replies) { m_pReplies = replies; }

    // FILE_SERVER_INFO from the room server.
    void OnFileServerInfo(std::span<const std::uint8_t> body);
    // Connects to the stored address unless connected already or the room id
    // is not a positive number.
    void ConnectFileServer();
    // WM_USER + 6: the connect finished.
    void OnConnected(int error);
    // A body that arrived on the file connection.
    void OnBody(std::span<const std::uint8_t> body);
    // The file connection was closed (by the network or by leaving the room).
    void OnClosed();
    // False for a timer that is not ours.
    bool OnTimer(UINT id);

    // Uploads a snapshot of the whole board; nothing while not joined.
    void PutSync();
    // Page messages went out on the file connection: a snapshot follows 2 s
    // after the last of a series.
    void RestartSnapshotTimer();

    bool IsJoined() const { return m_bJoined; }
    const std::string& Host() const { return m_strHost; }
    std::int32_t Port() const { return m_nPort; }
    // The room's newest snapshot: as reported at the join (0 for none), then
    // the one being loaded.
    std::uint32_t SyncId() const { return m_dwSyncId; }
    // Log records with a tick below it are not replayed.
    std::uint32_t ReplayThreshold() const { return m_dwSyncTick; }
    // File id of the last snapshot this board began to upload.
    std::uint32_t LastSnapshotTick() const { return m_dwLastSnapshotTick; }
    // A snapshot upload or download under way.
    bool IsUploading() const { return m_snapshotUpload.has_value(); }
    bool IsDownloading() const { return m_snapshotDownload.has_value(); }
    // Snapshots whose every block the file server acknowledged.
    int SnapshotsStored() const { return m_nSnapshotsStored; }
    // Log records applied, and log blocks taken, since the board was created.
    int RecordsReplayed() const { return m_nReplayed; }
    int LogBlocks() const { return m_nLogBlocks; }

    // The room id read as a decimal number (leading digits; 0 when none).
    static std::uint32_t RoomNumber(const std::u16string& roomId);

private:
    void sendJoin(std::uint8_t code);
    void onJoinReply(std::span<const std::uint8_t> body);
    void onSnapshotInfo(std::span<const std::uint8_t> body);
    void onSnapshotBlock(std::span<const std::uint8_t> body);
    void finishSnapshotDownload();
    void onSnapshotAck(std::span<const std::uint8_t> body);
    void sendSnapshotBlock(const UploadRecord::Block& block);
    void onLogBlock(std::span<const std::uint8_t> body);
    void requestLog();
    void caughtUp();
    void send(const std::vector<std::uint8_t>& frame, bool direct, const char* what);

    CSockBoard& m_file;
    RoomConnection& m_room;
    CElectronicPenCore& m_core;
    DownloadList& m_downloads;
    HWND m_hNotifyWnd;
    std::function<void(std::span<const std::uint8_t>)> m_replay;
    IFileTransferReplies* m_pReplies = nullptr;

    std::string m_strHost;
    std::int32_t m_nPort = 0;
    bool m_bJoined = false;
    // Since joining the room, this board loaded the server's board or stored
    // its own there: the room has kept it current since.
    bool m_bHeldBoard = false;
    std::uint32_t m_dwSyncId = 0;
    std::uint32_t m_dwSyncTick = 0;
    std::uint32_t m_dwLastSnapshotTick = 0;
    std::optional<UploadRecord> m_snapshotUpload;
    std::optional<ReceiveRecord> m_snapshotDownload;
    int m_nSnapshotsStored = 0;
    int m_nReplayed = 0;
    int m_nLogBlocks = 0;
};

}  // namespace slatix
