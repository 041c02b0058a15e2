#pragma once
// Fixed-layout messages of the room connection. Encoders return whole frames
// (length field included); parsers take a body (code first) and fail on a body
// too short for its fields. Narrow texts are CP936 bytes, passed through as is.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace slatix::wire {

using Frame = std::vector<std::uint8_t>;
using Body = std::span<const std::uint8_t>;

// GET_USERID, board -> room server: 14 bytes.
Frame EncodeGetUserId();
bool IsGetUserIdRequest(Body body);
// Reply: 0x7F, user id, 0x0D.
Frame EncodeUserIdReply(std::uint32_t userId);
std::optional<std::uint32_t> ParseUserIdReply(Body body);

// JOIN_STREAM_CONTROLLER: the join request, and the same layout from the room
// server announcing another participant.
struct JoinMessage
{
    std::string roomId;  // CP936 bytes
    std::uint32_t userId = 0;
    std::string userName;  // CP936 bytes
    friend bool operator==(const JoinMessage&, const JoinMessage&) = default;
};
Frame EncodeJoin(const JoinMessage& join);
std::optional<JoinMessage> ParseJoin(Body body);

// CS_GETUSERLIST request: 0x31, user id, 0x09. Reply: 0x31, the list text, one
// final byte.
Frame EncodeGetUserList(std::uint32_t userId);
std::optional<std::uint32_t> ParseGetUserList(Body body);
Frame EncodeUserListReply(std::string_view text);
std::optional<std::string> ParseUserListReply(Body body);

struct Participant
{
    std::uint32_t userId = 0;
    std::string name;  // CP936 bytes
    friend bool operator==(const Participant&, const Participant&) = default;
};
// One participant per line: decimal id, CR, name; lines end with LF. A name with
// an LF or a double quote puts its line in double quotes (quotes inside are
// dropped), so that the list stays parseable.
std::string FormatUserList(const std::vector<Participant>& participants);
// Lines split at LF outside double quotes; quotes are removed; an empty part
// after the final LF does not count. The id is the decimal number at the start
// of the text before the first CR (0 when there is none).
std::vector<Participant> ParseUserList(std::string_view text);

// SC_USERLOGOUT: 0x41, user id, 0x0D.
Frame EncodeUserLogout(std::uint32_t userId);
std::optional<std::uint32_t> ParseUserLogout(Body body);

// GET_FILE_SERVER: 6 bytes. FILE_SERVER_INFO: 0x4C, port, host, one final byte.
constexpr std::size_t kMaxFileServerHost = 20;
Frame EncodeGetFileServer();
struct FileServerInfo
{
    std::uint32_t port = 0;
    std::string host;
    friend bool operator==(const FileServerInfo&, const FileServerInfo&) = default;
};
Frame EncodeFileServerInfo(const FileServerInfo& info);
std::optional<FileServerInfo> ParseFileServerInfo(Body body);

// CC_PING: 16 bytes; the room server returns the body unchanged.
struct Ping
{
    std::uint8_t ready = 0;
    std::uint8_t teacher = 0;
    std::uint32_t tick = 0;
    std::int32_t ttl = -1;
    friend bool operator==(const Ping&, const Ping&) = default;
};
Frame EncodePing(const Ping& ping);
// Needs the full 12-byte body.
std::optional<Ping> ParsePing(Body body);
// What a board reads from a returned ping: the tick at body offset 3, present
// when the body has at least 11 bytes.
std::optional<std::uint32_t> ParsePingTick(Body body);

// CS_SYNCHRONOUS: 0x32, user id, 0x09. SC_SYNCHRONOUS: 0x42, asking id, 0x0D.
Frame EncodeSyncRequest(std::uint32_t userId);
std::optional<std::uint32_t> ParseSyncRequest(Body body);
Frame EncodeSyncAsk(std::uint32_t askingId);
std::optional<std::uint32_t> ParseSyncAsk(Body body);

// BEGIN_RESYNC: 0x7D, int32 0, 0x0D.
Frame EncodeBeginResync();

// A body of its code only, padded with 0x0D to MIN_PACK: REQUEST_RESYNC,
// SYNC_END, SYNC_FAILED, the SOCK_SYNCINFO notice.
Frame EncodeCodeOnly(std::uint8_t code);

}  // namespace slatix::wire
