#pragma once
// Counters a daemon reports on SIGUSR1 and every --stats-interval.

#include <atomic>
#include <cstdint>
#include <string>

namespace slatix::server {

struct ServerStats
{
    std::atomic<std::int64_t> connections{0};  // open now
    std::atomic<std::uint64_t> accepted{0};    // since start
    std::atomic<std::int64_t> rooms{0};        // rooms with state now
    std::atomic<std::uint64_t> messagesIn{0};
    std::atomic<std::uint64_t> messagesOut{0};
    std::atomic<std::uint64_t> bytesIn{0};
    std::atomic<std::uint64_t> bytesOut{0};
    std::atomic<std::uint64_t> slowDisconnects{0};
    std::atomic<std::uint64_t> protocolErrors{0};
    // Room daemons sharing rooms through Redis: -1 without, 0 while Redis is
    // out of reach, 1 while linked. The other counters are messages published,
    // received from other daemons, not published (link down) and received malformed.
    std::atomic<int> cluster{-1};
    std::atomic<std::uint64_t> clusterOut{0};
    std::atomic<std::uint64_t> clusterIn{0};
    std::atomic<std::uint64_t> clusterDropped{0};
    std::atomic<std::uint64_t> clusterErrors{0};

    // "stats connections=.. rooms=.. ..." on one line.
    std::string Line() const;
};

}  // namespace slatix::server
