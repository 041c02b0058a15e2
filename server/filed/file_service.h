#pragma once
// The file server's protocol: joining, picture and snapshot uploads and
// downloads in acknowledged blocks, and the command log with its replay.

#include <asio.hpp>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "lib/wire/segment.h"
#include "server/core/peer.h"
#include "server/core/stats.h"
#include "server/filed/file_room.h"

namespace slatix::server {

struct FileServiceConfig
{
    std::string dataDir;
    std::uint64_t maxFileBytes = 64ull << 20;  // one picture or snapshot
    std::size_t maxRooms = 100000;
    wire::SegmentLimits segments{.maxMessageBytes = 16 << 20, .maxBufferedBytes = 32 << 20, .maxSegments = 8192};
    std::chrono::milliseconds logSyncInterval{1000};
};

class FileService
{
public:
    FileService(const asio::any_io_executor& executor, FileServiceConfig config, ServerStats& stats);

    // Opens every stored room; returns the problems met.
    std::vector<std::string> Load();
    // Starts the periodic fsync of the command logs.
    void Start();
    // Cancels the timer and makes every log durable (on the rooms' strands).
    void Stop();

    std::unique_ptr<SessionHandler> NewSession(const std::shared_ptr<Peer>& peer);

    FileRoomManager& Rooms() { return m_rooms; }
    const FileServiceConfig& Config() const { return m_config; }
    ServerStats& Stats() { return m_stats; }

private:
    void scheduleSync();

    FileServiceConfig m_config;
    ServerStats& m_stats;
    FileRoomManager m_rooms;
    asio::steady_timer m_syncTimer;
    std::atomic<bool> m_stopped{false};
};

}  // namespace slatix::server
