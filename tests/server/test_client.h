#pragma once
// A blocking board stand-in on plain POSIX sockets: sends frames and waits for
// bodies with a timeout. Loopback only.

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "lib/wire/frame.h"

namespace slatix::server::test {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

class TestClient
{
public:
    // receiveBuffer > 0 shrinks the socket's receive buffer (before connecting).
    explicit TestClient(std::uint16_t port, int receiveBuffer = 0);
    ~TestClient();
    TestClient(const TestClient&) = delete;
    TestClient& operator=(const TestClient&) = delete;

    bool Connected() const { return m_fd >= 0; }
    bool Send(std::span<const std::uint8_t> bytes);
    // Best effort, without waiting: for flooding a server. Returns bytes sent.
    std::size_t SendSome(std::span<const std::uint8_t> bytes);
    // The next body, or nothing when none arrives in time or the peer closed.
    std::optional<Bytes> Receive(std::chrono::milliseconds timeout = 3000ms);
    // The next body whose code (without the forwarded mark) is `code`; others
    // are skipped.
    std::optional<Bytes> ReceiveCode(std::uint8_t code, std::chrono::milliseconds timeout = 3000ms);
    // True when the server closed the connection within the time (bodies that
    // arrive first are discarded).
    bool WaitClosed(std::chrono::milliseconds timeout = 3000ms);
    void Close();

private:
    int m_fd = -1;
    bool m_peerClosed = false;
    wire::FrameAssembler m_assembler{std::size_t(64) << 20};
    std::vector<Bytes> m_ready;
    std::size_t m_next = 0;
};

}  // namespace slatix::server::test
