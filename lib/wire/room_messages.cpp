/*
 * Builds and reads the fixed-layout room messages: FrameBuilder writes the code, the fields and a
 * final CR, LF or tab byte, and Finish turns that into a frame. Parsers first match the code byte,
 * then read fields with a BodyReader, or slice the body directly for texts that run to the byte
 * before the last. The user list text has its own format and parse pair, apart from its frame.
 */
#include "lib/wire/room_messages.h"

#include "lib/wire/command_codes.h"
#include "lib/wire/frame_builder.h"

namespace slatix::wire {

using detail::AsText;
using detail::BodyReader;
using detail::FrameBuilder;

namespace {
// Only the bits in kCodeMask are compared, so a code byte with other bits set still matches.
bool hasCode(Body body, std::uint8_t code) { return !body.empty() && (body[0] & kCodeMask) == code; }

// Bodies of the shape code, uint32, terminator.
std::optional<std::uint32_t> parseCodeAndId(Body body, std::uint8_t code)
{
    if (!hasCode(body, code)) return std::nullopt;
    BodyReader r(body);
    const std::uint32_t id = r.u32();
    // The final byte is not checked; the parse succeeds once the id fits in the body.
    if (!r.ok()) return std::nullopt;
    return id;
}
}  // namespace

Frame EncodeGetUserId() { return FrameBuilder(GET_USERID).u32(0).i32(kGetUserIdMagic).u8(kTerminatorLF).Finish(); }

bool IsGetUserIdRequest(Body body) { return hasCode(body, GET_USERID); }

Frame EncodeUserIdReply(std::uint32_t userId)
{
    return FrameBuilder(GET_USERID).u32(userId).u8(kTerminatorCR).Finish();
}

std::optional<std::uint32_t> ParseUserIdReply(Body body) { return parseCodeAndId(body, GET_USERID); }

Frame EncodeJoin(const JoinMessage& join)
{
    return FrameBuilder(JOIN_STREAM_CONTROLLER, join.roomId.size() + join.userName.size() + 16)
        .u8(0)
        .u8(0)
        .u8(0)
        .u32(std::uint32_t(join.roomId.size()))
        .text(join.roomId)
        .u32(join.userId)
        .text(join.userName)
        .u8(kTerminatorCR)
        .Finish();
}

std::optional<JoinMessage> ParseJoin(Body body)
{
    if (!hasCode(body, JOIN_STREAM_CONTROLLER)) return std::nullopt;
    // Reading starts at offset 4, past the code and the three zero bytes that EncodeJoin writes
    // after it.
    BodyReader r(body, 4);
    const std::uint32_t roomLength = r.u32();
    JoinMessage j;
    // A room length past the end leaves the reader failed. That is tested only once, after the
    // user id, and the partly filled j is then dropped.
    j.roomId = std::string(AsText(r.bytes(roomLength)));
    j.userId = r.u32();
    // The name runs up to the one final byte.
    if (!r.ok() || r.remaining() < 1) return std::nullopt;
    // The name leaves out the final byte. With 6 bytes remaining, the name is 5 bytes.
    j.userName = std::string(AsText(r.bytes(r.remaining() - 1)));
    return j;
}

Frame EncodeGetUserList(std::uint32_t userId)
{
    return FrameBuilder(CS_GETUSERLIST).u32(userId).u8(kTerminatorTab).Finish();
}

std::optional<std::uint32_t> ParseGetUserList(Body body) { return parseCodeAndId(body, CS_GETUSERLIST); }

Frame EncodeUserListReply(std::string_view text)
{
    return FrameBuilder(CS_GETUSERLIST, text.size() + 1).text(text).u8(kTerminatorCR).Finish();
}

std::optional<std::string> ParseUserListReply(Body body)
{
    if (!hasCode(body, CS_GETUSERLIST) || body.size() < 2) return std::nullopt;
    // This drops the code and the one final byte, so a 5-byte body gives a 3-byte text.
    return std::string(AsText(body.subspan(1, body.size() - 2)));
}

std::string FormatUserList(const std::vector<Participant>& participants)
{
    std::string text;
    for (const auto& p : participants) {
        // For id 7 and the name x"y, the line becomes "7\rxy" followed by LF. The quotes wrap the
        // whole line, id included.
        const bool quote = p.name.find_first_of("\n\"") != std::string::npos;
        if (quote) text.push_back('"');
        text += std::to_string(p.userId);
        text.push_back('\r');
        for (char c : p.name)
            if (c != '"') text.push_back(c);
        if (quote) text.push_back('"');
        text.push_back('\n');
    }
    return text;
}

std::vector<Participant> ParseUserList(std::string_view text)
{
    std::vector<std::string> lines;
    std::string line;
    // quoted flips at each double quote. pending records that something, even a lone quote, has
    // arrived since the last LF, so that "" alone still gives an empty line, while a trailing LF
    // adds no empty entry.
    bool quoted = false;
    bool pending = false;
    for (char c : text) {
        if (c == '"') {
            quoted = !quoted;
            pending = true;
        } else if (c == '\n' && !quoted) {
            lines.push_back(std::move(line));
            line.clear();
            pending = false;
        } else {
            line.push_back(c);
            pending = true;
        }
    }
    if (pending) lines.push_back(std::move(line));

    std::vector<Participant> out;
    out.reserve(lines.size());
    for (const auto& l : lines) {
        const std::size_t cr = l.find('\r');
        // With no CR, substr takes the whole line as the id text and the name stays empty.
        const std::string_view idText = std::string_view(l).substr(0, cr);
        Participant p;
        for (char c : idText) {
            // Only leading digits count: "12a\rBob" gives id 12, and "x1\rBob" gives 0.
            if (c < '0' || c > '9') break;
            p.userId = p.userId * 10 + std::uint32_t(c - '0');
        }
        // The name is everything after the first CR, later CRs included.
        if (cr != std::string::npos) p.name = l.substr(cr + 1);
        out.push_back(std::move(p));
    }
    return out;
}

Frame EncodeUserLogout(std::uint32_t userId)
{
    return FrameBuilder(SC_USERLOGOUT).u32(userId).u8(kTerminatorCR).Finish();
}

std::optional<std::uint32_t> ParseUserLogout(Body body) { return parseCodeAndId(body, SC_USERLOGOUT); }

Frame EncodeGetFileServer() { return FrameBuilder(GET_FILE_SERVER).u8(kTerminatorTab).Finish(); }

Frame EncodeFileServerInfo(const FileServerInfo& info)
{
    return FrameBuilder(FILE_SERVER_INFO).u32(info.port).text(info.host).u8(kTerminatorCR).Finish();
}

std::optional<FileServerInfo> ParseFileServerInfo(Body body)
{
    if (!hasCode(body, FILE_SERVER_INFO) || body.size() < 6) return std::nullopt;
    FileServerInfo info;
    BodyReader r(body);
    info.port = r.u32();
    // The host is the bytes between the 4-byte port at offset 1 and the final byte, so a 10-byte
    // body gives a 4-byte host.
    info.host = std::string(AsText(body.subspan(5, body.size() - 6)));
    return info;
}

Frame EncodePing(const Ping& ping)
{
    return FrameBuilder(CC_PING)
        .u8(ping.ready)
        .u8(ping.teacher)
        .u32(ping.tick)
        .i32(ping.ttl)
        .u8(kTerminatorCR)
        .Finish();
}

std::optional<Ping> ParsePing(Body body)
{
    if (!hasCode(body, CC_PING)) return std::nullopt;
    BodyReader r(body);
    Ping p;
    p.ready = r.u8();
    p.teacher = r.u8();
    p.tick = r.u32();
    p.ttl = r.i32();
    // The reader's state is checked once, after all four fields, so a short body fails whole.
    if (!r.ok()) return std::nullopt;
    return p;
}

std::optional<std::uint32_t> ParsePingTick(Body body)
{
    // 11 bytes cover the code, both flags, the tick and the ttl, but not the final byte, although
    // the tick alone ends at offset 7.
    if (!hasCode(body, CC_PING) || body.size() < 11) return std::nullopt;
    return LoadU32(body.data() + 3);
}

Frame EncodeSyncRequest(std::uint32_t userId)
{
    return FrameBuilder(CS_SYNCHRONOUS).u32(userId).u8(kTerminatorTab).Finish();
}

std::optional<std::uint32_t> ParseSyncRequest(Body body) { return parseCodeAndId(body, CS_SYNCHRONOUS); }

Frame EncodeSyncAsk(std::uint32_t askingId)
{
    return FrameBuilder(SC_SYNCHRONOUS).u32(askingId).u8(kTerminatorCR).Finish();
}

std::optional<std::uint32_t> ParseSyncAsk(Body body) { return parseCodeAndId(body, SC_SYNCHRONOUS); }

Frame EncodeBeginResync() { return FrameBuilder(BEGIN_RESYNC).u32(0).u8(kTerminatorCR).Finish(); }

Frame EncodeCodeOnly(std::uint8_t code) { return FrameBuilder(code).u8(kTerminatorCR).Finish(); }

}  // namespace slatix::wire
