/*
 * Tests that a connect by host name on AsyncSocket reports its outcome through exactly one
 * OnConnect call, and that closing or destroying the socket while the lookup runs stops any later
 * notification. Listener supplies a loopback port, and RecordingSocket appends each OnConnect
 * error code to a vector owned by the test. Each test spins the Qt event loop until that vector
 * fills, then waits kSettleMs longer so that a duplicate or stray answer would also land before
 * the check.
 */
#include "platform/net/async_socket.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QTest>
#include <memory>
#include <vector>

#include "platform/net/socket_errors.h"

namespace slatix::net {
namespace {

// A loopback listener on a port the system picks; connections complete in the
// kernel's backlog without being accepted.
class Listener
{
public:
    Listener()
    {
        // Nothing is checked step by step here: if socket, bind, listen or getsockname fails,
        // m_port stays 0, and every test asserts against that before using the port.
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        // The port field is left at zero so bind takes any free port; getsockname then writes the
        // chosen port back into the same address.
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&address), size) == 0 && ::listen(m_fd, 8) == 0 &&
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
            m_port = ntohs(address.sin_port);
        }
    }
    ~Listener() { ::close(m_fd); }
    // Copying is deleted so two objects never close the same descriptor.
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;
    std::uint16_t Port() const { return m_port; }

private:
    int m_fd = -1;
    std::uint16_t m_port = 0;
};

// Keeps every OnConnect in a list that outlives the socket.
class RecordingSocket : public AsyncSocket
{
public:
    explicit RecordingSocket(std::vector<int>& connects) : m_connects(connects) {}

protected:
    void OnConnect(int error) override { m_connects.push_back(error); }

private:
    // A reference, so the recorded codes can still be checked after the socket itself has been
    // destroyed.
    std::vector<int>& m_connects;
};

// Long enough for a late answer to a lookup of the loopback names to turn up.
constexpr int kSettleMs = 300;

// Covers a name that needs a lookup, a literal address, and a name in the reserved .invalid domain
// that cannot resolve. Connect must return false with a would-block error, leaving the attempt
// pending, and then deliver exactly one notification carrying the listed code.
TEST(AsyncSocketTest, EveryAttemptByNameEndsInExactlyOneConnectNotification)
{
    Listener listener;
    ASSERT_NE(listener.Port(), 0);
    const struct
    {
        const char* host;
        int error;
    } cases[] = {
        {"localhost", 0},
        {"127.0.0.1", 0},
        {"no-such-host.invalid", WSAHOST_NOT_FOUND},
    };
    for (const auto& c : cases) {
        std::vector<int> connects;
        RecordingSocket socket(connects);
        EXPECT_FALSE(socket.Connect(c.host, listener.Port()));
        EXPECT_EQ(socket.LastError(), WSAEWOULDBLOCK) << c.host;
        EXPECT_TRUE(socket.IsConnecting()) << c.host;
        // qWaitFor runs the event loop, so the answer is delivered on this thread while the test
        // waits, for at most 10 seconds.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !connects.empty(); }, 10000)) << c.host;
        QTest::qWait(kSettleMs);
        EXPECT_EQ(connects, std::vector<int>{c.error}) << c.host;
        EXPECT_FALSE(socket.IsConnecting()) << c.host;
    }
}

TEST(AsyncSocketTest, ClosingOrDestroyingTheSocketAbandonsTheLookup)
{
    Listener listener;
    ASSERT_NE(listener.Port(), 0);
    std::vector<int> connects;
    RecordingSocket socket(connects);
    EXPECT_FALSE(socket.Connect("localhost", listener.Port()));
    // Closing right after Connect abandons the lookup while it is still expected to be
    // outstanding.
    socket.Close();
    QTest::qWait(kSettleMs);
    EXPECT_TRUE(connects.empty()) << "a socket closed locally hears nothing more";

    // The next attempt gets its own answer and no left-over one.
    EXPECT_FALSE(socket.Connect("localhost", listener.Port()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !connects.empty(); }, 10000));
    QTest::qWait(kSettleMs);
    EXPECT_EQ(connects, std::vector<int>{0});

    // goneConnects is declared before gone, so it outlives the socket and can be read after reset.
    std::vector<int> goneConnects;
    auto gone = std::make_unique<RecordingSocket>(goneConnects);
    EXPECT_FALSE(gone->Connect("localhost", listener.Port()));
    gone.reset();
    QTest::qWait(kSettleMs);
    EXPECT_TRUE(goneConnects.empty());
}

}  // namespace
}  // namespace slatix::net
