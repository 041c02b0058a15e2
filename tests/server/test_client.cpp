/*
 * Connects a TCP socket to a server port on the loopback address and acts as a blocking client.
 * Send writes whole buffers, while received bytes go through a wire::FrameAssembler that yields
 * complete bodies. Receive hands out queued bodies one at a time and reads the socket only when
 * the queue is empty; ReceiveCode and WaitClosed are built on it. Once the peer has closed, that
 * state stays set and no more reads are made.
 */
#include "test_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "lib/wire/command_codes.h"

namespace slatix::server::test {

TestClient::TestClient(std::uint16_t port, int receiveBuffer)
{
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0) return;
    if (receiveBuffer > 0) ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    const int one = 1;
    ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A failed connect closes the socket, so Connected reports false.
    if (::connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) Close();
}

TestClient::~TestClient() { Close(); }

void TestClient::Close()
{
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

bool TestClient::Send(std::span<const std::uint8_t> bytes)
{
    std::size_t done = 0;
    while (done < bytes.size() && m_fd >= 0) {
        // MSG_NOSIGNAL makes a write to a closed peer fail with an error instead of raising
        // SIGPIPE.
        const ssize_t n = ::send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += std::size_t(n);
    }
    return done == bytes.size();
}

std::size_t TestClient::SendSome(std::span<const std::uint8_t> bytes)
{
    if (m_fd < 0) return 0;
    const ssize_t n = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    // A full send buffer and an error both count as zero bytes sent.
    return n > 0 ? std::size_t(n) : 0;
}

std::optional<Bytes> TestClient::Receive(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // One recv can complete several bodies, so they are handed out in order before the socket
        // is read again.
        if (m_next < m_ready.size()) return std::move(m_ready[m_next++]);
        m_ready.clear();
        m_next = 0;
        if (m_fd < 0 || m_peerClosed) return std::nullopt;
        // A timeout of zero still looks at the socket once.
        const auto left = std::max(std::chrono::milliseconds(0), std::chrono::duration_cast<std::chrono::milliseconds>(
                                                                     deadline - std::chrono::steady_clock::now()));
        pollfd p{m_fd, POLLIN, 0};
        const int rc = ::poll(&p, 1, int(left.count()));
        if (rc < 0 && errno == EINTR) continue;
        if (rc <= 0) return std::nullopt;
        std::uint8_t buf[65536];
        const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR) continue;
        // recv returns zero when the peer has closed. The flag is sticky, so later calls return
        // nothing once the queue is empty.
        if (n <= 0) {
            m_peerClosed = true;
            return std::nullopt;
        }
        // A chunk holding only part of a frame adds no body, and the loop polls again with the
        // time left.
        m_assembler.Feed(std::span(buf, std::size_t(n)),
                         [&](std::span<const std::uint8_t> body) { m_ready.emplace_back(body.begin(), body.end()); });
    }
}

std::optional<Bytes> TestClient::ReceiveCode(std::uint8_t code, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Unlike Receive, having no time left means the socket is not read at all.
        if (left.count() <= 0) return std::nullopt;
        auto body = Receive(left);
        if (!body) return std::nullopt;
        // The first byte is compared after masking with kCodeMask; bodies with other codes are
        // dropped, not queued again.
        if (((*body)[0] & wire::kCodeMask) == code) return body;
    }
}

bool TestClient::WaitClosed(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!m_peerClosed && std::chrono::steady_clock::now() < deadline) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        Receive(left);
        // Queued bodies are thrown away each round so that Receive goes back to the socket.
        m_ready.clear();
        m_next = 0;
    }
    return m_peerClosed;
}

}  // namespace slatix::server::test
