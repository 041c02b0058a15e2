#pragma once
// What room daemons tell each other through Redis. A message is published on
// one channel that every daemon subscribes to; it names its room and the daemon
// that sent it. Layout (little-endian): kind (u8), origin node (u64), room id
// length (u8), room id, then by kind:
//   Relay      the frame as the sender's daemon relayed it
//   Join       user id (u32), flags (u8), name
//   Leave      user id (u32)
//   Addressed  target user id (u32), the frame to deliver (forwarded mark set)
//   State      user id (u32), flags (u8)
//   SyncAsk    target user id (u32), asking user id (u32)
// A participant's entry in the room's Redis hash (field: decimal user id) is
// node (u64), flags (u8), name.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace slatix::server {

enum class ClusterKind : std::uint8_t { Relay = 1, Join = 2, Leave = 3, Addressed = 4, State = 5, SyncAsk = 6 };

// Participant flags carried in Join, State and hash entries.
constexpr std::uint8_t kMemberReady = 0x01;
constexpr std::uint8_t kMemberTeacher = 0x02;

struct ClusterMessage
{
    ClusterKind kind = ClusterKind::Relay;
    std::uint64_t origin = 0;
    std::string roomId;
    std::uint32_t userId = 0;         // Join, Leave, State: the participant; Addressed, SyncAsk: the target
    std::uint32_t asker = 0;          // SyncAsk
    std::uint8_t flags = 0;           // Join, State
    std::string name;                 // Join
    std::vector<std::uint8_t> frame;  // Relay, Addressed: one whole frame
};

std::string EncodeClusterMessage(const ClusterMessage& m);
// Nothing when the bytes are not a well-formed message: short fields, an
// unknown kind, or a frame that is not exactly one complete frame of at most
// maxFrameBody body bytes.
std::optional<ClusterMessage> ParseClusterMessage(std::span<const std::uint8_t> bytes, std::size_t maxFrameBody);

struct MemberEntry
{
    std::uint64_t node = 0;
    std::uint8_t flags = 0;
    std::string name;
};
std::string EncodeMemberEntry(const MemberEntry& e);
std::optional<MemberEntry> ParseMemberEntry(std::string_view bytes);

}  // namespace slatix::server
