#pragma once
// The room server's protocol: user ids, joining rooms, participant lists,
// pings, the file server's address, relaying and addressed delivery.

#include <asio.hpp>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "server/core/peer.h"
#include "server/core/stats.h"
#include "server/roomd/room.h"

namespace slatix::server {

struct RoomServiceConfig
{
    std::string fileServerHost;  // at most 20 characters; empty: GET_FILE_SERVER gets no answer
    std::uint16_t fileServerPort = 0;
    std::size_t maxRoomIdBytes = 64;
    std::size_t maxNameBytes = 1024;  // longer names are cut
};

class RoomService
{
public:
    RoomService(asio::any_io_executor executor, RoomServiceConfig config, ServerStats& stats);

    // The protocol handler of one new connection.
    std::unique_ptr<SessionHandler> NewSession(const std::shared_ptr<Peer>& peer);

    RoomManager& Rooms() { return m_rooms; }
    const RoomServiceConfig& Config() const { return m_config; }
    ServerStats& Stats() { return m_stats; }
    std::uint32_t NextUserId();

private:
    RoomServiceConfig m_config;
    ServerStats& m_stats;
    RoomManager m_rooms;
    std::atomic<std::uint32_t> m_nextUserId{1};
};

}  // namespace slatix::server
