/*
 * Connects this board to the room's file server, joins it, and keeps the board in step with it. A
 * join reply either leads to downloading the newest snapshot block by block, loading it, and then
 * pulling the command log to replay records from the snapshot's tick onward; or, for a teacher
 * with no snapshot or a board kept through a reconnect, to uploading this board's own snapshot,
 * with each acknowledgement releasing the next block. Three one-shot window timers drive the
 * retries: reconnecting, a guest asking again, and the delayed snapshot. Picture replies and join
 * or loss notices are passed on to IFileTransferReplies.
 */
#include "Slatix/collab/board/file_server_link.h"

#include <map>

#include "Slatix/collab/board/board_snapshot.h"
#include "Slatix/collab/board/window_timers.h"
#include "Slatix/engine/core/electronic_pen_core.h"
#include "Slatix/engine/model/entity_list.h"
#include "lib/wire/command_codes.h"
#include "lib/wire/file_messages.h"
#include "lib/wire/room_messages.h"
#include "platform/core/tick_count.h"
#include "platform/core/trace.h"
#include "platform/net/socket_errors.h"
#include "platform/win/prompter.h"

namespace slatix {

namespace {
// Only drawing commands are replayed from the log (long ones as segments): a
// log that held anything else must not make this board rejoin or answer.
bool replayable(std::uint8_t code) { return wire::IsLoggedDrawingCommand(code) || code == wire::CC_SEGMENTMSG; }
}  // namespace

FileServerLink::FileServerLink(CSockBoard& file, RoomConnection& room, CElectronicPenCore& core,
                               DownloadList& downloads, HWND notifyWnd,
                               std::function<void(std::span<const std::uint8_t>)> replay)
    : m_file(file),
      m_room(room),
      m_core(core),
      m_downloads(downloads),
      m_hNotifyWnd(notifyWnd),
      m_replay(std::move(replay))
{
}

// All three timers are killed so none fires at the window after the link is gone.
FileServerLink::~FileServerLink()
{
    for (UINT id : {kTimerFileReconnect, kTimerFileSyncAsk, kTimerSnapshot}) KillWindowTimer(m_hNotifyWnd, id);
}

std::uint32_t FileServerLink::RoomNumber(const std::u16string& roomId)
{
    // The sum is kept in 64 bits so it can pass the 31-bit limit before the check catches it. For
    // example, "123ab" gives 123, "ab" gives 0, and "2147483648" gives 0 at its last digit.
    std::uint64_t n = 0;
    for (char16_t c : roomId) {
        if (c < u'0' || c > u'9') break;
        n = n * 10 + std::uint64_t(c - u'0');
        // Beyond a room number: no room.
        if (n > 0x7FFFFFFF) return 0;
    }
    return std::uint32_t(n);
}

void FileServerLink::OnFileServerInfo(std::span<const std::uint8_t> body)
{
    const auto info = wire::ParseFileServerInfo(body);
    if (!info) return;
    // The port is stored before the host is checked, so a refused host still replaces the port
    // while leaving the old host in place.
    m_nPort = std::int32_t(info->port);
    if (info->host.size() > wire::kMaxFileServerHost) {
        GetPrompter().MessageBox(nullptr, QStringLiteral("文件服务地址信息不正确！"), QStringLiteral("Slatix"), MB_OK);
        return;
    }
    // A host name ends at its first zero, whatever the length said.
    m_strHost = info->host.substr(0, info->host.find('\0'));
    Trace("Begin SyncFileServer(%s:%d)", m_strHost.c_str(), m_nPort);
    // ConnectFileServer checks the port range itself, so a bad port is only traced there.
    ConnectFileServer();
}

void FileServerLink::ConnectFileServer()
{
    if (RoomNumber(m_room.RoomId()) == 0) return;
    // An open or pending connection is never started twice.
    if (m_file.m_bConnected || m_file.IsConnecting()) return;
    if (m_strHost.empty() || m_nPort <= 0 || m_nPort > 0xFFFF) {
        Trace("Connect File server fails,addr=%s, port=%d, error=%d", m_strHost.c_str(), m_nPort, net::WSAEINVAL);
        return;
    }
    if (m_file.ConnectTo(m_strHost, std::uint16_t(m_nPort))) return;
    const int error = m_file.LastError();
    // On a non-blocking socket, WSAEWOULDBLOCK and WSAEALREADY mean the connect is still under
    // way. Its result arrives later in OnConnected, so only other errors are traced.
    if (error != net::WSAEWOULDBLOCK && error != net::WSAEALREADY) {
        Trace("Connect File server fails,addr=%s, port=%d, error=%d", m_strHost.c_str(), m_nPort, error);
    }
}

void FileServerLink::OnConnected(int error)
{
    // A failed connect closes the socket and tries again through kTimerFileReconnect after
    // kFileReconnectMs.
    if (error != 0) {
        m_file.Close();
        SetWindowTimer(m_hNotifyWnd, kTimerFileReconnect, kFileReconnectMs);
        return;
    }
    sendJoin(wire::JOIN_FILE_SERVER);
}

void FileServerLink::sendJoin(std::uint8_t code)
{
    const std::uint32_t room = RoomNumber(m_room.RoomId());
    if (room == 0) {
        Trace("SyncFromFileServer, roomid=%d is invalid", int(room));
        return;
    }
    wire::FileJoin join;
    join.code = code;
    join.userId = m_room.UserId();
    join.room = room;
    // Only the low byte of the engine role fits the join record.
    join.role = std::uint8_t(m_core.Role() & 0xFF);
    send(wire::EncodeFileJoin(join), false, code == wire::JOIN_FILE_SERVER ? "JOIN_FILE_SERVER" : "SYNC_FILE_SERVER");
}

void FileServerLink::OnClosed()
{
    // The old flag is kept so listeners hear of a loss only when a join had been accepted.
    const bool wasJoined = m_bJoined;
    m_bJoined = false;
    // Half-finished transfers are dropped, because their blocks cannot continue on a new
    // connection.
    m_snapshotUpload.reset();
    m_snapshotDownload.reset();
    KillWindowTimer(m_hNotifyWnd, kTimerFileSyncAsk);
    KillWindowTimer(m_hNotifyWnd, kTimerSnapshot);
    if (wasJoined && m_pReplies) m_pReplies->OnFileConnectionChanged(false);
    // m_bHeldBoard stays set while the board remains in the room. onJoinReply then keeps this
    // board instead of loading the server's.
    if (!m_room.IsConnected()) m_bHeldBoard = false;
    // Still in the room: the file server is looked for again. Leaving the room
    // closes this connection too, and the next join brings a new address.
    if (m_room.IsConnected()) SetWindowTimer(m_hNotifyWnd, kTimerFileReconnect, kFileReconnectMs);
}

bool FileServerLink::OnTimer(UINT id)
{
    switch (id) {
        case kTimerFileReconnect:
            // Each timer is killed before its work, so every timer here fires once per
            // SetWindowTimer.
            KillWindowTimer(m_hNotifyWnd, kTimerFileReconnect);
            // A board that left the room meanwhile looks again once it is back.
            if (m_room.IsConnected()) ConnectFileServer();
            return true;
        case kTimerFileSyncAsk:
            KillWindowTimer(m_hNotifyWnd, kTimerFileSyncAsk);
            if (m_file.m_bConnected) sendJoin(wire::SYNC_FILE_SERVER);
            return true;
        case kTimerSnapshot:
            KillWindowTimer(m_hNotifyWnd, kTimerSnapshot);
            PutSync();
            return true;
        default:
            return false;
    }
}

void FileServerLink::OnBody(std::span<const std::uint8_t> body)
{
    if (body.empty()) return;
    // The masked first byte is the code. SYNC_END and SOCK_SYNCINFO both end the catch-up.
    const std::uint8_t code = body[0] & wire::kCodeMask;
    switch (code) {
        case wire::JOIN_FILE_SERVER:
            onJoinReply(body);
            return;
        case wire::GET_SYNCINFO:
            onSnapshotInfo(body);
            return;
        case wire::GET_SYNCBODY_ACK:
            onSnapshotBlock(body);
            return;
        case wire::SOCK_SYNCBODY:
            onSnapshotAck(body);
            return;
        case wire::SOCK_BLOCKBODY:
            onLogBlock(body);
            return;
        case wire::SYNC_END:
        case wire::SOCK_SYNCINFO:
            caughtUp();
            return;
        case wire::SYNC_FAILED:
            Trace("SYNC_FAILED received");
            GetPrompter().MessageBox(nullptr, QStringLiteral("白板内容同步失败"), QStringLiteral("Slatix"), MB_OK);
            return;
        case wire::SOCK_FILEINFO:
        case wire::SOCK_FILEINFOFAILED:
        case wire::CC_REQUESTFILEBODY_ACK:
        case wire::SOCK_FILEBODY:
            if (m_pReplies) m_pReplies->OnFileReply(body);
            return;
        default:
            Trace("File connection: %x ignored", int(code));
            return;
    }
}

void FileServerLink::onJoinReply(std::span<const std::uint8_t> body)
{
    const auto reply = wire::ParseFileJoinReply(body);
    if (!reply) {
        Trace("JOIN_FILE_SERVER: reply too short");
        return;
    }
    Trace("JOIN_FILE_SERVER:dwSyncId=%u,dwStatus=%d,dwSyncPrevId=%u ", reply->snapshotId, reply->status,
          reply->previousSnapshotId);
    // A refused join changes no state, and no timer is set here.
    if (reply->status != 0) {
        Trace("join file server failed, status=%d, sycid=%d", reply->status, int(reply->snapshotId));
        return;
    }
    // Any pending reconnect is cancelled now that the join succeeded.
    KillWindowTimer(m_hNotifyWnd, kTimerFileReconnect);
    m_dwSyncId = reply->snapshotId;
    const bool firstJoin = !m_bJoined;
    m_bJoined = true;
    if (firstJoin && m_pReplies) m_pReplies->OnFileConnectionChanged(true);
    if (m_bHeldBoard && firstJoin) {
        // Back after losing the file server while staying in the room: this
        // board kept up through the room, and what was drawn meanwhile is in
        // no snapshot or log. Loading the server's board would lose it, so the
        // teacher's board goes up instead.
        Trace("file server joined again: the board is kept");
        if (m_core.IsTeacher()) PutSync();
        return;
    }
    // A nonzero id means a snapshot exists and is asked for. Without one, a teacher uploads its
    // board, and a guest sends SYNC_FILE_SERVER again after kFileSyncAskMs, through OnTimer.
    if (m_dwSyncId != 0) {
        send(wire::EncodeIdPair(wire::GET_SYNCINFO, {m_dwSyncId, m_room.UserId()}), false, "GET_SYNCINFO");
    } else if (m_core.IsTeacher()) {
        PutSync();
    } else {
        SetWindowTimer(m_hNotifyWnd, kTimerFileSyncAsk, kFileSyncAskMs);
    }
}

void FileServerLink::onSnapshotInfo(std::span<const std::uint8_t> body)
{
    const auto record = wire::ParseFileRecord(body);
    if (!record) {
        Trace("GET_SYNCINFO: file record refused (short, or names not terminated)");
        return;
    }
    // The record's reservedA becomes the replay threshold that onLogBlock compares log ticks
    // against.
    m_dwSyncTick = record->reservedA;
    // The file server answers with its newest snapshot, which may have come
    // after the join: the log is replayed from the one this board loads.
    m_dwSyncId = record->fileId;
    ReceiveRecord download;
    // Reset refuses sizes the receive record will not take. In that case the download never starts
    // and no block is asked for.
    if (!download.Reset(record->fileId, record->size)) {
        Trace("GET_SYNCINFO: snapshot of %u bytes refused", record->size);
        return;
    }
    Trace("Recv SOCK_SYNCINFO, dwTimeId=%u, dwRecvFileSize=%d, filename=%s", record->fileId, int(record->size),
          record->secondName.c_str());
    m_snapshotDownload = std::move(download);
    // A record that is complete right after Reset is loaded at once, without any block request.
    if (m_snapshotDownload->IsComplete()) {
        finishSnapshotDownload();
        return;
    }
    send(wire::EncodeBlockRequest(wire::GET_SYNCBODY, {record->fileId, 0, ReceiveRecord::kBlockSize}), false,
         "GET_SYNCBODY");
}

void FileServerLink::onSnapshotBlock(std::span<const std::uint8_t> body)
{
    const auto block = wire::ParseBlockData(body, wire::GET_SYNCBODY_ACK);
    if (!block) {
        Trace("GET_SYNCBODY_ACK: block shorter than it claims");
        return;
    }
    // Blocks are ignored when no download is running or when their file id differs from the one
    // being received.
    if (!m_snapshotDownload || m_snapshotDownload->FileId() != block->fileId) return;
    Trace("GET_SYNCBODY_ACK, dwFileID=%d, dwCurPos=%d, dwBlockSize=%d", int(block->fileId), int(block->position),
          int(block->data.size()));
    ReceiveRecord& download = *m_snapshotDownload;
    // An empty block ends the download without loading anything.
    if (block->data.empty()) {
        Trace("file block receive error: file=%u blocksize=%d", download.FileId(), 0);
        m_snapshotDownload.reset();
        return;
    }
    // A block out of bounds is only traced, and the next request still comes from Position().
    if (download.OnBlock(block->position, block->data) == ReceiveRecord::BlockResult::OutOfBounds) {
        Trace("file=%u, curpos=%d, dwBlockSize=%d, filesize=%d", download.FileId(), int(block->position),
              int(block->data.size()), int(download.Size()));
    }
    Trace("index = %d, pInfo->nCurBlock=%d, pInfo->nFileSize=%d", int(download.FirstMissing()),
          int(download.Position()), int(download.Size()));
    if (download.IsComplete()) {
        finishSnapshotDownload();
        return;
    }
    send(wire::EncodeBlockRequest(wire::GET_SYNCBODY,
                                  {download.FileId(), download.Position(), ReceiveRecord::kBlockSize}),
         false, "GET_SYNCBODY");
}

void FileServerLink::finishSnapshotDownload()
{
    // The record is moved out and the optional reset before loading, so IsDownloading is false
    // while the board loads.
    const ReceiveRecord download = std::move(*m_snapshotDownload);
    m_snapshotDownload.reset();
    const std::string failure = LoadCompressedBoard(m_core, m_downloads, download.Data());
    if (!failure.empty()) Trace("snapshot %u not loaded, the board is kept: %s", download.FileId(), failure.c_str());
    // The board counts as held even when the load failed, and the log is still replayed onto it.
    m_bHeldBoard = true;
    m_room.SetSynchronising(false);
    m_room.SetSynchronised(true);
    // What was drawn after the snapshot comes from the log, also when the
    // snapshot could not be used: the board then at least goes on from here.
    requestLog();
}

void FileServerLink::requestLog()
{
    // The log is asked for by snapshot id, with 0 as the second field of the pair.
    send(wire::EncodeIdPair(wire::GET_BLOCKINFO, {m_dwSyncId, 0}), false, "GET_BLOCKINFO");
}

void FileServerLink::onLogBlock(std::span<const std::uint8_t> body)
{
    // Blocks are counted even when none of their records are replayed.
    ++m_nLogBlocks;
    for (const wire::LogRecordView& record : wire::ParseLogBlock(body)) {
        // Records older than the snapshot's tick are already part of the snapshot. With a
        // threshold of 5000, for example, tick 4999 is skipped and tick 5000 is replayed.
        if (record.tick < m_dwSyncTick) continue;
        if (!replayable(record.body[0] & wire::kCodeMask)) {
            Trace("log record %u with code %x not replayed", record.tick, int(record.body[0]));
            continue;
        }
        ++m_nReplayed;
        if (m_replay) m_replay(record.body);
    }
    // Each log block that arrives triggers the next request. The chain stops when no block comes
    // back.
    requestLog();
}

void FileServerLink::caughtUp()
{
    m_room.SetSynchronising(false);
    m_room.SetSynchronised(true);
}

void FileServerLink::PutSync()
{
    // Nothing is uploaded before the join succeeded or while the socket is down.
    if (!m_file.m_bConnected || !m_bJoined) return;
    // The ticks of one process strictly increase: two snapshots within one
    // millisecond still get ids of their own. 0 would mean "no snapshot".
    std::uint32_t tick = GetTickCount();
    // For example, if the last tick was 1000 and GetTickCount returns 1000 again, this snapshot
    // gets 1001. A wrap to 0 becomes 1 on the next line.
    if (m_dwLastSnapshotTick != 0 && tick <= m_dwLastSnapshotTick) tick = m_dwLastSnapshotTick + 1;
    if (tick == 0) tick = 1;
    m_dwLastSnapshotTick = tick;
    std::map<std::uint32_t, int> pictures;
    // The picture map is used here only for the count in the trace.
    m_core.Entities().GetSyncImageEntity(pictures);
    Trace("Begin putsync: dwTick=%u,image count=%d", tick, int(pictures.size()));
    std::vector<std::uint8_t> compressed = CompressedBoard(m_core);
    if (compressed.empty()) {
        Trace("保存同步白板文件(%u.ept)失败", tick);
        return;
    }
    const std::string name = std::to_string(tick) + ".ept";
    const auto size = std::uint32_t(compressed.size());
    // Any upload still running is replaced by this one. Its acks no longer match, because OnAck is
    // given their file id.
    m_snapshotUpload.emplace(tick, std::move(compressed));
    Trace("Uploading File: size=%d, blocks=%d, blocksize=%d", int(size), int(m_snapshotUpload->BlockCount()),
          int(UploadRecord::kBlockSize));
    wire::FileRecord record;
    record.code = wire::SOCK_SYNCINFO;
    record.size = size;
    record.fileId = tick;
    record.name = name;
    record.secondName = name;
    // Only the announcement goes out here; each block is sent after the server acknowledges the
    // previous one, in onSnapshotAck.
    send(wire::EncodeFileRecord(record), true, "SOCK_SYNCINFO");
}

void FileServerLink::RestartSnapshotTimer()
{
    // Setting the same timer id again restarts its countdown, which is how a series of page
    // changes delays the snapshot until the last one.
    if (m_bJoined) SetWindowTimer(m_hNotifyWnd, kTimerSnapshot, kSnapshotMs);
}

void FileServerLink::onSnapshotAck(std::span<const std::uint8_t> body)
{
    const auto ack = wire::ParseUploadAck(body, wire::SOCK_SYNCBODY);
    if (!ack || !m_snapshotUpload) return;
    UploadRecord& upload = *m_snapshotUpload;
    // OnAck returns the next block to send. When it returns none, the upload is either finished or
    // the ack belonged to another file.
    if (const auto block = upload.OnAck(ack->position, ack->fileId)) {
        sendSnapshotBlock(*block);
        return;
    }
    if (!upload.IsComplete()) return;  // not for this snapshot
    Trace("snapshot %u stored on the file server", upload.FileId());
    m_snapshotUpload.reset();
    ++m_nSnapshotsStored;
    // A stored snapshot also marks the board as held and caught up, just as a loaded one does.
    m_bHeldBoard = true;
    caughtUp();
}

void FileServerLink::sendSnapshotBlock(const UploadRecord::Block& block)
{
    Trace("Send block=%d, fileid=%d", int(block.index), int(m_snapshotUpload->FileId()));
    send(wire::EncodeUploadBlock(wire::SOCK_SYNCBODY, block.position, m_snapshotUpload->FileId(), block.bytes), true,
         "SOCK_SYNCBODY");
}

void FileServerLink::send(const std::vector<std::uint8_t>& frame, bool direct, const char* what)
{
    const int sent = m_file.Send(frame, 0, direct);
    // A send that would block is not traced; every other socket error is traced with its label.
    if (sent == net::SOCKET_ERROR && m_file.LastError() != net::WSAEWOULDBLOCK) {
        Trace("sendFile:Send %s error,errorcode = %d", what, m_file.LastError());
    }
}

}  // namespace slatix
