/*
 * Serves one board's requests inside its room. Picture and snapshot uploads are written block by
 * block into PartFiles and committed once every block is in. Stored files are read in blocks
 * through a small cache of open readers, and the room's command log is replayed after a snapshot.
 * Every entry point takes the session mutex, so work posted from an old room's strand and a new
 * one never overlaps. An upload starts with a file record, and each block that follows is
 * acknowledged with the end position written. Drawing commands, whole or rebuilt from segments,
 * are appended to the room's log with the bits outside kCodeMask cleared.
 */
#include "server/filed/file_session.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>

#include "lib/wire/command_body.h"
#include "lib/wire/command_codes.h"
#include "lib/wire/frame.h"
#include "lib/wire/safe_name.h"
#include "server/core/log.h"
#include "server/filed/file_service.h"

namespace slatix::server {

using namespace slatix::wire;

namespace {
// Long logged bodies are replayed as segments small enough for one block record.
constexpr std::size_t kReplayChunk = kLogBlockMaxCommand - 18;
// When this many files are open, the one with the smallest key in map order is closed to make
// room.
constexpr std::size_t kMaxOpenReaders = 8;

std::uint32_t randomSeed()
{
    std::random_device device;
    // Gives each session's replay segment counter its own starting value.
    return device() / 2;
}
}  // namespace

FileSession::FileSession(FileService& service, std::weak_ptr<Peer> peer, std::uint64_t id)
    : m_service(service),
      m_peer(std::move(peer)),
      m_id(id),
      m_segments(service.Config().segments),
      m_replayCounter(randomSeed())
{
}

void FileSession::send(std::vector<std::uint8_t> frame)
{
    // The body is wrapped by MakeFrame, and it is dropped when the connection is gone.
    if (auto peer = m_peer.lock()) peer->Deliver(MakeFrame(std::move(frame)));
}

void FileSession::protocolError(const char* what)
{
    m_service.Stats().protocolErrors++;
    LogLine("file session " + std::to_string(m_id) + ": " + what);
}

void FileSession::Joined(FileRoom& room)
{
    std::lock_guard lock(m_mutex);
    // Clearing the replay keeps a position reached in another room from being used for this room's
    // snapshot ids; uploads are cleared by Abort instead.
    m_replay = {};
    send(EncodeFileJoinReply({0, room.NewestSnapshot(), room.PreviousSnapshot()}));
}

void FileSession::Abort()
{
    std::lock_guard lock(m_mutex);
    m_picture.reset();
    m_snapshot.reset();
    m_readers.clear();
    m_segments.Clear();
    m_replay = {};
}

void FileSession::Handle(FileRoom& room, std::span<const std::uint8_t> body)
{
    std::lock_guard lock(m_mutex);
    // Codes that are neither listed here nor logged drawing commands are dropped without a reply.
    const std::uint8_t code = body[0] & kCodeMask;
    switch (code) {
        case SOCK_FILEINFO:
            startUpload(room, body, false);
            return;
        case SOCK_SYNCINFO:
            startUpload(room, body, true);
            return;
        case SOCK_FILEBODY:
            uploadBlock(room, body, false);
            return;
        case SOCK_SYNCBODY:
            uploadBlock(room, body, true);
            return;
        case CS_GETFILEINFO:
            pictureInfo(room, body);
            return;
        case CC_REQUESTFILEBODY:
            serveBlock(room, body, false);
            return;
        case GET_SYNCINFO:
            snapshotInfo(room);
            return;
        case GET_SYNCBODY:
            serveBlock(room, body, true);
            return;
        case GET_BLOCKINFO:
            replay(room, body);
            return;
        case CC_SEGMENTMSG:
            segment(room, body);
            return;
        default:
            if (IsLoggedDrawingCommand(code)) logCommand(room, body);
            return;
    }
}

void FileSession::startUpload(FileRoom& room, std::span<const std::uint8_t> body, bool snapshot)
{
    // A new record ends any upload of the same kind in progress, even when the new record is
    // refused below.
    auto& slot = snapshot ? m_snapshot : m_picture;
    slot.reset();
    auto record = ParseFileRecord(body);
    if (!record) {
        protocolError("malformed file record");
        return;
    }
    if (record->fileId == 0 || record->size == 0 || record->size > m_service.Config().maxFileBytes) {
        protocolError("file record with a bad id or size");
        return;
    }
    // The name is kept only to be handed back, but a board writes the file under
    // it: a name that could leave its folder is refused here already.
    if (!IsSafeBaseNameCp936(record->name) || !IsSafeBaseNameCp936(record->secondName)) {
        protocolError("file name refused");
        return;
    }
    const std::string path = snapshot ? room.SnapshotPath(record->fileId) : room.PicturePath(record->fileId);
    std::string error;
    std::unique_ptr<PartFile> part;
    if (snapshot) {
        // A snapshot upload is not kept across connections. Its PartFile gets a tag built from
        // this session's id.
        part = PartFile::Create(path, "s" + std::to_string(m_id), record->size, error);
    } else {
        // A picture upload is kept with its record, so that a board that lost
        // its connection (or found the server restarted) goes on from the
        // first block it did not see acknowledged.
        error = WriteRecordFile(room.PictureUploadMetaPath(record->fileId), *record);
        if (error.empty())
            part = PartFile::OpenResumable(path, room.PictureUploadPath(record->fileId), record->size, true, error);
    }
    // On failure the board gets no acknowledgement, only a log line.
    if (!part) {
        LogLine("room " + std::to_string(room.Number()) + ": " + error);
        return;
    }
    Upload upload;
    upload.record = std::move(*record);
    upload.part = std::move(part);
    // Rounds the block count up: with 4082-byte blocks, a size of 10000 gives (10000 + 4081) /
    // 4082 = 3 blocks.
    const std::size_t blocks = (upload.record.size + kUploadBlockSize - 1) / kUploadBlockSize;
    upload.received.assign(blocks, false);
    upload.missing = blocks;
    // Log records appended after this point are not in the snapshot. The number is stored in the
    // snapshot's record and later read by replay.
    upload.replayFrom = room.Log().LastSeq() + 1;
    const std::uint32_t id = upload.record.fileId;
    slot = std::move(upload);
    // An acknowledgement at position 0 invites the first block.
    send(EncodeUploadAck(snapshot ? SOCK_SYNCBODY : SOCK_FILEBODY, {0, id}));
}

void FileSession::uploadBlock(FileRoom& room, std::span<const std::uint8_t> body, bool snapshot)
{
    const std::uint8_t code = snapshot ? SOCK_SYNCBODY : SOCK_FILEBODY;
    const auto block = ParseUploadBlock(body, code);
    if (!block) {
        protocolError("malformed upload block");
        return;
    }
    auto& slot = snapshot ? m_snapshot : m_picture;
    // Only pictures get here: a block for a picture this session is not uploading.
    if (!snapshot && (!slot || slot->record.fileId != block->fileId)) {
        // A board that missed the last acknowledgement asks again: the picture
        // is stored, so it is told so rather than left to try until it gives up.
        if (const auto done = room.PictureRecord(block->fileId); done && block->position < done->size) {
            const auto end =
                std::uint32_t(std::min<std::uint64_t>(done->size, std::uint64_t(block->position) + block->data.size()));
            send(EncodeUploadAck(code, {end, block->fileId}));
            return;
        }
        // When it succeeds, this fills m_picture, and the check below then lets the block through.
        resumePicture(room, *block);
    }
    if (!slot || slot->record.fileId != block->fileId) return;  // a late block of an earlier upload
    Upload& upload = *slot;
    const std::uint32_t size = upload.record.size;
    const std::uint32_t pos = block->position;
    // With size 10000 and 4082-byte blocks, a block at 8164 must carry exactly 10000 - 8164 = 1836
    // bytes. Any unaligned position or position at or past the end is refused.
    if (pos % kUploadBlockSize != 0 || pos >= size ||
        block->data.size() != std::min<std::size_t>(kUploadBlockSize, size - pos)) {
        protocolError("upload block at a bad position or of a bad length");
        return;
    }
    // A write failure drops the whole upload, and no acknowledgement is sent.
    if (!upload.part->WriteAt(pos, block->data)) {
        LogLine("room " + std::to_string(room.Number()) + ": cannot write upload block");
        slot.reset();
        return;
    }
    const std::size_t index = pos / kUploadBlockSize;
    // A repeated block is written again but counted only once.
    if (!upload.received[index]) {
        upload.received[index] = true;
        --upload.missing;
    }
    const std::uint32_t fileId = upload.record.fileId;
    // Acknowledges the end of this block; for example, a block at 4082 of 4082 bytes gives 8164.
    const auto ackAt = std::uint32_t(pos + block->data.size());
    if (upload.missing == 0) {
        // The last acknowledgement tells the board its file is safe, so it
        // goes out only after the file is durable.
        const std::string error = finishUpload(room, upload, snapshot);
        slot.reset();
        if (!error.empty()) {
            LogLine("room " + std::to_string(room.Number()) + ": " + error);
            return;
        }
    }
    send(EncodeUploadAck(code, {ackAt, fileId}));
}

void FileSession::resumePicture(FileRoom& room, const UploadBlock& block)
{
    // The kept record must match the block's id and pass the same size limits as a new upload.
    const auto record = ReadRecordFile(room.PictureUploadMetaPath(block.fileId));
    if (!record || record->fileId != block.fileId || record->size == 0 ||
        record->size > m_service.Config().maxFileBytes) {
        return;
    }
    if (block.position % kUploadBlockSize != 0 || block.position >= record->size) return;
    // The blocks before this one were acknowledged, so they are in the kept
    // file; without that file (or with one of another size) nothing is resumed.
    const std::string kept = room.PictureUploadPath(block.fileId);
    struct stat st
    {
    };
    // The kept file must exist at exactly the recorded size.
    if (::stat(kept.c_str(), &st) != 0 || std::uint64_t(st.st_size) != record->size) return;
    std::string error;
    auto part = PartFile::OpenResumable(room.PicturePath(block.fileId), kept, record->size, false, error);
    if (!part) {
        LogLine("room " + std::to_string(room.Number()) + ": " + error);
        return;
    }
    Upload upload;
    upload.record = *record;
    upload.part = std::move(part);
    const std::size_t blocks = (record->size + kUploadBlockSize - 1) / kUploadBlockSize;
    const std::size_t first = block.position / kUploadBlockSize;
    upload.received.assign(blocks, false);
    // A block at 8164 gives first = 2, so blocks 0 and 1 count as received and missing = blocks -
    // 2.
    std::fill(upload.received.begin(), upload.received.begin() + std::ptrdiff_t(first), true);
    upload.missing = blocks - first;
    m_picture = std::move(upload);
    LogLine("room " + std::to_string(room.Number()) + ": picture " + std::to_string(block.fileId) +
            " resumed at block " + std::to_string(first));
}

std::string FileSession::finishUpload(FileRoom& room, Upload& upload, bool snapshot)
{
    const std::uint32_t id = upload.record.fileId;
    // The data is committed before its record is written, so a record is only found for complete
    // data.
    if (auto error = upload.part->Commit(); !error.empty()) return error;
    // Drops a cached reader of this id so the next read opens the newly committed file.
    m_readers.erase({snapshot, id});
    FileRecord stored = upload.record;
    if (snapshot) {
        stored.code = GET_SYNCINFO;
        // The snapshot's record carries replayFrom in reservedA, which replay uses as its first
        // sequence number.
        stored.reservedA = upload.replayFrom;
        if (auto error = WriteRecordFile(room.SnapshotMetaPath(id), stored); !error.empty()) return error;
        return room.PromoteSnapshot(id, stored);
    }
    stored.code = SOCK_FILEINFO;
    stored.reservedA = 0;
    if (auto error = WriteRecordFile(room.PictureMetaPath(id), stored); !error.empty()) return error;
    ::unlink(room.PictureUploadMetaPath(id).c_str());
    return {};
}

void FileSession::pictureInfo(FileRoom& room, std::span<const std::uint8_t> body)
{
    const auto request = ParseIdPair(body, CS_GETFILEINFO);
    if (!request) {
        protocolError("malformed CS_GETFILEINFO");
        return;
    }
    if (const auto record = room.PictureRecord(request->first)) {
        send(EncodeFileRecord(*record));
    } else {
        // The failure reply echoes the requested pair.
        send(EncodeIdPair(SOCK_FILEINFOFAILED, *request));
    }
}

void FileSession::snapshotInfo(FileRoom& room)
{
    const auto record = room.SnapshotRecord(room.NewestSnapshot());
    // SYNC_FAILED goes out when the room has no newest snapshot or its record cannot be found.
    send(record ? EncodeFileRecord(*record) : EncodeCodeOnly(SYNC_FAILED));
}

std::shared_ptr<ReadOnlyFile> FileSession::reader(FileRoom& room, std::uint32_t id, bool snapshot)
{
    const auto key = std::make_pair(snapshot, id);
    // A cached file is returned without checking its record again.
    if (const auto it = m_readers.find(key); it != m_readers.end()) return it->second;
    const bool known = snapshot ? room.SnapshotRecord(id).has_value() : room.PictureRecord(id).has_value();
    if (!known) return nullptr;
    std::shared_ptr<ReadOnlyFile> file = ReadOnlyFile::Open(snapshot ? room.SnapshotPath(id) : room.PicturePath(id));
    if (!file) return nullptr;
    if (m_readers.size() >= kMaxOpenReaders) m_readers.erase(m_readers.begin());
    m_readers.emplace(key, file);
    return file;
}

void FileSession::serveBlock(FileRoom& room, std::span<const std::uint8_t> body, bool snapshot)
{
    const std::uint8_t code = snapshot ? GET_SYNCBODY : CC_REQUESTFILEBODY;
    const auto request = ParseBlockRequest(body, code);
    if (!request) {
        protocolError("malformed block request");
        return;
    }
    const auto file = reader(room, request->fileId, snapshot);
    // The requested block size is capped at kDownloadBlockSize.
    const std::size_t n = std::min<std::size_t>(request->blockSize, kDownloadBlockSize);
    // An empty block tells the board that the request cannot be served.
    const std::vector<std::uint8_t> data = file ? file->ReadAt(request->position, n) : std::vector<std::uint8_t>();
    send(EncodeBlockData(snapshot ? GET_SYNCBODY_ACK : CC_REQUESTFILEBODY_ACK, request->fileId, request->position,
                         data));
}

void FileSession::replay(FileRoom& room, std::span<const std::uint8_t> body)
{
    const auto request = ParseIdPair(body, GET_BLOCKINFO);
    if (!request) {
        protocolError("malformed GET_BLOCKINFO");
        return;
    }
    // Only a snapshot the room keeps (newest or previous) can be replayed from.
    const auto snapshot = room.SnapshotRecord(request->first);
    if (!snapshot) {
        send(EncodeCodeOnly(SYNC_FAILED));
        return;
    }
    CommandLog& log = room.Log();
    // The request carries no position: a board asks again after each block, so
    // the session remembers how far it got.
    if (m_replay.snapshotId != request->first) {
        m_replay = {};
        m_replay.snapshotId = request->first;
        m_replay.nextSeq = snapshot->reservedA;
    }
    // Records before the first one kept were compacted away with their snapshot.
    if (log.Count() > 0) m_replay.nextSeq = std::max(m_replay.nextSeq, log.FirstSeq());

    // Bytes of the records in this block; the views point into their buffers.
    std::vector<std::vector<std::uint8_t>> owned;
    std::vector<LogRecordView> records;
    std::size_t used = 0;
    // Each record costs its header plus its bytes within the block's record space.
    const auto fits = [&](std::size_t n) { return used + kLogRecordHeader + n <= kLogBlockRecordSpace; };
    for (;;) {
        // Segments of a long record go out first, all under that record's sequence number, and
        // they may span several blocks.
        if (m_replay.pendingAt < m_replay.pending.size()) {
            const auto& piece = m_replay.pending[m_replay.pendingAt];
            if (!fits(piece.size())) break;
            records.push_back({m_replay.pendingTick, piece});
            used += kLogRecordHeader + piece.size();
            ++m_replay.pendingAt;
            continue;
        }
        // Finished pieces move to `owned`: a moved vector keeps its bytes, so the
        // views taken above stay valid.
        for (auto& piece : m_replay.pending) owned.push_back(std::move(piece));
        m_replay.pending.clear();
        m_replay.pendingAt = 0;
        // The loop stops at the end of the log. A start position of 0 yields no records.
        if (m_replay.nextSeq == 0 || m_replay.nextSeq > log.LastSeq()) break;
        auto logged = log.Read(m_replay.nextSeq);
        // Records that cannot be read or are too short to be a command are skipped.
        if (!logged || logged->size() < kMinPack) {
            ++m_replay.nextSeq;
            continue;
        }
        if (logged->size() <= kLogBlockMaxCommand) {
            // A record that does not fit ends the block, and nextSeq is not advanced, so the next
            // request starts with it.
            if (!fits(logged->size())) break;
            owned.push_back(std::move(*logged));
            records.push_back({m_replay.nextSeq, owned.back()});
            used += kLogRecordHeader + owned.back().size();
            ++m_replay.nextSeq;
            continue;
        }
        // Too long for one block: replayed as segments of its frame, which the
        // board puts together again.
        for (auto& frame : SplitIntoSegments(EncodeFrame(*logged), kReplayChunk, 0, m_replayCounter))
            m_replay.pending.emplace_back(frame.begin() + kFrameHeaderSize, frame.end());
        m_replay.pendingTick = m_replay.nextSeq;
        ++m_replay.nextSeq;
    }
    // SYNC_END tells the board the replay is complete.
    if (records.empty()) {
        send(EncodeCodeOnly(SYNC_END));
        return;
    }
    send(EncodeLogBlock(0, records));
}

void FileSession::logCommand(FileRoom& room, std::span<const std::uint8_t> body)
{
    // Bodies without a valid command payload are counted as errors and not logged.
    if (!CommandPayload(body)) {
        protocolError("malformed command body");
        return;
    }
    std::vector<std::uint8_t> clean(body.begin(), body.end());
    // Clearing the bits outside kCodeMask means replayed records carry plain codes.
    clean[0] &= kCodeMask;
    // Append returns 0 on failure. The board is not told, and the command is lost from the log.
    if (room.Log().Append(clean) == 0) LogLine("room " + std::to_string(room.Number()) + ": cannot append to the log");
}

void FileSession::segment(FileRoom& room, std::span<const std::uint8_t> body)
{
    const auto payload = CommandPayload(body);
    if (!payload) {
        protocolError("malformed segment");
        return;
    }
    // The reassembler's state belongs to this session and is cleared by Abort.
    const auto result = m_segments.Add(*payload);
    switch (result.status) {
        case SegmentReassembler::Status::Pending:
            return;
        case SegmentReassembler::Status::Rejected:
        case SegmentReassembler::Status::Discarded:
            protocolError("segment refused");
            return;
        case SegmentReassembler::Status::Complete: {
            const auto inner = result.Body();
            // Only a complete body that is a logged drawing command reaches the log; any other
            // rebuilt body is dropped.
            if (!inner.empty() && IsLoggedDrawingCommand(inner[0])) logCommand(room, inner);
            return;
        }
    }
}

}  // namespace slatix::server
