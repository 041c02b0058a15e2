/*
 * Keeps the local members of one room and, with a Cluster, the members other daemons hold; joins,
 * leaves, ping flags and relays are stored in or published through the Cluster. Frames for a
 * member pass through deliver, which holds them back while the member waits for its participant
 * list after asking for a board. The list, a later relay, ping or ask from that member, or the
 * byte cap releases them. While m_loading is set, remote membership news waits in m_held and list
 * requests wait in m_listsWaiting, until OnSnapshot or OnLinkDown runs finishLoading. RoomManager
 * maps ids to rooms under a mutex and counts pending joins, so a room is not dropped while a join
 * is on its way.
 */
#include "server/roomd/room.h"

#include <algorithm>
#include <vector>

#include "lib/wire/command_body.h"
#include "lib/wire/command_codes.h"
#include "lib/wire/frame.h"
#include "lib/wire/room_messages.h"
#include "server/roomd/cluster.h"

namespace slatix::server {

namespace {

// Packs the two ping booleans into the member flag bits that Redis and the cluster messages carry.
std::uint8_t flagsOf(bool ready, bool teacher)
{
    return std::uint8_t((ready ? kMemberReady : 0) | (teacher ? kMemberTeacher : 0));
}

// The board picked to send its whole board: a ready teacher, else a ready
// board, else the teacher, else anybody.
int syncRank(bool ready, bool teacher) { return (ready ? 2 : 0) + (teacher ? 1 : 0); }

// A member that asked for a board and then never asks for its list (not a
// board of ours) stops being held back beyond this.
constexpr std::size_t kMaxHeldBytes = std::size_t(4) << 20;

}  // namespace

// With a cluster the room starts loading, so list requests wait until OnSnapshot or OnLinkDown
// ends it.
Room::Room(const asio::any_io_executor& executor, std::string id, Cluster* cluster)
    : m_id(std::move(id)), m_strand(asio::make_strand(executor)), m_cluster(cluster), m_loading(cluster != nullptr)
{
}

// Linear scan in join order; the first match wins.
RoomMember* Room::find(std::uint64_t peerId)
{
    for (auto& m : m_members)
        if (m.peerId == peerId) return &m;
    return nullptr;
}

RemoteMember* Room::findRemote(std::uint32_t userId)
{
    for (auto& m : m_remote)
        if (m.userId == userId) return &m;
    return nullptr;
}

// Example: with the cap at 4 << 20 = 4194304 bytes, the frame that pushes the held total past it
// is held too, and then everything goes out in order.
void Room::deliver(RoomMember& m, const SharedFrame& frame)
{
    if (!m.awaitingList) {
        m.peer->Deliver(frame);
        return;
    }
    m.held.push_back(frame);
    m.heldBytes += frame->size();
    if (m.heldBytes > kMaxHeldBytes) release(m);
}

void Room::release(RoomMember& m)
{
    // Cleared first, so anything delivered after this goes straight to the peer.
    m.awaitingList = false;
    for (const auto& frame : m.held) m.peer->Deliver(frame);
    m.held.clear();
    m.heldBytes = 0;
}

void Room::broadcast(const SharedFrame& frame)
{
    for (auto& m : m_members) deliver(m, frame);
}

void Room::publishMember(const RoomMember& m)
{
    const std::uint8_t flags = flagsOf(m.ready, m.teacher);
    // Stores the member under this daemon's node before announcing it, so a daemon that loads the
    // room later finds it in Redis.
    m_cluster->StoreMember(m_id, m.userId, {m_cluster->Node(), flags, m.name});
    ClusterMessage join;
    join.kind = ClusterKind::Join;
    join.roomId = m_id;
    join.userId = m.userId;
    join.flags = flags;
    join.name = m.name;
    m_cluster->Publish(join);
}

void Room::Join(RoomMember member)
{
    member.peerId = member.peer->PeerId();
    // A second join on the same connection replaces the first.
    Leave(member.peerId);
    // Broadcast before the push, so the newcomer does not get its own join.
    broadcast(MakeFrame(wire::EncodeJoin({m_id, member.userId, member.name})));
    if (m_cluster) publishMember(member);
    m_members.push_back(std::move(member));
    // m_size mirrors the vector for RoomManager, which reads it off the strand.
    m_size = m_members.size();
}

void Room::Leave(std::uint64_t peerId)
{
    const auto it =
        std::find_if(m_members.begin(), m_members.end(), [&](const RoomMember& m) { return m.peerId == peerId; });
    if (it == m_members.end()) return;
    const std::uint32_t userId = it->userId;
    // Erased before the broadcast, so the leaver does not get its own logout.
    m_members.erase(it);
    m_size = m_members.size();
    broadcast(MakeFrame(wire::EncodeUserLogout(userId)));
    if (m_cluster) {
        m_cluster->ForgetMember(m_id, userId);
        ClusterMessage leave;
        leave.kind = ClusterKind::Leave;
        leave.roomId = m_id;
        leave.userId = userId;
        m_cluster->Publish(leave);
    }
}

void Room::Relay(std::uint64_t fromPeerId, const SharedFrame& frame)
{
    for (auto& m : m_members) {
        if (m.peerId != fromPeerId) {
            deliver(m, frame);
        } else if (m.awaitingList) {
            // It went on without asking for its list: nothing marks the spot.
            release(m);
        }
    }
    // Other daemons get the relay after the local members.
    if (m_cluster) m_cluster->PublishRelay(m_id, frame);
}

bool Room::DeliverTo(std::uint32_t userId, const SharedFrame& frame)
{
    for (auto& m : m_members) {
        if (m.userId == userId) {
            deliver(m, frame);
            return true;
        }
    }
    // Without a cluster, an unknown user means false.
    if (!m_cluster) return false;
    // Whichever daemon holds the user delivers it.
    ClusterMessage addressed;
    addressed.kind = ClusterKind::Addressed;
    addressed.roomId = m_id;
    addressed.userId = userId;
    addressed.frame = *frame;
    // The addressed message is published even when no remote member is known; the return value
    // only reports whether one is.
    m_cluster->Publish(addressed);
    return findRemote(userId) != nullptr;
}

void Room::sendUserList(RoomMember& asker)
{
    std::vector<wire::Participant> others;
    others.reserve(m_members.size() + m_remote.size());
    for (const auto& m : m_members)
        if (m.peer != asker.peer) others.push_back({m.userId, m.name});
    for (const auto& m : m_remote) others.push_back({m.userId, m.name});
    // Ahead of whatever waited for it: those came after the board it asked for was taken.
    asker.peer->Deliver(MakeFrame(wire::EncodeUserListReply(wire::FormatUserList(others))));
    release(asker);
}

void Room::SendUserList(std::uint64_t peerId)
{
    RoomMember* asker = find(peerId);
    if (!asker) return;
    // Queued by peer id and looked up again in finishLoading, so a peer that leaves meanwhile is
    // skipped.
    if (m_loading) {
        m_listsWaiting.push_back(peerId);
        return;
    }
    sendUserList(*asker);
}

void Room::UpdatePing(std::uint64_t peerId, bool ready, bool teacher)
{
    RoomMember* m = find(peerId);
    if (!m) return;
    // A ping means the member went on without its list, so its held frames go out.
    if (m->awaitingList) release(*m);
    const bool changed = m->ready != ready || m->teacher != teacher;
    m->ready = ready;
    m->teacher = teacher;
    // Only a change of the flags is stored and published.
    if (!changed || !m_cluster) return;
    // Other daemons choose sync sources by these flags too.
    const std::uint8_t flags = flagsOf(ready, teacher);
    m_cluster->StoreMember(m_id, m->userId, {m_cluster->Node(), flags, m->name});
    ClusterMessage state;
    state.kind = ClusterKind::State;
    state.roomId = m_id;
    state.userId = m->userId;
    state.flags = flags;
    m_cluster->Publish(state);
}

void Room::AskForSync(std::uint64_t peerId)
{
    RoomMember* asker = find(peerId);
    if (!asker) return;
    // A repeated ask ends the wait of the earlier one; the wait may start again below.
    if (asker->awaitingList) release(*asker);
    RoomMember* best = nullptr;
    int bestRank = -1;
    for (auto& m : m_members) {
        if (m.peerId == peerId) continue;
        const int rank = syncRank(m.ready, m.teacher);
        // Ranks run from 3 (ready teacher) through 2 (ready) and 1 (teacher) to 0. The strict
        // comparison keeps the earliest joiner on ties.
        if (rank > bestRank) {
            best = &m;
            bestRank = rank;
        }
    }
    const RemoteMember* bestRemote = nullptr;
    // A remote board must rank strictly higher than the best local one, and remote boards count
    // only while the cluster is up.
    if (m_cluster && m_cluster->Up()) {
        for (const auto& m : m_remote) {
            const int rank = syncRank(m.flags & kMemberReady, m.flags & kMemberTeacher);
            if (rank > bestRank) {
                bestRemote = &m;
                bestRank = rank;
            }
        }
    }
    if (bestRemote) {
        ClusterMessage ask;
        ask.kind = ClusterKind::SyncAsk;
        ask.roomId = m_id;
        ask.userId = bestRemote->userId;
        ask.asker = asker->userId;
        m_cluster->Publish(ask);
        // The asker now holds the frames it gets until its list goes out.
        asker->awaitingList = true;
        return;
    }
    if (best) {
        // Sent through deliver, so a board that is itself waiting for its list gets the ask only
        // after its held frames.
        deliver(*best, MakeFrame(wire::EncodeSyncAsk(asker->userId)));
        asker->awaitingList = true;
        return;
    }
    // What a refusing board would send, delivered as an addressed message.
    std::vector<std::uint8_t> payload(5);
    wire::StoreU32(payload.data(), asker->userId);
    payload[4] = wire::kTerminatorCR;
    asker->peer->Deliver(
        MakeFrame(wire::EncodeCommandFrame(wire::SC_SYNCHRONOUSFAILED | wire::kForwardedMark, payload)));
}

void Room::OnCluster(ClusterMessage message)
{
    switch (message.kind) {
        case ClusterKind::Relay:
            // A relay from another daemon has no local sender, so every local member gets it.
            broadcast(MakeFrame(std::move(message.frame)));
            return;
        case ClusterKind::Addressed:
            // Goes to the first local member with that user id; when there is none here, the
            // message is dropped.
            for (auto& m : m_members) {
                if (m.userId == message.userId) {
                    deliver(m, MakeFrame(std::move(message.frame)));
                    return;
                }
            }
            return;
        case ClusterKind::SyncAsk:
            for (auto& m : m_members) {
                if (m.userId == message.userId) {
                    deliver(m, MakeFrame(wire::EncodeSyncAsk(message.asker)));
                    return;
                }
            }
            return;
        case ClusterKind::Join:
        case ClusterKind::Leave:
        case ClusterKind::State:
            if (m_loading) {
                // Parked, to be applied on top of the snapshot in finishLoading.
                m_held.push_back(std::move(message));
            } else {
                applyMembership(m_remote, message, true);
            }
            return;
    }
}

void Room::applyMembership(std::vector<RemoteMember>& remote, const ClusterMessage& m, bool announce)
{
    const auto it =
        std::find_if(remote.begin(), remote.end(), [&](const RemoteMember& r) { return r.userId == m.userId; });
    switch (m.kind) {
        case ClusterKind::Join:
            // A repeated join updates the entry without announcing it again.
            if (it != remote.end()) {
                it->name = m.name;
                it->node = m.origin;
                it->flags = m.flags;
                return;
            }
            remote.push_back({m.userId, m.name, m.origin, m.flags});
            if (announce) broadcast(MakeFrame(wire::EncodeJoin({m_id, m.userId, m.name})));
            return;
        case ClusterKind::Leave:
            // A leave for an unknown user is ignored; a state change only updates flags and is
            // never announced.
            if (it == remote.end()) return;
            remote.erase(it);
            if (announce) broadcast(MakeFrame(wire::EncodeUserLogout(m.userId)));
            return;
        case ClusterKind::State:
            if (it != remote.end()) it->flags = m.flags;
            return;
        default:
            return;
    }
}

void Room::finishLoading(std::vector<RemoteMember> remote)
{
    // Parked news is applied to the snapshot without announcements; the differences are announced
    // below.
    for (const auto& m : m_held) applyMembership(remote, m, false);
    m_held.clear();
    // The local boards hear of whoever came or went meanwhile.
    for (const auto& old : m_remote) {
        const bool stays =
            std::any_of(remote.begin(), remote.end(), [&](const RemoteMember& r) { return r.userId == old.userId; });
        if (!stays) broadcast(MakeFrame(wire::EncodeUserLogout(old.userId)));
    }
    for (const auto& now : remote) {
        const bool known = std::any_of(m_remote.begin(), m_remote.end(),
                                       [&](const RemoteMember& r) { return r.userId == now.userId; });
        if (!known) broadcast(MakeFrame(wire::EncodeJoin({m_id, now.userId, now.name})));
    }
    m_remote = std::move(remote);
    m_loading = false;
    // Moved out before the loop; the clear leaves the member in a known empty state.
    const auto waiting = std::move(m_listsWaiting);
    m_listsWaiting.clear();
    for (const std::uint64_t peerId : waiting)
        if (RoomMember* m = find(peerId)) sendUserList(*m);
}

void Room::OnSnapshot(std::vector<RemoteMember> members)
{
    std::vector<RemoteMember> remote;
    remote.reserve(members.size());
    for (auto& m : members) {
        // Entries of other daemons are kept; this daemon's own entries never go into the remote
        // list.
        if (m.node != m_cluster->Node()) {
            remote.push_back(std::move(m));
            continue;
        }
        // An entry of this daemon for a board it no longer holds (it left
        // while Redis was out of reach) must not linger for the others.
        const bool held =
            std::any_of(m_members.begin(), m_members.end(), [&](const RoomMember& r) { return r.userId == m.userId; });
        if (!held) {
            m_cluster->ForgetMember(m_id, m.userId);
            ClusterMessage leave;
            leave.kind = ClusterKind::Leave;
            leave.roomId = m_id;
            leave.userId = m.userId;
            m_cluster->Publish(leave);
        }
    }
    finishLoading(std::move(remote));
}

void Room::OnLinkUp()
{
    // The others may have logged this daemon's boards out while it was cut
    // off; telling them again is harmless when they had not.
    for (const auto& m : m_members) publishMember(m);
    m_loading = true;
    // Requires the room to be owned by a shared_ptr, as RoomManager does.
    m_cluster->LoadMembers(shared_from_this());
}

void Room::OnLinkDown()
{
    // When Redis is out of reach, loading ends with the remote list already known, so parked news
    // is applied and waiting lists are answered.
    if (m_loading) finishLoading(m_remote);
}

void Room::OnNodeGone(std::uint64_t node)
{
    for (auto it = m_remote.begin(); it != m_remote.end();) {
        if (it->node != node) {
            ++it;
            continue;
        }
        const std::uint32_t userId = it->userId;
        // erase returns the next element, so the loop goes on from there.
        it = m_remote.erase(it);
        broadcast(MakeFrame(wire::EncodeUserLogout(userId)));
        // The member is also removed from Redis on that node's behalf.
        m_cluster->ForgetMemberOfGoneNode(m_id, userId, node);
    }
}

RoomManager::RoomManager(asio::any_io_executor executor, ServerStats& stats, Cluster* cluster)
    : m_executor(std::move(executor)), m_stats(stats), m_cluster(cluster)
{
}

std::shared_ptr<Room> RoomManager::Acquire(const std::string& id)
{
    std::lock_guard lock(m_mutex);
    // operator[] inserts an empty pointer for a new id, which is filled here.
    auto& room = m_rooms[id];
    if (!room) {
        room = std::make_shared<Room>(m_executor, id, m_cluster);
        m_stats.rooms = std::int64_t(m_rooms.size());
        if (m_cluster) m_cluster->AddRoom(room);
    }
    // Counted under the mutex, so ReleaseIfEmpty cannot drop the room between Acquire and the
    // join.
    room->PendingJoins()++;
    return room;
}

void RoomManager::ReleaseIfEmpty(const std::shared_ptr<Room>& room)
{
    std::lock_guard lock(m_mutex);
    // A room with members or joins in flight stays.
    if (room->Size() != 0 || room->PendingJoins() != 0) return;
    const auto it = m_rooms.find(room->Id());
    // Another room object may have taken this id since, and that one is left alone.
    if (it != m_rooms.end() && it->second == room) {
        m_rooms.erase(it);
        m_stats.rooms = std::int64_t(m_rooms.size());
        if (m_cluster) m_cluster->RemoveRoom(room);
    }
}

std::size_t RoomManager::Count() const
{
    std::lock_guard lock(m_mutex);
    return m_rooms.size();
}

}  // namespace slatix::server
