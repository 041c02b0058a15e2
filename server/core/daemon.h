#pragma once
// The life of a daemon process: I/O threads, the listening port, signals and
// statistics lines.

#include <asio.hpp>
#include <atomic>
#include <functional>
#include <string>

#include "server/core/options.h"
#include "server/core/stats.h"
#include "server/core/tcp_server.h"

namespace slatix::server {

// Writes one line to standard output and flushes it (the port line, statistics).
void PrintLine(const std::string& line);

// Raises the open-file limit to its hard maximum; a room of hundreds of boards
// needs more descriptors than the usual default.
void RaiseFileLimit();

class Daemon
{
public:
    Daemon(const CommonOptions& options, ServerStats& stats);

    asio::io_context& Io() { return m_io; }

    // Binds (printing "port N" as the first line of standard output), then runs
    // the I/O threads until SIGTERM or SIGINT. SIGUSR1 and the statistics
    // interval print ServerStats::Line(). onStop runs on an I/O thread when a
    // stop signal arrives, after the connections were told to close; the
    // service cancels its own timers there. Returns the process exit code.
    int Run(Connection::HandlerFactory factory, std::function<void()> onStop);

    // Runs on an I/O thread once every connection has closed after a stop
    // signal, for work that must follow the last client (telling other servers
    // they left). It calls `done` when finished; the daemon waits at most a
    // couple of seconds for that.
    using DrainedHook = std::function<void(std::function<void()> done)>;
    void SetDrainedHook(DrainedHook hook) { m_onDrained = std::move(hook); }

private:
    void waitSignal();
    void scheduleStats();
    void stop();
    void waitForDrain();

    const CommonOptions& m_options;
    ServerStats& m_stats;
    asio::io_context m_io;
    asio::signal_set m_signals;
    asio::steady_timer m_statsTimer;
    asio::steady_timer m_drainTimer;
    asio::steady_timer m_pollTimer;
    std::unique_ptr<TcpServer> m_server;
    std::function<void()> m_onStop;
    DrainedHook m_onDrained;
    std::atomic<bool> m_stopping{false};
};

}  // namespace slatix::server
