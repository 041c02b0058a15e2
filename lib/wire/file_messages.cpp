/*
 * Encodes and parses the fixed-layout bodies of the file connection. Each encoder chains
 * FrameBuilder fields after the code and returns the whole frame, length field included. Each
 * parser takes a body without its length field and checks the code with the forwarded mark masked.
 * It then reads from offset 1 with BodyReader and fails when a field runs past the end. Parsers do
 * not check terminators, and the spans in parsed results point into the body passed in.
 */
#include "lib/wire/file_messages.h"

#include <algorithm>
#include <cstring>

#include "lib/wire/command_codes.h"
#include "lib/wire/frame_builder.h"

namespace slatix::wire {

using detail::AsText;
using detail::BodyReader;
using detail::FrameBuilder;

namespace {
// An empty body has no code, so every parser that calls this rejects it.
bool hasCode(Body body, std::uint8_t code) { return !body.empty() && (body[0] & kCodeMask) == code; }
}  // namespace

Frame EncodeFileJoin(const FileJoin& join)
{
    // The code comes from the struct unchecked. The body is 11 bytes (code, two ids, role, 0x0D),
    // which gives the 15-byte frame.
    return FrameBuilder(join.code).u32(join.userId).u32(join.room).u8(join.role).u8(kTerminatorCR).Finish();
}

std::optional<FileJoin> ParseFileJoin(Body body)
{
    // Either join code is accepted. The stored code has bit 7 cleared.
    if (!hasCode(body, JOIN_FILE_SERVER) && !hasCode(body, SYNC_FILE_SERVER)) return std::nullopt;
    BodyReader r(body);
    FileJoin j;
    j.code = std::uint8_t(body[0] & kCodeMask);
    j.userId = r.u32();
    j.room = r.u32();
    j.role = r.u8();
    if (!r.ok()) return std::nullopt;
    return j;
}

Frame EncodeFileJoinReply(const FileJoinReply& reply)
{
    return FrameBuilder(JOIN_FILE_SERVER)
        .i32(reply.status)
        .u32(reply.snapshotId)
        .u32(reply.previousSnapshotId)
        .u8(kTerminatorCR)
        .Finish();
}

std::optional<FileJoinReply> ParseFileJoinReply(Body body)
{
    if (!hasCode(body, JOIN_FILE_SERVER)) return std::nullopt;
    BodyReader r(body);
    FileJoinReply j;
    j.status = r.i32();
    j.snapshotId = r.u32();
    j.previousSnapshotId = r.u32();
    if (!r.ok()) return std::nullopt;
    return j;
}

Frame EncodeFileRecord(const FileRecord& record)
{
    return FrameBuilder(record.code, record.name.size() + record.secondName.size() + 20)
        .u32(record.size)
        .u32(record.reservedA)
        .u32(record.fileId)
        .u32(record.reservedB)
        .text(record.name)
        .u8(0)
        .text(record.secondName)
        .u8(0)
        .u8(kTerminatorCR)
        .Finish();
}

std::optional<FileRecord> ParseFileRecord(Body body)
{
    // Any code is accepted here, because several codes share this layout. The caller must check
    // the code.
    if (body.empty()) return std::nullopt;
    BodyReader r(body);
    FileRecord f;
    f.code = std::uint8_t(body[0] & kCodeMask);
    f.size = r.u32();
    f.reservedA = r.u32();
    f.fileId = r.u32();
    f.reservedB = r.u32();
    if (!r.ok()) return std::nullopt;
    const auto rest = body.subspan(r.position());
    // Each name ends at its first zero byte. Remaining bytes a, b, 0, c, 0, 0x0D give name "ab"
    // and secondName "c", and anything after the second zero is ignored.
    const auto firstEnd = std::find(rest.begin(), rest.end(), std::uint8_t(0));
    if (firstEnd == rest.end()) return std::nullopt;
    const auto secondStart = firstEnd + 1;
    const auto secondEnd = std::find(secondStart, rest.end(), std::uint8_t(0));
    if (secondEnd == rest.end()) return std::nullopt;
    f.name.assign(rest.begin(), firstEnd);
    f.secondName.assign(secondStart, secondEnd);
    return f;
}

Frame EncodeIdPair(std::uint8_t code, const IdPair& pair)
{
    return FrameBuilder(code).u32(pair.first).u32(pair.second).u8(kTerminatorCR).Finish();
}

std::optional<IdPair> ParseIdPair(Body body, std::uint8_t code)
{
    if (!hasCode(body, code)) return std::nullopt;
    BodyReader r(body);
    IdPair p;
    p.first = r.u32();
    p.second = r.u32();
    if (!r.ok()) return std::nullopt;
    return p;
}

Frame EncodeBlockRequest(std::uint8_t code, const BlockRequest& request)
{
    return FrameBuilder(code)
        .u32(request.fileId)
        .u32(request.position)
        .u32(request.blockSize)
        .u8(kTerminatorCR)
        .Finish();
}

std::optional<BlockRequest> ParseBlockRequest(Body body, std::uint8_t code)
{
    if (!hasCode(body, code)) return std::nullopt;
    BodyReader r(body);
    BlockRequest q;
    q.fileId = r.u32();
    q.position = r.u32();
    q.blockSize = r.u32();
    if (!r.ok()) return std::nullopt;
    return q;
}

Frame EncodeBlockData(std::uint8_t code, std::uint32_t fileId, std::uint32_t position,
                      std::span<const std::uint8_t> data)
{
    // No terminator follows the data. The count n is written first, so the parser knows where the
    // data ends.
    return FrameBuilder(code, data.size() + 12)
        .u32(fileId)
        .u32(position)
        .u32(std::uint32_t(data.size()))
        .bytes(data)
        .Finish();
}

std::optional<BlockData> ParseBlockData(Body body, std::uint8_t code)
{
    if (!hasCode(body, code)) return std::nullopt;
    BodyReader r(body);
    BlockData d;
    d.fileId = r.u32();
    d.position = r.u32();
    const std::uint32_t n = r.u32();
    // The read fails through ok() when n exceeds the bytes left. An n of 0 parses as an empty
    // block.
    d.data = r.bytes(n);
    if (!r.ok()) return std::nullopt;
    return d;
}

Frame EncodeUploadBlock(std::uint8_t code, std::uint32_t position, std::uint32_t fileId,
                        std::span<const std::uint8_t> data)
{
    // Here the position comes before the file id, the reverse of BlockData. A full 4082-byte block
    // gives a 4092-byte body and a 4096-byte frame.
    return FrameBuilder(code, data.size() + 10).u32(position).u32(fileId).bytes(data).u8(kTerminatorCR).Finish();
}

std::optional<UploadBlock> ParseUploadBlock(Body body, std::uint8_t code)
{
    // code, position, file id, data, terminator
    if (!hasCode(body, code) || body.size() < 10) return std::nullopt;
    UploadBlock b;
    b.position = LoadU32(body.data() + 1);
    b.fileId = LoadU32(body.data() + 5);
    // The data is everything from offset 9 up to the last byte. That last byte is taken as the
    // terminator without checking its value, so a 10-byte body gives empty data.
    b.data = body.subspan(9, body.size() - 10);
    return b;
}

Frame EncodeUploadAck(std::uint8_t code, const UploadAck& ack)
{
    return FrameBuilder(code).u32(ack.position).u32(ack.fileId).u8(kTerminatorCR).Finish();
}

std::optional<UploadAck> ParseUploadAck(Body body, std::uint8_t code)
{
    // The ack has IdPair's layout: its first int32 is the position and its second is the file id.
    const auto pair = ParseIdPair(body, code);
    if (!pair) return std::nullopt;
    return UploadAck{pair->first, pair->second};
}

Frame EncodeLogBlock(std::uint8_t status, const std::vector<LogRecordView>& records)
{
    std::size_t used = 0;
    for (const auto& rec : records) used += kLogRecordHeader + rec.body.size();
    // The records, each with its 8-byte header, must fit the 4064 bytes after the block header. An
    // empty frame signals failure.
    if (used > kLogBlockRecordSpace) return {};
    // The begin and end ticks are taken from the first and last records as given, not from a
    // minimum or maximum.
    std::uint32_t begin = records.empty() ? 0 : records.front().tick;
    std::uint32_t end = records.empty() ? 0 : records.back().tick;
    FrameBuilder b(SOCK_BLOCKBODY, kLogBlockHeader + used);
    b.u8(status).u8(0).u8(0).u32(begin).u32(end).u32(std::uint32_t(used)).u32(0).u32(0).u32(0);
    for (const auto& rec : records) b.u32(rec.tick).u32(std::uint32_t(rec.body.size())).bytes(rec.body);
    return b.Finish();
}

std::vector<LogRecordView> ParseLogBlock(Body body)
{
    std::vector<LogRecordView> out;
    if (!hasCode(body, SOCK_BLOCKBODY) || body.size() < kLogBlockHeader) return out;
    body = body.first(std::min(body.size(), kLogBlockBodyMax));
    const std::uint32_t used = LoadU32(body.data() + 12);
    std::size_t at = 0;  // counted from offset 28
    for (;;) {
        const std::size_t abs = kLogBlockHeader + at;
        // abs never exceeds the body size. It starts at 28, which the size check above guarantees,
        // and it advances only past a record already shown to fit.
        if (body.size() - abs < kLogRecordHeader) break;
        const std::uint32_t tick = LoadU32(body.data() + abs);
        const std::uint32_t size = LoadU32(body.data() + abs + 4);
        // A zero tick or a size below 2 ends the list, even when bytes remain.
        if (tick == 0 || size < 2) break;
        // The sum is 64-bit so a huge size cannot wrap. With used 46 and records of 10 and 20
        // bytes, 0+10+8 = 18 and 18+20+8 = 46 both pass, and any further record stops the loop.
        if (std::uint64_t(at) + size + kLogRecordHeader > used) break;
        if (size > body.size() - abs - kLogRecordHeader) break;
        out.push_back({tick, body.subspan(abs + kLogRecordHeader, size)});
        at += kLogRecordHeader + size;
    }
    return out;
}

}  // namespace slatix::wire
