/*
 * Relays bytes over the loopback between one board and a server, with a gate on the
 * board-to-server side. The relay thread in run accepts the board, connects to the server, and
 * then loops: what the board sends is cut into whole frames and queued in m_up, what the server
 * sends is forwarded at once and counted per code in m_toBoard. flushUp drains the queue until the
 * gate closes. HoldAfter and Release change the gate from the test's thread under m_mutex.
 */
#include "gated_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "lib/wire/command_codes.h"
#include "lib/wire/frame.h"

namespace slatix::test {

namespace {

// Returns true only once every byte is sent; MSG_NOSIGNAL makes a vanished peer show up as a
// failed send instead of SIGPIPE.
bool writeAll(int fd, std::span<const std::uint8_t> bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += std::size_t(n);
    }
    return true;
}

sockaddr_in loopback(std::uint16_t port)
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    return addr;
}

}  // namespace

GatedProxy::GatedProxy(std::uint16_t serverPort)
{
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Port 0 lets the kernel pick a free port, which getsockname reads back so Port() is valid
    // before the thread starts.
    sockaddr_in addr = loopback(0);
    socklen_t size = sizeof addr;
    if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(m_listen, 1) != 0 || ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &size) != 0) {
        throw std::runtime_error("cannot listen on the loopback");
    }
    m_port = ntohs(addr.sin_port);
    m_thread = std::thread([this, serverPort] { run(serverPort); });
}

GatedProxy::~GatedProxy()
{
    // The thread checks m_stop at every poll, at most 20 ms apart, so the join returns soon even
    // if no board ever connected.
    m_stop = true;
    m_thread.join();
    ::close(m_listen);
}

void GatedProxy::HoldAfter(std::uint8_t code)
{
    const std::lock_guard lock(m_mutex);
    m_holdCode = code;
}

void GatedProxy::Release()
{
    const std::lock_guard lock(m_mutex);
    // This only reopens the gate; the waiting frames go out on the relay thread's next flushUp,
    // within about one 10 ms poll.
    m_closed = false;
}

int GatedProxy::ToBoard(std::uint8_t code) const
{
    const std::lock_guard lock(m_mutex);
    return m_toBoard[code];
}

bool GatedProxy::flushUp(int server)
{
    const std::lock_guard lock(m_mutex);
    // The matching frame is written before the gate closes, so HoldAfter(c) lets c through and
    // holds what follows. Resetting m_holdCode to -1 makes the gate close only once. A failed
    // write leaves the frame queued and ends the relay.
    while (!m_closed && !m_up.empty()) {
        const auto& [code, frame] = m_up.front();
        if (!writeAll(server, frame)) return false;
        if (code == m_holdCode) {
            m_holdCode = -1;
            m_closed = true;
        }
        m_up.pop_front();
    }
    return true;
}

void GatedProxy::run(std::uint16_t serverPort)
{
    int board = -1;
    // Only one board is ever served.
    while (board < 0 && !m_stop) {
        pollfd p{m_listen, POLLIN, 0};
        if (::poll(&p, 1, 20) == 1) board = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
    }
    if (board < 0) return;
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in addr = loopback(serverPort);
    if (server < 0 || ::connect(server, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(board);
        if (server >= 0) ::close(server);
        return;
    }
    // The upward side is reassembled because the gate works on whole bodies; the downward side
    // goes out raw and is parsed only to count codes.
    wire::FrameAssembler up;
    wire::FrameAssembler down;
    std::vector<std::uint8_t> buffer(64 * 1024);
    bool open = true;
    while (open && !m_stop) {
        pollfd p[2] = {{board, POLLIN, 0}, {server, POLLIN, 0}};
        ::poll(p, 2, 10);
        // A hangup or error also leads to recv, which then returns 0 or less and ends the relay.
        if ((p[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            const ssize_t n = ::recv(board, buffer.data(), buffer.size(), 0);
            open = n > 0;
            if (open) {
                const std::lock_guard lock(m_mutex);
                up.Feed(std::span(buffer.data(), std::size_t(n)), [&](std::span<const std::uint8_t> body) {
                    m_up.emplace_back(std::uint8_t(body[0] & wire::kCodeMask), wire::EncodeFrame(body));
                });
            }
        }
        if (open && (p[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            const ssize_t n = ::recv(server, buffer.data(), buffer.size(), 0);
            open = n > 0 && writeAll(board, std::span(buffer.data(), std::size_t(n)));
            if (open) {
                const std::lock_guard lock(m_mutex);
                down.Feed(std::span(buffer.data(), std::size_t(n)),
                          [&](std::span<const std::uint8_t> body) { ++m_toBoard[body[0] & wire::kCodeMask]; });
            }
        }
        // Flushing on every pass, even with nothing read, is what lets Release take effect.
        if (open) open = flushUp(server);
    }
    ::close(board);
    ::close(server);
}

}  // namespace slatix::test
