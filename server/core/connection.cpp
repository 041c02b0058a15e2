/*
 * Handles one client socket. Reads run on the strand: readMore, then onRead, which feeds the frame
 * assembler and hands each body to the handler, then reads again until an error or close. Writes
 * can start on any thread: Deliver sends directly when nothing is queued and queues whatever the
 * socket does not take. startWrite and onWrite then drain the queue on the strand in batches,
 * while the watchdog enforces the soft-limit duration and the write deadline. State shared across
 * threads sits under m_mutex, and close is the one teardown path, running once per connection.
 */
#include "server/core/connection.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "server/core/log.h"

namespace slatix::server {

Connection::Connection(asio::ip::tcp::socket socket, const ConnectionLimits& limits, ServerStats& stats,
                       std::uint64_t id)
    : m_id(id),
      m_limits(limits),
      m_stats(stats),
      m_strand(asio::make_strand(socket.get_executor())),
      m_socket(std::move(socket)),
      m_watchdog(m_strand),
      m_assembler(limits.maxFrame + wire::kFrameHeaderSize),
      m_readBuffer(limits.readChunk)
{
    // The descriptor is cached so that sendNow can call send from a delivering thread without
    // touching the asio socket object.
    m_fd = m_socket.native_handle();
    // Undone by close, or by the destructor when close never ran.
    m_stats.connections++;
    m_stats.accepted++;
}

Connection::~Connection()
{
    if (!m_closed) m_stats.connections--;
}

void Connection::Start(const HandlerFactory& factory, ClosedCallback onClosed)
{
    asio::error_code ignored;
    // Both options are best effort; a failure leaves the socket as it was.
    m_socket.set_option(asio::ip::tcp::no_delay(true), ignored);
    if (m_limits.socketSendBuffer > 0)
        m_socket.set_option(asio::socket_base::send_buffer_size(int(m_limits.socketSendBuffer)), ignored);
    auto self = shared_from_this();
    // Handler creation and the first read run on the strand, and self keeps the connection alive
    // until then.
    asio::dispatch(m_strand, [self, factory, onClosed = std::move(onClosed)]() mutable {
        self->m_onClosed = std::move(onClosed);
        self->m_handler = factory(self);
        self->readMore();
    });
}

void Connection::readMore()
{
    // The captured shared pointer keeps the connection alive while a read is pending.
    m_socket.async_read_some(
        asio::buffer(m_readBuffer),
        asio::bind_executor(
            m_strand, [self = shared_from_this()](const asio::error_code& ec, std::size_t n) { self->onRead(ec, n); }));
}

void Connection::onRead(const asio::error_code& ec, std::size_t n)
{
    // Any error, including end of stream and the cancellation caused by close, ends the
    // connection; a second close returns at once.
    if (ec) {
        close(CloseReason::Normal, nullptr);
        return;
    }
    m_stats.bytesIn += n;
    const auto result = m_assembler.Feed(std::span(m_readBuffer).first(n), [&](std::span<const std::uint8_t> body) {
        // Bodies still in this chunk are dropped once the handler has been closed.
        if (m_handlerClosed) return;
        m_stats.messagesIn++;
        m_handler->OnBody(body);
    });
    if (result == wire::FrameAssembler::Result::Overflow) {
        close(CloseReason::Protocol, "frame longer than allowed");
        return;
    }
    if (result == wire::FrameAssembler::Result::DroppedShortLength) {
        close(CloseReason::Protocol, "frame length below 2");
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        // No new read is issued on a connection that was closed meanwhile.
        if (m_closed) return;
    }
    readMore();
}

std::optional<std::size_t> Connection::sendNow(const std::vector<std::uint8_t>& bytes)
{
    // The socket is closed only after m_closed is set under m_mutex, which the
    // caller holds, so the descriptor cannot be another connection's by now.
    for (;;) {
        // MSG_DONTWAIT keeps the delivering thread from blocking, and MSG_NOSIGNAL suppresses
        // SIGPIPE when the peer has reset.
        const ssize_t n = ::send(m_fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n >= 0) return std::size_t(n);
        if (errno == EINTR) continue;
        // A full send buffer counts as zero bytes taken, so the whole frame is queued.
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS) return 0;
        return std::nullopt;
    }
}

void Connection::Deliver(SharedFrame frame)
{
    if (!frame || frame->empty()) return;
    bool start = false;
    bool overHard = false;
    bool failed = false;
    {
        std::lock_guard lock(m_mutex);
        // Once the hard limit has been crossed, frames are dropped until the posted close runs.
        if (m_closed || m_closing || m_overHard) return;
        std::size_t sent = 0;
        if (!m_writing) {
            // Nothing ahead of this frame: most of the time the socket takes it
            // whole, and the frame costs one system call instead of handler
            // hops, an asynchronous write and a watchdog timer.
            const auto n = sendNow(*frame);
            if (!n) {
                failed = true;
            } else if (*n == frame->size()) {
                m_stats.bytesOut += *n;
                m_stats.messagesOut++;
                return;
            } else {
                sent = *n;
            }
        }
        if (!failed) {
            // The rest waits behind nothing: the asynchronous writer starts at
            // the first byte the socket did not take.
            if (sent > 0) m_stats.bytesOut += sent;
            if (sent > 0) m_frontSent = sent;  // only ever for the one frame queued
            // For example, a 1000-byte frame of which send took 600 adds 400 here, and m_frontSent
            // makes startWrite begin at byte 600.
            m_queuedBytes += frame->size() - sent;
            m_queue.push_back(std::move(frame));
            if (m_queuedBytes > m_limits.queueHardBytes) {
                // Nothing more is queued for a client that is being dropped.
                m_overHard = overHard = true;
            } else {
                if (m_queuedBytes > m_limits.queueSoftBytes && !m_overSoft) m_overSoft = Clock::now();
                start = !m_writing;
                m_writing = true;
            }
        }
    }
    // close and startWrite are strand-only, so they are posted from here, after the lock is
    // released.
    if (failed) {
        asio::post(m_strand, [self = shared_from_this()] { self->close(CloseReason::Normal, nullptr); });
    } else if (overHard) {
        asio::post(m_strand,
                   [self = shared_from_this()] { self->close(CloseReason::Slow, "send queue over the hard limit"); });
    } else if (start) {
        asio::post(m_strand, [self = shared_from_this()] { self->startWrite(); });
    }
}

void Connection::startWrite()
{
    m_inFlight.clear();
    m_buffers.clear();
    m_inFlightBytes = 0;
    std::size_t frontSent = 0;
    {
        std::lock_guard lock(m_mutex);
        if (m_closed) return;
        frontSent = m_frontSent;
        m_frontSent = 0;
        // Whole frames are batched up to maxBytesPerWrite, and the first frame is always taken, so
        // one frame over that size is still written alone.
        while (!m_queue.empty() &&
               (m_inFlight.empty() || m_inFlightBytes + m_queue.front()->size() <= m_limits.maxBytesPerWrite)) {
            m_inFlightBytes += m_queue.front()->size();
            m_inFlight.push_back(std::move(m_queue.front()));
            m_queue.pop_front();
        }
        if (m_inFlight.empty()) {
            m_writing = false;
            return;
        }
    }
    // This keeps m_inFlightBytes equal to what Deliver added to m_queuedBytes, so that onWrite
    // subtracts the same amount: 1000 - 600 = 400 in the example above.
    m_inFlightBytes -= frontSent;
    for (const auto& f : m_inFlight) m_buffers.emplace_back(asio::buffer(*f));
    m_buffers.front() += frontSent;
    // The watchdog measures this write's duration from here.
    m_writeStarted = Clock::now();
    armWatchdog();
    asio::async_write(
        m_socket, m_buffers,
        asio::bind_executor(m_strand, [self = shared_from_this()](const asio::error_code& ec, std::size_t n) {
            self->onWrite(ec, n);
        }));
}

void Connection::onWrite(const asio::error_code& ec, std::size_t n)
{
    if (ec) {
        close(CloseReason::Normal, nullptr);
        return;
    }
    m_stats.bytesOut += n;
    m_stats.messagesOut += m_inFlight.size();
    bool more = false;
    {
        std::lock_guard lock(m_mutex);
        m_queuedBytes -= m_inFlightBytes;
        // Dropping back under the soft limit restarts the softDuration clock from scratch.
        if (m_queuedBytes <= m_limits.queueSoftBytes) m_overSoft.reset();
        more = !m_queue.empty() && !m_closed;
        // Clearing m_writing under the lock lets the next Deliver take the direct-send path again.
        if (!more) m_writing = false;
    }
    m_inFlight.clear();
    m_inFlightBytes = 0;
    if (more) startWrite();
}

void Connection::armWatchdog()
{
    if (m_watchdogArmed) return;
    m_watchdogArmed = true;
    using std::chrono::milliseconds;
    // A quarter of the shorter deadline, clamped to 10–250 ms; with the defaults, 3000/4 = 750 and
    // 10000/4 = 2500, so the period is 250 ms.
    const milliseconds period =
        std::max(milliseconds(10), std::min({milliseconds(250), m_limits.softDuration / 4, m_limits.writeTimeout / 4}));
    m_watchdog.expires_after(period);
    m_watchdog.async_wait([self = shared_from_this()](const asio::error_code& ec) {
        // The flag is cleared even on cancellation, so a later armWatchdog can arm the timer
        // again.
        self->m_watchdogArmed = false;
        if (!ec) self->onWatchdog();
    });
}

void Connection::onWatchdog()
{
    const auto now = Clock::now();
    bool writing = false;
    bool tooLongOverSoft = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_closed) return;
        writing = m_writing;
        tooLongOverSoft = m_overSoft && now - *m_overSoft >= m_limits.softDuration;
    }
    if (tooLongOverSoft) {
        close(CloseReason::Slow, "send queue over the soft limit for too long");
        return;
    }
    if (writing && !m_inFlight.empty() && now - m_writeStarted >= m_limits.writeTimeout) {
        close(CloseReason::Slow, "write deadline passed");
        return;
    }
    // The watchdog stops while idle, and the next startWrite arms it again.
    if (writing) armWatchdog();
}

void Connection::Disconnect()
{
    {
        // Nothing delivered from now on goes out, as when it only ever queued.
        std::lock_guard lock(m_mutex);
        // Deliver drops frames from here on; the socket itself is closed on the strand.
        m_closing = true;
    }
    asio::post(m_strand, [self = shared_from_this()] { self->close(CloseReason::Normal, nullptr); });
}

void Connection::Post(std::function<void()> task)
{
    asio::post(m_strand, [self = shared_from_this(), task = std::move(task)] {
        // Tasks that run after close are skipped.
        if (!self->m_handlerClosed) task();
    });
}

std::size_t Connection::QueuedBytes() const
{
    std::lock_guard lock(m_mutex);
    return m_queuedBytes;
}

void Connection::close(CloseReason reason, const char* why)
{
    std::size_t queued = 0;
    {
        std::lock_guard lock(m_mutex);
        // Only the first caller tears down, so the later close calls from cancelled handlers
        // return here.
        if (m_closed) return;
        m_closed = true;
        queued = m_queuedBytes;
        m_queue.clear();
    }
    m_stats.connections--;
    if (reason == CloseReason::Slow) m_stats.slowDisconnects++;
    if (reason == CloseReason::Protocol) m_stats.protocolErrors++;
    if (why)
        LogLine("connection " + std::to_string(m_id) + " closed: " + why + " (queued " + std::to_string(queued) +
                " bytes)");
    asio::error_code ignored;
    m_watchdog.cancel();
    m_socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    // Closing the socket makes a pending read or write complete with an error.
    m_socket.close(ignored);
    if (!m_handlerClosed) {
        m_handlerClosed = true;
        if (m_handler) m_handler->OnClosed();
        // The handler may hold the room that holds this connection.
        m_handler.reset();
    }
    if (m_onClosed) {
        // The callback is moved out before the call so that it runs at most once.
        auto cb = std::move(m_onClosed);
        m_onClosed = nullptr;
        cb(*this);
    }
}

}  // namespace slatix::server
