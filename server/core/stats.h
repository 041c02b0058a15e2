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

    // "stats connections=.. rooms=.. ..." on one line.
    std::string Line() const;
};

}  // namespace slatix::server
