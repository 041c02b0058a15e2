/*
 * Runs an accept loop on its own strand and wraps each accepted socket in a Connection registered
 * in an id-keyed map. Stop uses that map to close the listener and every registered connection.
 * Each connection removes itself through the close callback passed to Start, so the map keeps a
 * connection until that callback runs.
 */
#include "server/core/tcp_server.h"

#include <vector>

#include "server/core/log.h"

namespace slatix::server {

TcpServer::TcpServer(asio::io_context& io, const std::string& bindAddress, std::uint16_t port, ConnectionLimits limits,
                     std::size_t maxConnections, ServerStats& stats, Connection::HandlerFactory factory)
    : m_io(io),
      m_acceptor(asio::make_strand(io)),
      m_retryTimer(m_acceptor.get_executor()),
      m_limits(limits),
      m_maxConnections(maxConnections),
      m_stats(stats),
      m_factory(std::move(factory))
{
    const asio::ip::tcp::endpoint endpoint(asio::ip::make_address(bindAddress), port);
    m_acceptor.open(endpoint.protocol());
    // reuse_address lets a restarted daemon bind a port whose old sockets are still in TIME_WAIT.
    m_acceptor.set_option(asio::ip::tcp::acceptor::reuse_address(true));
    m_acceptor.bind(endpoint);
    m_acceptor.listen(asio::socket_base::max_listen_connections);
    // The port is read back after bind so that port 0 reports the port the system picked.
    m_port = m_acceptor.local_endpoint().port();
}

void TcpServer::Start() { accept(); }

void TcpServer::accept()
{
    // Accepting onto the io_context itself gives every connection a strand of
    // its own instead of the acceptor's.
    m_acceptor.async_accept(m_io, [this](const asio::error_code& ec, asio::ip::tcp::socket socket) {
        // Stop sets the flag before the acceptor is closed. A completion arriving in between
        // therefore neither registers its socket nor re-arms the loop.
        if (m_stopped) return;
        if (ec) {
            if (ec == asio::error::operation_aborted) return;
            // Running out of descriptors must not end the accept loop for good,
            // nor spin it: the waiting client stays in the backlog and would
            // fail the next accept at once, burning a core and flooding the
            // log while the boards already in starve.
            const auto now = std::chrono::steady_clock::now();
            if (now - m_lastAcceptLog >= kAcceptLogEvery) {
                m_lastAcceptLog = now;
                LogLine("accept failed: " + ec.message() + " (retrying every " + std::to_string(kAcceptRetry.count()) +
                        " ms)");
            }
            m_retryTimer.expires_after(kAcceptRetry);
            m_retryTimer.async_wait([this](const asio::error_code& timerError) {
                if (!timerError && !m_stopped) accept();
            });
            return;
        }
        std::shared_ptr<Connection> connection;
        {
            std::lock_guard lock(m_mutex);
            // The mutex is shared with the removal callback, which runs on connection strands. A
            // refused socket is closed at once and the loop goes on.
            if (m_connections.size() >= m_maxConnections) {
                LogLine("connection refused: limit of " + std::to_string(m_maxConnections) + " reached");
                asio::error_code ignored;
                socket.close(ignored);
            } else {
                const std::uint64_t id = m_nextId++;
                connection = std::make_shared<Connection>(std::move(socket), m_limits, m_stats, id);
                m_connections.emplace(id, connection);
            }
        }
        if (connection) {
            // Start runs outside the lock, because the removal callback locks m_mutex itself.
            connection->Start(m_factory, [this](Connection& c) {
                std::lock_guard lock(m_mutex);
                m_connections.erase(c.PeerId());
            });
        }
        accept();
    });
}

void TcpServer::Stop()
{
    m_stopped = true;
    // The timer and acceptor are only touched on the acceptor's strand, so closing them is posted
    // there instead of done on the caller's thread.
    asio::post(m_acceptor.get_executor(), [this] {
        asio::error_code ignored;
        m_retryTimer.cancel();
        m_acceptor.close(ignored);
    });
    // Connections are copied out under the lock and disconnected after it is released, since a
    // removal callback locks the same mutex.
    std::vector<std::shared_ptr<Connection>> all;
    {
        std::lock_guard lock(m_mutex);
        for (auto& [id, c] : m_connections) all.push_back(c);
    }
    for (auto& c : all) c->Disconnect();
}

std::size_t TcpServer::ConnectionCount() const
{
    std::lock_guard lock(m_mutex);
    return m_connections.size();
}

}  // namespace slatix::server
