// Frames cut at arbitrary points, bodies of every kind, segment chains in any
// order: nothing may crash, and every bound must hold.

#include <cstdlib>

#include "fuzz_input.h"
#include "lib/compress/compression.h"
#include "lib/wire/byte_stream.h"
#include "lib/wire/command_body.h"
#include "lib/wire/command_codes.h"
#include "lib/wire/file_messages.h"
#include "lib/wire/frame.h"
#include "lib/wire/nav_url.h"
#include "lib/wire/room_messages.h"
#include "lib/wire/safe_name.h"
#include "lib/wire/segment.h"

using namespace slatix::wire;

namespace {

// Largest incomplete frame the assembler may hold between reads.
constexpr std::size_t kMaxRemainder = 64 * 1024;
constexpr SegmentLimits kLimits{.maxMessageBytes = 256 * 1024, .maxBufferedBytes = 512 * 1024, .maxSegments = 64};
// Cap on inflated drawing entities.
constexpr std::size_t kMaxInflated = 1 << 20;

void check(bool ok)
{
    if (!ok) std::abort();
}

// Reads a payload the way drawing handlers do, driven by its own bytes.
void readLikeAHandler(std::span<const std::uint8_t> payload)
{
    VByteStream s;
    s.Attach(payload);
    for (int step = 0; step < 16 && s.Ok(); ++step) {
        std::uint8_t op = 0;
        s.ReadByte(op);
        std::int32_t i = 0;
        slatix::POINT p;
        float f = 0;
        std::vector<std::uint8_t> blob;
        std::string text;
        std::u16string wide;
        char buf[16];
        switch (op % 7) {
            case 0:
                s.ReadInt32(i);
                break;
            case 1:
                s.ReadPoint(p);
                break;
            case 2:
                s.ReadFloat(f);
                break;
            case 3:
                s.ReadBlob(blob);
                // A blob can never be longer than the payload that holds it.
                check(blob.size() <= payload.size());
                break;
            case 4:
                s.ReadString(text, 4096);
                break;
            case 5:
                s.ReadWString(wide, 4096);
                break;
            case 6:
                s.ReadString(buf, sizeof buf);
                break;
        }
        // After any read, failed or not, the position must still lie within the payload.
        check(s.ReadPosition() <= s.Length());
    }
}

void handleBody(std::span<const std::uint8_t> body, SegmentReassembler& segments, int depth)
{
    // Every body handed over by the assembler is at least kMinPack bytes long.
    check(body.size() >= kMinPack);
    const std::uint8_t code = body[0] & kCodeMask;

    // One body is tried against every parser; a body that fits several is checked by each.
    if (const auto addressed = ParseAddressed(body)) {
        check(addressed->innerFrame.size() == addressed->innerBody.size() + kFrameHeaderSize);
        // Addressed frames, completed segments and log records recurse, but only to depth 2, so
        // nesting cannot make the recursion unbounded.
        if (depth < 2) handleBody(addressed->innerBody, segments, depth + 1);
    }
    if (const auto payload = CommandPayload(body)) {
        // The payload together with five more bytes must fit inside the body.
        check(payload->size() + 5 <= body.size());
        readLikeAHandler(*payload);
        if (code == CC_SEGMENTMSG) {
            const auto result = segments.Add(*payload);
            // The reassembler's limits must hold after every segment, whether it completed a
            // message or not.
            check(segments.WaitingSegments() <= kLimits.maxSegments);
            check(segments.WaitingBytes() <= kLimits.maxBufferedBytes);
            if (result.status == SegmentReassembler::Status::Complete) {
                check(result.frame.size() <= kLimits.maxMessageBytes);
                if (depth < 2) handleBody(result.Body(), segments, depth + 1);
            }
        }
        if (code == CC_DRAWENTITY) check(DecompressBuffer(*payload, kMaxInflated).size() <= kMaxInflated);
        if (const auto nav = ParseNavUrl(*payload)) {
            check(nav->address.find(u'\0') == std::u16string::npos);
            check(nav->postData.size() <= payload->size());
            // A parsed navigation must encode and parse back to the same value.
            check(ParseNavUrl(EncodeNavUrl(*nav)) == nav);
        }
    }

    if (const auto join = ParseJoin(body)) {
        const Frame again = EncodeJoin(*join);
        // The re-encoded join is a whole frame; the parse is given its bytes from offset 4 on and
        // must yield the same join.
        check(ParseJoin(std::span(again).subspan(4)) == join);
    }
    if (const auto list = ParseUserListReply(body)) ParseUserList(*list);
    if (const auto record = ParseFileRecord(body)) {
        const Frame again = EncodeFileRecord(*record);
        check(ParseFileRecord(std::span(again).subspan(4)) == record);
        // The safe-name helpers run on the record's names; their results are not checked.
        IsSafeBaseNameCp936(record->secondName);
        SafeBaseNameCp936(record->name);
    }
    for (const auto& r : ParseLogBlock(body)) {
        // Every record of a parsed log block has a non-zero tick and a body of at least two bytes.
        check(r.tick != 0 && r.body.size() >= 2);
        if (depth < 2) handleBody(r.body, segments, depth + 1);
    }
    // These parsers run only so that any body reaches them; their results are discarded.
    ParsePing(body);
    ParsePingTick(body);
    ParseFileServerInfo(body);
    ParseFileJoin(body);
    ParseBlockData(body, code);
    ParseBlockRequest(body, code);
    ParseUploadBlock(body, code);
    ParseIdPair(body, code);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // One assembler and one reassembler live for the whole input, so frames and segment chains can
    // span reads.
    FrameAssembler assembler(kMaxRemainder);
    SegmentReassembler segments(kLimits);
    for (const auto& read : slatix::fuzz::SplitInput({data, size}, 1)) {
        const auto result =
            assembler.Feed(read.bytes, [&](std::span<const std::uint8_t> body) { handleBody(body, segments, 0); });
        check(assembler.RemainderSize() <= kMaxRemainder);
        // When a frame's length exceeds the limit, the assembler must drop what it held.
        if (result == FrameAssembler::Result::Overflow) check(assembler.RemainderSize() == 0);
    }
    return 0;
}
