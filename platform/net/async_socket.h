#pragma once
// A non-blocking TCP client socket whose events reach virtual notifications on
// the thread that created it (the UI thread), the way an asynchronous socket
// bound to a window does:
//
//   OnConnect(error)  once per connect attempt, success (0) or failure
//   OnReceive(0)      bytes are waiting to be read
//   OnSend(0)         a write refused with WSAEWOULDBLOCK may be retried now
//   OnClose(error)    the peer closed (0) or the connection broke
//
// Every connect attempt ends in exactly one OnConnect, also when it fails at
// once or the host name cannot be resolved; Connect itself only starts it.
// Host names are resolved by Qt off the UI thread; closing or destroying the
// socket abandons the lookup. A socket closed locally gets no further notifications. Send and Receive may be called
// from any thread; the other members belong to the creating thread.

#include <QObject>
#include <atomic>
#include <cstdint>
#include <string>

class QHostInfo;
class QSocketNotifier;

namespace slatix::net {

using SOCKET = std::intptr_t;
constexpr SOCKET INVALID_SOCKET = -1;
constexpr int SOCKET_ERROR = -1;

class AsyncSocket : public QObject
{
public:
    AsyncSocket();
    ~AsyncSocket() override;
    AsyncSocket(const AsyncSocket&) = delete;
    AsyncSocket& operator=(const AsyncSocket&) = delete;

    // Makes a stream socket handle; false (with LastError) when the system
    // refuses. A socket that has a handle keeps it.
    bool Create();
    SOCKET Handle() const { return m_fd; }
    bool IsOpen() const { return m_fd != INVALID_SOCKET; }
    bool IsConnecting() const { return m_state == State::Connecting || m_state == State::Resolving; }

    // Send and receive buffer sizes; false (with LastError) when refused.
    bool SetSendBufferSize(int bytes);
    bool SetReceiveBufferSize(int bytes);

    // Starts connecting to a dotted address or host name. Returns false with
    // LastError WSAEWOULDBLOCK when the attempt is under way (the normal case:
    // OnConnect follows), WSAEALREADY when one already is, or another code when
    // nothing was started. Creates the handle when there is none.
    bool Connect(const std::string& host, std::uint16_t port);

    // Bytes written (possibly fewer than asked), or SOCKET_ERROR with LastError.
    // A refusal with WSAEWOULDBLOCK arms one OnSend for when writing may succeed.
    int Send(const void* data, int length);
    // Bytes read, 0 when the peer closed, or SOCKET_ERROR with LastError.
    int Receive(void* buffer, int length);

    // Closes the handle; pending notifications are dropped.
    virtual void Close();

    int LastError() const { return m_lastError; }

protected:
    virtual void OnReceive(int /*error*/) {}
    virtual void OnSend(int /*error*/) {}
    virtual void OnConnect(int /*error*/) {}
    virtual void OnClose(int /*error*/) {}

private:
    enum class State { Idle, Resolving, Connecting, Connected };

    bool connectTo(std::uint32_t addressBe, std::uint16_t port);
    void reportConnect(int error);
    void reportConnectLater(int error);
    void onResolved(std::uint64_t attempt, const QHostInfo& info, std::uint16_t port);
    void abortLookup();
    void onReadable();
    void onWritable();
    void armWrite();
    void armWriteNow();

    SOCKET m_fd = INVALID_SOCKET;
    State m_state = State::Idle;
    bool m_inReceive = false;                   // OnReceive is running
    bool m_readPaused = false;                  // read notifications held back until it returns
    bool m_wantWrite = false;                   // a write was refused since the last write notification
    std::uint64_t m_attempt = 0;                // the current connect attempt; stale results are ignored
    QSocketNotifier* m_readNotifier = nullptr;  // Qt children
    QSocketNotifier* m_writeNotifier = nullptr;
    int m_lookupId = -1;  // the running host lookup, -1 when none
    std::atomic<int> m_lastError{0};
};

}  // namespace slatix::net
