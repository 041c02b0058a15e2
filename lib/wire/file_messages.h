#pragma once
// Fixed-layout messages of the file connection: joining, file records, block
// transfer and the command-log blocks of the replay.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "lib/wire/room_messages.h"

namespace slatix::wire {

// Block sizes of the stop-and-wait transfers.
constexpr std::uint32_t kUploadBlockSize = 4082;    // board -> file server
constexpr std::uint32_t kDownloadBlockSize = 4078;  // file server -> board

// JOIN_FILE_SERVER (0x02) and SYNC_FILE_SERVER (0x03): 15 bytes.
struct FileJoin
{
    std::uint8_t code = 0;
    std::uint32_t userId = 0;
    std::uint32_t room = 0;
    std::uint8_t role = 0;
    friend bool operator==(const FileJoin&, const FileJoin&) = default;
};
Frame EncodeFileJoin(const FileJoin& join);
std::optional<FileJoin> ParseFileJoin(Body body);

// Join reply: 0x02, int32 status (0 = accepted), snapshot id, previous id.
struct FileJoinReply
{
    std::int32_t status = 0;
    std::uint32_t snapshotId = 0;
    std::uint32_t previousSnapshotId = 0;
    friend bool operator==(const FileJoinReply&, const FileJoinReply&) = default;
};
Frame EncodeFileJoinReply(const FileJoinReply& reply);
std::optional<FileJoinReply> ParseFileJoinReply(Body body);

// File record: SOCK_FILEINFO, SOCK_SYNCINFO, and the GET_SYNCINFO reply.
struct FileRecord
{
    std::uint8_t code = 0;
    std::uint32_t size = 0;
    std::uint32_t reservedA = 0;  // the replay threshold in the GET_SYNCINFO reply
    std::uint32_t fileId = 0;
    std::uint32_t reservedB = 0;
    std::string name;        // first name, CP936
    std::string secondName;  // second name, CP936; the one a board uses
    friend bool operator==(const FileRecord&, const FileRecord&) = default;
};
// Names are written zero-terminated, then a 0x0D.
Frame EncodeFileRecord(const FileRecord& record);
// Both names must be zero-terminated inside the body.
std::optional<FileRecord> ParseFileRecord(Body body);

// Requests that carry a file id and one more int32, ended by 0x0D (14 bytes):
// CS_GETFILEINFO (file id, try count), GET_SYNCINFO (snapshot id, user id),
// GET_BLOCKINFO (snapshot id, 0); and SOCK_FILEINFOFAILED (file id, try count).
struct IdPair
{
    std::uint32_t first = 0;
    std::uint32_t second = 0;
    friend bool operator==(const IdPair&, const IdPair&) = default;
};
Frame EncodeIdPair(std::uint8_t code, const IdPair& pair);
std::optional<IdPair> ParseIdPair(Body body, std::uint8_t code);

// Block request: CC_REQUESTFILEBODY, GET_SYNCBODY (18 bytes).
struct BlockRequest
{
    std::uint32_t fileId = 0;
    std::uint32_t position = 0;
    std::uint32_t blockSize = 0;
    friend bool operator==(const BlockRequest&, const BlockRequest&) = default;
};
Frame EncodeBlockRequest(std::uint8_t code, const BlockRequest& request);
std::optional<BlockRequest> ParseBlockRequest(Body body, std::uint8_t code);

// Block answer: CC_REQUESTFILEBODY_ACK, GET_SYNCBODY_ACK: file id, position, n,
// n bytes (n = 0 means the block could not be served).
struct BlockData
{
    std::uint32_t fileId = 0;
    std::uint32_t position = 0;
    std::span<const std::uint8_t> data;
};
Frame EncodeBlockData(std::uint8_t code, std::uint32_t fileId, std::uint32_t position,
                      std::span<const std::uint8_t> data);
std::optional<BlockData> ParseBlockData(Body body, std::uint8_t code);

// Upload block, board -> file server: SOCK_FILEBODY / SOCK_SYNCBODY with
// position, file id, L data bytes, 0x0D (frame length field L + 10).
struct UploadBlock
{
    std::uint32_t position = 0;
    std::uint32_t fileId = 0;
    std::span<const std::uint8_t> data;
};
Frame EncodeUploadBlock(std::uint8_t code, std::uint32_t position, std::uint32_t fileId,
                        std::span<const std::uint8_t> data);
std::optional<UploadBlock> ParseUploadBlock(Body body, std::uint8_t code);

// Acknowledgement, file server -> board: SOCK_FILEBODY / SOCK_SYNCBODY with the
// position received so far (0 = start sending) and the file id.
struct UploadAck
{
    std::uint32_t position = 0;
    std::uint32_t fileId = 0;
    friend bool operator==(const UploadAck&, const UploadAck&) = default;
};
Frame EncodeUploadAck(std::uint8_t code, const UploadAck& ack);
std::optional<UploadAck> ParseUploadAck(Body body, std::uint8_t code);

// Command-log block (SOCK_BLOCKBODY): code, status byte, two spare bytes, begin
// tick, end tick, used length U, twelve spare bytes, then from offset 28 the
// records: tick, size S, S bytes of a command body. Only the first 4092 body
// bytes count.
constexpr std::size_t kLogBlockBodyMax = 4092;
constexpr std::size_t kLogBlockHeader = 28;
constexpr std::size_t kLogRecordHeader = 8;
constexpr std::size_t kLogBlockRecordSpace = kLogBlockBodyMax - kLogBlockHeader;
// Largest command body that fits one block.
constexpr std::size_t kLogBlockMaxCommand = kLogBlockRecordSpace - kLogRecordHeader;

struct LogRecordView
{
    std::uint32_t tick = 0;
    std::span<const std::uint8_t> body;
};
// Fails (empty frame) when the records do not fit the block.
Frame EncodeLogBlock(std::uint8_t status, const std::vector<LogRecordView>& records);
// The records a board would replay: read from offset 28 while the tick is not
// 0, S is at least 2 and the record ends within U and within the body.
std::vector<LogRecordView> ParseLogBlock(Body body);

}  // namespace slatix::wire
