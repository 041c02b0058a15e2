#pragma once
// One TCP client of a daemon: reads frames and hands their bodies to the
// session's protocol handler. A frame for an idle connection goes straight to
// the socket from the delivering thread; what the socket does not take at once
// is queued and written with one gathered write at a time.

#include <asio.hpp>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "lib/wire/frame.h"
#include "server/core/peer.h"
#include "server/core/stats.h"

namespace slatix::server {

struct ConnectionLimits
{
    std::size_t maxFrame = 64 * 1024;  // body bytes of one incoming frame
    // A client whose queue stays above the soft limit for softDuration, or ever
    // exceeds the hard limit, or leaves one write unfinished for writeTimeout,
    // is disconnected. It resynchronises when it comes back.
    std::size_t queueSoftBytes = 1 << 20;
    std::chrono::milliseconds softDuration{3000};
    std::size_t queueHardBytes = 8 << 20;
    std::chrono::milliseconds writeTimeout{10000};
    std::size_t socketSendBuffer = 0;  // SO_SNDBUF of client sockets; 0 keeps the system's
    std::size_t readChunk = 64 * 1024;
    std::size_t maxBytesPerWrite = 256 * 1024;
};

class Connection final : public Peer, public std::enable_shared_from_this<Connection>
{
public:
    using HandlerFactory = std::function<std::unique_ptr<SessionHandler>(std::shared_ptr<Peer>)>;
    using ClosedCallback = std::function<void(Connection&)>;

    Connection(asio::ip::tcp::socket socket, const ConnectionLimits& limits, ServerStats& stats, std::uint64_t id);
    ~Connection() override;

    // Creates the handler and starts reading. onClosed runs once on the
    // connection's strand after the handler has seen OnClosed.
    void Start(const HandlerFactory& factory, ClosedCallback onClosed);

    void Deliver(SharedFrame frame) override;
    void Disconnect() override;
    std::uint64_t PeerId() const override { return m_id; }
    void Post(std::function<void()> task) override;

    std::size_t QueuedBytes() const;

private:
    using Clock = std::chrono::steady_clock;
    enum class CloseReason { Normal, Protocol, Slow };

    // Sends what the socket takes at once without waiting, under m_mutex with
    // nothing queued or in flight; the bytes taken, or nothing on an error
    // that ends the connection.
    std::optional<std::size_t> sendNow(const std::vector<std::uint8_t>& bytes);
    void readMore();
    void onRead(const asio::error_code& ec, std::size_t n);
    void startWrite();
    void onWrite(const asio::error_code& ec, std::size_t n);
    void armWatchdog();
    void onWatchdog();
    void close(CloseReason reason, const char* why);

    // First, so that a delivery to an idle connection touches as few cache
    // lines of it as it can.
    mutable std::mutex m_mutex;
    bool m_writing = false;                       // guarded by m_mutex
    bool m_overHard = false;                      // guarded by m_mutex
    bool m_closed = false;                        // guarded by m_mutex
    bool m_closing = false;                       // guarded by m_mutex; Disconnect was called
    int m_fd = -1;                                // m_socket's; closed only after m_closed is set
    std::size_t m_queuedBytes = 0;                // guarded by m_mutex; includes m_inFlight
    std::size_t m_frontSent = 0;                  // guarded by m_mutex; bytes of m_queue.front() already sent
    std::optional<Clock::time_point> m_overSoft;  // guarded by m_mutex
    std::deque<SharedFrame> m_queue;              // guarded by m_mutex

    const std::uint64_t m_id;
    const ConnectionLimits m_limits;
    ServerStats& m_stats;
    asio::strand<asio::any_io_executor> m_strand;
    asio::ip::tcp::socket m_socket;
    asio::steady_timer m_watchdog;
    std::unique_ptr<SessionHandler> m_handler;  // strand only
    ClosedCallback m_onClosed;                  // strand only
    wire::FrameAssembler m_assembler;           // strand only
    std::vector<std::uint8_t> m_readBuffer;     // strand only
    std::vector<SharedFrame> m_inFlight;        // strand only
    std::vector<asio::const_buffer> m_buffers;  // strand only
    std::size_t m_inFlightBytes = 0;            // strand only
    Clock::time_point m_writeStarted;           // strand only
    bool m_watchdogArmed = false;               // strand only
    bool m_handlerClosed = false;               // strand only
};

}  // namespace slatix::server
