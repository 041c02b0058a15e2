/*
 * Plays a server to the board in tests: one listener on a free loopback port and one accepted
 * connection. Because the board runs on the test's thread, Accept and Read pump the Qt event loop
 * while they wait. Write throws on failure; Read returns whatever arrived, possibly short.
 */
#include "loopback_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <stdexcept>

namespace slatix::test {

LoopbackPeer::LoopbackPeer()
{
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The zeroed port asks the kernel for a free one; getsockname then fills in which.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof addr;
    if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(m_listen, 4) != 0 || ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &size) != 0) {
        throw std::runtime_error("cannot listen on the loopback");
    }
    m_port = ntohs(addr.sin_port);
}

LoopbackPeer::~LoopbackPeer()
{
    CloseConnection();
    CloseListener();
}

bool LoopbackPeer::Accept(std::chrono::milliseconds wait)
{
    // The board may need its event loop to get as far as connecting.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    pollfd p{m_listen, POLLIN, 0};
    // A poll error also leaves the loop, and the revents check below then returns false.
    while (::poll(&p, 1, 5) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    if ((p.revents & POLLIN) == 0) return false;
    m_conn = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
    return m_conn >= 0;
}

void LoopbackPeer::Write(std::span<const std::uint8_t> bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(m_conn, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) throw std::runtime_error("peer write failed");
        done += std::size_t(n);
    }
}

// With pumpEvents it polls in 5 ms steps and runs events between them; without, it blocks in poll
// for the time left. A deadline, close or error returns a shorter vector, for example an empty one
// when Read(4) meets a closed peer.
std::vector<std::uint8_t> LoopbackPeer::Read(std::size_t n, std::chrono::milliseconds wait, bool pumpEvents)
{
    std::vector<std::uint8_t> out(n);
    std::size_t done = 0;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (done < n) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{m_conn, POLLIN, 0};
        const int ready = ::poll(&p, 1, pumpEvents ? 5 : int(left.count()));
        if (ready == 0 && pumpEvents) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            continue;
        }
        if (ready != 1) break;
        const ssize_t got = ::recv(m_conn, out.data() + done, n - done, 0);
        if (got <= 0) break;
        done += std::size_t(got);
    }
    out.resize(done);
    return out;
}

void LoopbackPeer::CloseConnection()
{
    if (m_conn >= 0) ::close(m_conn);
    // Setting -1 lets the destructor call this again after a test already closed the connection.
    m_conn = -1;
}

void LoopbackPeer::CloseListener()
{
    if (m_listen >= 0) ::close(m_listen);
    m_listen = -1;
}

}  // namespace slatix::test
