#pragma once
// Several room daemons serving the same rooms through Redis. Each daemon
// publishes what its boards do on one channel and applies what the others
// publish to its own boards; every room's participants are also kept in a Redis
// hash so that a daemon that takes up a room learns who is already there. Each
// daemon keeps a presence key alive; when one stops refreshing it, the others
// log its boards out. User ids come from one Redis counter in blocks.
//
// All Redis work happens on the cluster's strand; rooms talk to it by posting.

#include <asio.hpp>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "server/core/peer.h"
#include "server/core/stats.h"
#include "server/roomd/cluster_message.h"
#include "server/roomd/redis_connection.h"

namespace slatix::server {

class Room;

struct ClusterConfig
{
    std::string host;
    std::uint16_t port = 0;
    // A daemon that has not refreshed its presence for this long is taken for
    // dead and its boards are logged out everywhere.
    std::chrono::milliseconds presenceExpiry{10000};
    std::size_t maxFrameBody = 64 * 1024;
    // Above this many bytes waiting for Redis the link is dropped and made
    // again, rather than letting the daemon's memory grow without end.
    std::size_t maxPendingOutput = std::size_t(64) << 20;
};

class Cluster
{
public:
    Cluster(const asio::any_io_executor& executor, ClusterConfig config, ServerStats& stats);
    ~Cluster();
    Cluster(const Cluster&) = delete;
    Cluster& operator=(const Cluster&) = delete;

    void Start();
    // Removes this daemon's presence and closes the links once what is queued
    // has gone out; `done` runs when the cluster holds no more work.
    void Shutdown(std::function<void()> done);

    std::uint64_t Node() const { return m_node; }
    bool Up() const { return m_up; }

    // A user id unique across the daemons, when one is at hand. Thread-safe.
    std::optional<std::uint32_t> TakeUserId();
    // Runs `ready` (on any thread) once TakeUserId may succeed.
    void WhenUserIdAvailable(std::function<void()> ready);

    // Rooms come and go on this daemon. Thread-safe.
    void AddRoom(const std::shared_ptr<Room>& room);
    void RemoveRoom(const std::shared_ptr<Room>& room);

    // From rooms' strands; each call is carried out on the cluster's strand in
    // the order of the calls.
    void Publish(const ClusterMessage& message);
    void PublishRelay(const std::string& roomId, const SharedFrame& frame);
    void StoreMember(const std::string& roomId, std::uint32_t userId, const MemberEntry& entry);
    void ForgetMember(const std::string& roomId, std::uint32_t userId);
    // Forgets a member of a daemon found gone, unless that daemon has renewed
    // its presence meanwhile: back from a stall it stores its members again,
    // and a late delete would take them out of the room for every later joiner.
    void ForgetMemberOfGoneNode(const std::string& roomId, std::uint32_t userId, std::uint64_t node);
    // Reads the room's participants from Redis and hands them to the room
    // (OnSnapshot), or tells it the link is down (OnLinkDown).
    void LoadMembers(const std::shared_ptr<Room>& room);

private:
    void connect();
    void linkUp();
    void linkDown(const std::string& why);
    void onBusReply(const redisReply* reply);
    void publishNow(const std::string& payload);
    void refillIds();
    void heartbeat(bool first);
    void sweep();
    void forEachRoom(const std::function<void(const std::shared_ptr<Room>&)>& f);
    std::string nodeKey(std::uint64_t node) const;

    ClusterConfig m_config;
    ServerStats& m_stats;
    asio::strand<asio::any_io_executor> m_strand;
    const std::uint64_t m_node;
    std::unique_ptr<RedisConnection> m_commands;              // strand only
    std::unique_ptr<RedisConnection> m_bus;                   // strand only; subscribed
    std::vector<std::unique_ptr<RedisConnection>> m_retired;  // strand only: links that went down
    asio::steady_timer m_reconnectTimer;
    asio::steady_timer m_heartbeatTimer;
    asio::steady_timer m_sweepTimer;
    std::chrono::milliseconds m_backoff{200};  // strand only
    bool m_commandsUp = false;                 // strand only
    bool m_subscribed = false;                 // strand only
    bool m_downLogged = false;                 // strand only
    bool m_stopping = false;                   // strand only
    bool m_refilling = false;                  // strand only
    std::uint64_t m_idHighWater = 0;           // strand only: highest counter value received
    std::function<void()> m_shutdownDone;      // strand only
    std::atomic<bool> m_up{false};
    std::unordered_map<std::string, std::weak_ptr<Room>> m_rooms;  // strand only
    std::unordered_set<std::uint64_t> m_nodes;                     // strand only: other daemons seen
    std::unordered_map<std::uint64_t, std::uint64_t> m_heard;      // strand only: messages had from each node

    std::mutex m_idMutex;
    std::deque<std::pair<std::uint64_t, std::uint64_t>> m_idBlocks;  // guarded: [next, end) of the counter
    std::vector<std::function<void()>> m_idWaiters;                  // guarded
};

}  // namespace slatix::server
