#pragma once
// A room of the room server: the boards that joined it, owned by one strand.
// Every member function except the constructor, Id(), Size() and the pending
// counter runs on the room's strand; callers post to it.

#include <asio.hpp>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/core/peer.h"
#include "server/core/stats.h"
#include "server/roomd/cluster_message.h"

namespace slatix::server {

class Cluster;

struct RoomMember
{
    std::shared_ptr<Peer> peer;
    std::uint32_t userId = 0;
    std::string name;      // CP936 bytes
    bool ready = false;    // from the member's last ping
    bool teacher = false;  // from the member's last ping
    // peer->PeerId(), set by Room::Join: a relay walks every member, and
    // reading the id here spares it a visit to each connection it skips.
    std::uint64_t peerId = 0;
    // After asking for a board the member asks for the participant list at
    // once, and that answer tells it which relays the board it gets already
    // holds: the ones before it. Until that answer has gone, what the room
    // sends it waits here, so nothing relayed after the ask went out can
    // overtake it.
    bool awaitingList = false;
    std::vector<SharedFrame> held{};
    std::size_t heldBytes = 0;
};

// A participant whose board is connected to another room daemon.
struct RemoteMember
{
    std::uint32_t userId = 0;
    std::string name;  // CP936 bytes
    std::uint64_t node = 0;
    std::uint8_t flags = 0;  // kMemberReady, kMemberTeacher
};

class Room : public std::enable_shared_from_this<Room>
{
public:
    // With a cluster the room also serves, and hears of, the boards of the
    // other daemons; it then answers participant lists only once it has read
    // the room's members from Redis (or knows Redis is out of reach).
    Room(const asio::any_io_executor& executor, std::string id, Cluster* cluster = nullptr);

    const std::string& Id() const { return m_id; }
    asio::strand<asio::any_io_executor>& Strand() { return m_strand; }
    std::size_t Size() const { return m_size; }
    std::atomic<int>& PendingJoins() { return m_pendingJoins; }

    // Adds the member and announces it to the others.
    void Join(RoomMember member);
    // Removes the member of that connection and tells the others it left.
    void Leave(std::uint64_t peerId);
    // Every member but the sender gets the same frame.
    void Relay(std::uint64_t fromPeerId, const SharedFrame& frame);
    // The member with that user id gets the frame; false when there is none.
    bool DeliverTo(std::uint32_t userId, const SharedFrame& frame);
    // The participant list without the asker goes to the asker.
    void SendUserList(std::uint64_t peerId);
    void UpdatePing(std::uint64_t peerId, bool ready, bool teacher);
    // Picks a board to send its whole board to the asker: a ready teacher, else
    // a ready board, else the teacher, else anybody. With nobody else the asker
    // is told that the synchronisation failed.
    void AskForSync(std::uint64_t peerId);

    // From the cluster, on the room's strand.
    void OnCluster(ClusterMessage message);
    void OnSnapshot(std::vector<RemoteMember> members);
    void OnLinkUp();
    void OnLinkDown();
    void OnNodeGone(std::uint64_t node);

private:
    RoomMember* find(std::uint64_t peerId);
    RemoteMember* findRemote(std::uint32_t userId);
    void broadcast(const SharedFrame& frame);
    // To one member, or into what it holds back while its list is due.
    static void deliver(RoomMember& m, const SharedFrame& frame);
    // What the member held back goes out, in order.
    static void release(RoomMember& m);
    // Applies a remote join, leave or state change; with `announce` the local
    // boards are told of joins and leaves.
    void applyMembership(std::vector<RemoteMember>& remote, const ClusterMessage& m, bool announce);
    void finishLoading(std::vector<RemoteMember> remote);
    void publishMember(const RoomMember& m);
    void sendUserList(RoomMember& asker);

    const std::string m_id;
    asio::strand<asio::any_io_executor> m_strand;
    std::vector<RoomMember> m_members;  // strand only; join order
    Cluster* const m_cluster;
    std::vector<RemoteMember> m_remote;         // strand only
    bool m_loading = false;                     // strand only: waiting for the members in Redis
    std::vector<ClusterMessage> m_held;         // strand only: membership news while loading
    std::vector<std::uint64_t> m_listsWaiting;  // strand only: peers that asked while loading
    std::atomic<std::size_t> m_size{0};
    std::atomic<int> m_pendingJoins{0};
};

// Rooms by id. A room lives while it has members or joins on their way.
class RoomManager
{
public:
    RoomManager(asio::any_io_executor executor, ServerStats& stats, Cluster* cluster = nullptr);

    // The room with that id, created when missing; counts one pending join that
    // the caller ends with JoinDone on the room's strand.
    std::shared_ptr<Room> Acquire(const std::string& id);
    void JoinDone(Room& room) { room.PendingJoins()--; }
    // Forgets the room when it is empty and nobody is joining it.
    void ReleaseIfEmpty(const std::shared_ptr<Room>& room);
    std::size_t Count() const;

private:
    asio::any_io_executor m_executor;
    ServerStats& m_stats;
    Cluster* const m_cluster;
    mutable std::mutex m_mutex;
    std::unordered_map<std::string, std::shared_ptr<Room>> m_rooms;  // guarded by m_mutex
};

}  // namespace slatix::server
