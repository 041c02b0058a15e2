#pragma once
// Accepts clients on one port and keeps every live connection, so that a
// daemon can stop them all.

#include <asio.hpp>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "server/core/connection.h"

namespace slatix::server {

class TcpServer
{
public:
    // Binds at once; throws asio::system_error when the address cannot be used.
    TcpServer(asio::io_context& io, const std::string& bindAddress, std::uint16_t port, ConnectionLimits limits,
              std::size_t maxConnections, ServerStats& stats, Connection::HandlerFactory factory);

    std::uint16_t Port() const { return m_port; }
    void Start();
    // Stops accepting and closes every connection. Thread-safe.
    void Stop();
    std::size_t ConnectionCount() const;

private:
    void accept();

    asio::io_context& m_io;
    asio::ip::tcp::acceptor m_acceptor;
    asio::steady_timer m_retryTimer;                        // acceptor's strand
    std::chrono::steady_clock::time_point m_lastAcceptLog;  // acceptor's strand
    static constexpr std::chrono::milliseconds kAcceptRetry{100};
    static constexpr std::chrono::seconds kAcceptLogEvery{1};
    std::uint16_t m_port = 0;
    ConnectionLimits m_limits;
    std::size_t m_maxConnections;
    ServerStats& m_stats;
    Connection::HandlerFactory m_factory;
    std::atomic<std::uint64_t> m_nextId{1};
    std::atomic<bool> m_stopped{false};

    mutable std::mutex m_mutex;
    std::unordered_map<std::uint64_t, std::shared_ptr<Connection>> m_connections;  // guarded by m_mutex
};

}  // namespace slatix::server
