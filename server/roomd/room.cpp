#include "server/roomd/room.h"

#include <algorithm>
#include <vector>

#include "lib/wire/command_body.h"
#include "lib/wire/command_codes.h"
#include "lib/wire/frame.h"
#include "lib/wire/room_messages.h"

namespace slatix::server {

Room::Room(const asio::any_io_executor& executor, std::string id)
    : m_id(std::move(id)), m_strand(asio::make_strand(executor))
{
}

RoomMember* Room::find(std::uint64_t peerId)
{
    for (auto& m : m_members)
        if (m.peer->PeerId() == peerId) return &m;
    return nullptr;
}

void Room::Join(RoomMember member)
{
    // A second join on the same connection replaces the first.
    Leave(member.peer->PeerId());
    const auto announcement = MakeFrame(wire::EncodeJoin({m_id, member.userId, member.name}));
    for (const auto& m : m_members) m.peer->Deliver(announcement);
    m_members.push_back(std::move(member));
    m_size = m_members.size();
}

void Room::Leave(std::uint64_t peerId)
{
    const auto it = std::find_if(m_members.begin(), m_members.end(),
                                 [&](const RoomMember& m) { return m.peer->PeerId() == peerId; });
    if (it == m_members.end()) return;
    const std::uint32_t userId = it->userId;
    m_members.erase(it);
    m_size = m_members.size();
    const auto notice = MakeFrame(wire::EncodeUserLogout(userId));
    for (const auto& m : m_members) m.peer->Deliver(notice);
}

void Room::Relay(std::uint64_t fromPeerId, const SharedFrame& frame)
{
    for (const auto& m : m_members)
        if (m.peer->PeerId() != fromPeerId) m.peer->Deliver(frame);
}

bool Room::DeliverTo(std::uint32_t userId, const SharedFrame& frame)
{
    for (const auto& m : m_members) {
        if (m.userId == userId) {
            m.peer->Deliver(frame);
            return true;
        }
    }
    return false;
}

void Room::SendUserList(std::uint64_t peerId)
{
    RoomMember* asker = find(peerId);
    if (!asker) return;
    std::vector<wire::Participant> others;
    others.reserve(m_members.size());
    for (const auto& m : m_members)
        if (m.peer->PeerId() != peerId) others.push_back({m.userId, m.name});
    asker->peer->Deliver(MakeFrame(wire::EncodeUserListReply(wire::FormatUserList(others))));
}

void Room::UpdatePing(std::uint64_t peerId, bool ready, bool teacher)
{
    if (RoomMember* m = find(peerId)) {
        m->ready = ready;
        m->teacher = teacher;
    }
}

void Room::AskForSync(std::uint64_t peerId)
{
    RoomMember* asker = find(peerId);
    if (!asker) return;
    const RoomMember* best = nullptr;
    int bestRank = -1;
    for (const auto& m : m_members) {
        if (m.peer->PeerId() == peerId) continue;
        const int rank = (m.ready ? 2 : 0) + (m.teacher ? 1 : 0);
        if (rank > bestRank) {
            best = &m;
            bestRank = rank;
        }
    }
    if (best) {
        best->peer->Deliver(MakeFrame(wire::EncodeSyncAsk(asker->userId)));
        return;
    }
    // What a refusing board would send, delivered as an addressed message.
    std::vector<std::uint8_t> payload(5);
    wire::StoreU32(payload.data(), asker->userId);
    payload[4] = wire::kTerminatorCR;
    asker->peer->Deliver(
        MakeFrame(wire::EncodeCommandFrame(wire::SC_SYNCHRONOUSFAILED | wire::kForwardedMark, payload)));
}

RoomManager::RoomManager(asio::any_io_executor executor, ServerStats& stats)
    : m_executor(std::move(executor)), m_stats(stats)
{
}

std::shared_ptr<Room> RoomManager::Acquire(const std::string& id)
{
    std::lock_guard lock(m_mutex);
    auto& room = m_rooms[id];
    if (!room) {
        room = std::make_shared<Room>(m_executor, id);
        m_stats.rooms = std::int64_t(m_rooms.size());
    }
    room->PendingJoins()++;
    return room;
}

void RoomManager::ReleaseIfEmpty(const std::shared_ptr<Room>& room)
{
    std::lock_guard lock(m_mutex);
    if (room->Size() != 0 || room->PendingJoins() != 0) return;
    const auto it = m_rooms.find(room->Id());
    if (it != m_rooms.end() && it->second == room) {
        m_rooms.erase(it);
        m_stats.rooms = std::int64_t(m_rooms.size());
    }
}

std::size_t RoomManager::Count() const
{
    std::lock_guard lock(m_mutex);
    return m_rooms.size();
}

}  // namespace slatix::server
