#pragma once
// The room server's protocol: user ids, joining rooms, participant lists,
// pings, the file server's address, relaying and addressed delivery.

#include <asio.hpp>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/core/peer.h"
#include "server/core/stats.h"
#include "server/roomd/cluster.h"
#include "server/roomd/room.h"

namespace slatix::server {

struct FileServerAddress
{
    std::string host;  // at most 20 characters
    std::uint16_t port = 0;
};

struct RoomServiceConfig
{
    // Each room has one of these, the same on every daemon; none:
    // GET_FILE_SERVER gets no answer.
    std::vector<FileServerAddress> fileServers;
    std::size_t maxRoomIdBytes = 64;
    std::size_t maxNameBytes = 1024;  // longer names are cut
};

class RoomService
{
public:
    // With a cluster, rooms and user ids are shared with the other daemons.
    RoomService(asio::any_io_executor executor, RoomServiceConfig config, ServerStats& stats,
                Cluster* cluster = nullptr);

    // The protocol handler of one new connection.
    std::unique_ptr<SessionHandler> NewSession(const std::shared_ptr<Peer>& peer);

    RoomManager& Rooms() { return m_rooms; }
    const RoomServiceConfig& Config() const { return m_config; }
    ServerStats& Stats() { return m_stats; }
    Cluster* GetCluster() const { return m_cluster; }
    // Without a cluster, always an id; with one, nothing while no block of ids
    // could be had from Redis yet.
    std::optional<std::uint32_t> NextUserId();
    // The file server of a room (rendezvous hashing over the configured
    // servers, so every daemon answers alike and adding a server moves only the
    // rooms it takes over). Null without servers, and for a board that has not
    // joined a room while there is more than one.
    const FileServerAddress* FileServerFor(const std::string& roomId) const;

private:
    RoomServiceConfig m_config;
    ServerStats& m_stats;
    Cluster* const m_cluster;
    RoomManager m_rooms;
    std::atomic<std::uint32_t> m_nextUserId{1};
};

}  // namespace slatix::server
