#pragma once
// A loopback relay between one board and the room server that can hold back
// what the board sends: from the body after a chosen code on, until released.
// It runs on a thread of its own, so the test may block on a bare connection
// meanwhile and the bytes still flow. It also counts the bodies that reached
// the board, by code.

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

namespace slatix::test {

class GatedProxy
{
public:
    explicit GatedProxy(std::uint16_t serverPort);
    ~GatedProxy();
    GatedProxy(const GatedProxy&) = delete;
    GatedProxy& operator=(const GatedProxy&) = delete;

    // Where the board connects.
    std::uint16_t Port() const { return m_port; }
    // The next body with this code goes on; what the board sends after it waits.
    void HoldAfter(std::uint8_t code);
    // What waited goes on, in order, and so does everything after.
    void Release();
    // Bodies with this code (forwarded mark cleared) passed on to the board.
    int ToBoard(std::uint8_t code) const;

private:
    void run(std::uint16_t serverPort);
    // Forwards what the board sent, as far as the gate lets it.
    bool flushUp(int server);

    int m_listen = -1;
    std::uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    std::deque<std::pair<std::uint8_t, std::vector<std::uint8_t>>> m_up;  // code, whole frame
    int m_holdCode = -1;
    bool m_closed = false;
    std::array<int, 256> m_toBoard{};
    std::thread m_thread;
};

}  // namespace slatix::test
