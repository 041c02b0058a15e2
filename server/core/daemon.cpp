/*
 * Runs a daemon process. Run binds the TCP server, returning 1 if that fails, prints the port,
 * arms the signal and statistics waits, starts accepting and runs the io_context on the configured
 * number of threads. On SIGTERM or SIGINT, stop cancels those waits, stops the server and calls
 * onStop. It then polls until no connections remain or a 5-second deadline passes. After the
 * drain, the optional drained hook gets 2 seconds. Run returns once every I/O thread has left run,
 * printing a final statistics line.
 */
#include "server/core/daemon.h"

#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "server/core/log.h"

namespace slatix::server {

namespace {
// This mutex keeps lines printed from different I/O threads from interleaving.
std::mutex g_stdoutMutex;
// Connections get this long to close before the I/O threads are stopped anyway.
constexpr std::chrono::seconds kDrainTime{5};
// And the drained hook this long to finish.
constexpr std::chrono::seconds kDrainedHookTime{2};
}  // namespace

void PrintLine(const std::string& line)
{
    std::lock_guard lock(g_stdoutMutex);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void RaiseFileLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

Daemon::Daemon(const CommonOptions& options, ServerStats& stats)
    : m_options(options), m_stats(stats), m_signals(m_io), m_statsTimer(m_io), m_drainTimer(m_io), m_pollTimer(m_io)
{
    SetQuiet(options.quiet);
}

int Daemon::Run(Connection::HandlerFactory factory, std::function<void()> onStop)
{
    // With SIGPIPE ignored, writing to a reset socket returns an error instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);
    RaiseFileLimit();
    m_onStop = std::move(onStop);
    try {
        m_server = std::make_unique<TcpServer>(m_io, m_options.bindAddress, m_options.port, m_options.limits,
                                               m_options.maxConnections, m_stats, std::move(factory));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cannot listen on %s:%u: %s\n", m_options.bindAddress.c_str(), unsigned(m_options.port),
                     e.what());
        return 1;
    }
    PrintLine("port " + std::to_string(m_server->Port()));

    m_signals.add(SIGTERM);
    m_signals.add(SIGINT);
    m_signals.add(SIGUSR1);
    waitSignal();
    scheduleStats();
    m_server->Start();

    std::vector<std::thread> threads;
    // The calling thread is one of the threads, so a value of 0 or 1 runs everything on the
    // caller.
    for (unsigned i = 1; i < m_options.threads; ++i) threads.emplace_back([this] { m_io.run(); });
    m_io.run();
    for (auto& t : threads) t.join();
    m_server.reset();
    PrintLine(m_stats.Line());
    return 0;
}

void Daemon::waitSignal()
{
    m_signals.async_wait([this](const asio::error_code& ec, int signal) {
        if (ec) return;
        if (signal == SIGUSR1) {
            PrintLine(m_stats.Line());
            // A signal_set wait completes once, so it is armed again after each SIGUSR1.
            waitSignal();
            return;
        }
        stop();
    });
}

void Daemon::scheduleStats()
{
    if (m_options.statsInterval.count() <= 0) return;
    m_statsTimer.expires_after(m_options.statsInterval);
    m_statsTimer.async_wait([this](const asio::error_code& ec) {
        // m_stopping is atomic because any I/O thread may read it here.
        if (ec || m_stopping) return;
        PrintLine(m_stats.Line());
        scheduleStats();
    });
}

void Daemon::stop()
{
    // A second stop signal changes nothing.
    if (m_stopping) return;
    m_stopping = true;
    LogLine("stopping");
    asio::error_code ignored;
    m_signals.cancel(ignored);
    m_statsTimer.cancel();
    m_server->Stop();
    if (m_onStop) m_onStop();
    m_drainTimer.expires_after(kDrainTime);
    m_drainTimer.async_wait([this](const asio::error_code& ec) {
        // If connections are still open when the deadline passes, the io_context is stopped and
        // run returns on every thread.
        if (!ec) m_io.stop();
    });
    // The drain timer must not keep a quiet daemon up for its whole period.
    waitForDrain();
}

void Daemon::waitForDrain()
{
    if (m_server->ConnectionCount() == 0) {
        if (!m_onDrained) {
            // With the deadline cancelled and nothing else pending, run returns on its own.
            m_drainTimer.cancel();
            return;
        }
        // Re-arming the timer cancels the 5-second wait, and that handler sees an error and does
        // nothing, leaving the 2-second hook deadline in force.
        m_drainTimer.expires_after(kDrainedHookTime);
        m_drainTimer.async_wait([this](const asio::error_code& ec) {
            if (!ec) m_io.stop();
        });
        auto hook = std::move(m_onDrained);
        m_onDrained = nullptr;
        // done may be called from any thread, so the cancel is posted onto the io_context.
        hook([this] { asio::post(m_io, [this] { m_drainTimer.cancel(); }); });
        return;
    }
    m_pollTimer.expires_after(std::chrono::milliseconds(20));
    m_pollTimer.async_wait([this](const asio::error_code& ec) {
        if (!ec) waitForDrain();
    });
}

}  // namespace slatix::server
