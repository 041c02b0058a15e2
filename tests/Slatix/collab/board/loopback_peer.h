#pragma once
// The far end of a board's connection in a test: a listening socket on the
// loopback, one accepted connection, blocking reads and writes.

#include <chrono>
#include <cstdint>
#include <span>
#include <vector>

namespace slatix::test {

class LoopbackPeer
{
public:
    LoopbackPeer();
    ~LoopbackPeer();
    LoopbackPeer(const LoopbackPeer&) = delete;
    LoopbackPeer& operator=(const LoopbackPeer&) = delete;

    std::uint16_t Port() const { return m_port; }
    // Waits for the board to connect; false when nobody came in time.
    bool Accept(std::chrono::milliseconds wait = std::chrono::milliseconds(3000));
    void Write(std::span<const std::uint8_t> bytes);
    // Reads exactly n bytes, or what arrived before the wait ran out. On the UI
    // thread it keeps the event loop running meanwhile, so that the board can
    // answer; another thread passes pumpEvents = false.
    std::vector<std::uint8_t> Read(std::size_t n, std::chrono::milliseconds wait = std::chrono::milliseconds(3000),
                                   bool pumpEvents = true);
    // Closes the accepted connection (the listener stays).
    void CloseConnection();
    // Closes the listener too: the port then refuses connections.
    void CloseListener();

private:
    int m_listen = -1;
    int m_conn = -1;
    std::uint16_t m_port = 0;
};

}  // namespace slatix::test
