#include "platform/net/async_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QMetaObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>
#include <cerrno>
#include <mutex>
#include <thread>

#include "platform/net/socket_errors.h"

namespace slatix::net {

// The hand-over between a resolver thread and its socket: the socket clears
// `owner` when it goes or starts another attempt, so a late answer is dropped.
struct AsyncSocket::Resolution
{
    std::mutex lock;
    AsyncSocket* owner = nullptr;
};

AsyncSocket::AsyncSocket() = default;

AsyncSocket::~AsyncSocket()
{
    if (m_resolution) {
        std::lock_guard guard(m_resolution->lock);
        m_resolution->owner = nullptr;
    }
    if (m_fd != INVALID_SOCKET) ::close(int(m_fd));
}

bool AsyncSocket::Create()
{
    if (m_fd != INVALID_SOCKET) return true;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        m_lastError = WsaErrorFromErrno(errno);
        return false;
    }
    // Small command messages must not wait for the next acknowledgement.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    m_fd = fd;
    m_state = State::Idle;
    m_readNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    m_readNotifier->setEnabled(false);
    connect(m_readNotifier, &QSocketNotifier::activated, this, [this] { onReadable(); });
    m_writeNotifier = new QSocketNotifier(fd, QSocketNotifier::Write, this);
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, [this] { onWritable(); });
    return true;
}

static bool setBuffer(int fd, int option, int bytes, std::atomic<int>& lastError)
{
    if (fd < 0) {
        lastError = WSAENOTSOCK;
        return false;
    }
    if (::setsockopt(fd, SOL_SOCKET, option, &bytes, sizeof bytes) != 0) {
        lastError = WsaErrorFromErrno(errno);
        return false;
    }
    return true;
}

bool AsyncSocket::SetSendBufferSize(int bytes) { return setBuffer(int(m_fd), SO_SNDBUF, bytes, m_lastError); }

bool AsyncSocket::SetReceiveBufferSize(int bytes) { return setBuffer(int(m_fd), SO_RCVBUF, bytes, m_lastError); }

bool AsyncSocket::Connect(const std::string& host, std::uint16_t port)
{
    if (IsConnecting()) {
        m_lastError = WSAEALREADY;
        return false;
    }
    if (m_state == State::Connected) {
        m_lastError = WSAEISCONN;
        return false;
    }
    if (!Create()) return false;
    ++m_attempt;
    in_addr address{};
    if (::inet_pton(AF_INET, host.c_str(), &address) == 1) return connectTo(address.s_addr, port);

    // A name: resolved off this thread, the answer comes back as a queued call.
    if (m_resolution) {
        std::lock_guard guard(m_resolution->lock);
        m_resolution->owner = nullptr;
    }
    m_resolution = std::make_shared<Resolution>();
    m_resolution->owner = this;
    m_state = State::Resolving;
    std::thread([resolution = m_resolution, host, port, attempt = m_attempt] {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        const bool ok = ::getaddrinfo(host.c_str(), nullptr, &hints, &found) == 0 && found;
        std::uint32_t addressBe = 0;
        if (ok) addressBe = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
        if (found) ::freeaddrinfo(found);
        std::lock_guard guard(resolution->lock);
        if (AsyncSocket* owner = resolution->owner) {
            // Queued to the owner's thread; Qt drops the call if the owner dies first.
            QMetaObject::invokeMethod(
                owner, [owner, attempt, ok, addressBe, port] { owner->onResolved(attempt, ok, addressBe, port); },
                Qt::QueuedConnection);
        }
    }).detach();
    m_lastError = WSAEWOULDBLOCK;
    return false;
}

void AsyncSocket::onResolved(std::uint64_t attempt, bool found, std::uint32_t addressBe, std::uint16_t port)
{
    if (attempt != m_attempt || m_state != State::Resolving) return;
    if (!found) {
        m_state = State::Idle;
        reportConnect(WSAHOST_NOT_FOUND);
        return;
    }
    connectTo(addressBe, port);
}

bool AsyncSocket::connectTo(std::uint32_t addressBe, std::uint16_t port)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = addressBe;
    const int rc = ::connect(int(m_fd), reinterpret_cast<const sockaddr*>(&to), sizeof to);
    if (rc == 0 || errno == EINPROGRESS) {
        // Completion, at once or later, shows as writability.
        m_state = State::Connecting;
        m_writeNotifier->setEnabled(true);
    } else {
        m_state = State::Idle;
        reportConnectLater(WsaErrorFromErrno(errno));
    }
    m_lastError = WSAEWOULDBLOCK;
    return false;
}

void AsyncSocket::reportConnectLater(int error)
{
    QMetaObject::invokeMethod(
        this,
        [this, error, attempt = m_attempt] {
            if (attempt == m_attempt && m_fd != INVALID_SOCKET) reportConnect(error);
        },
        Qt::QueuedConnection);
}

void AsyncSocket::reportConnect(int error)
{
    if (error == 0) {
        m_state = State::Connected;
        m_readNotifier->setEnabled(true);
    }
    OnConnect(error);
}

void AsyncSocket::onWritable()
{
    if (m_state == State::Connecting) {
        m_writeNotifier->setEnabled(false);
        int error = 0;
        socklen_t size = sizeof error;
        if (::getsockopt(int(m_fd), SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
        if (error != 0) m_state = State::Idle;
        reportConnect(WsaErrorFromErrno(error));
        return;
    }
    // Switching the notifier off and on again inside its own activation can
    // lose the next one: it stays on when the handler wants writability again.
    m_wantWrite = false;
    if (m_state == State::Connected) OnSend(0);
    if (!m_wantWrite && m_writeNotifier) m_writeNotifier->setEnabled(false);
}

void AsyncSocket::onReadable()
{
    if (m_state != State::Connected) return;
    if (m_inReceive) {
        // A handler runs a nested event loop (a modal prompt): the bytes wait
        // until the outer OnReceive is done, without spinning meanwhile.
        m_readNotifier->setEnabled(false);
        m_readPaused = true;
        return;
    }
    std::uint8_t probe = 0;
    const ssize_t n = ::recv(int(m_fd), &probe, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n > 0) {
        m_inReceive = true;
        OnReceive(0);
        m_inReceive = false;
        if (m_readPaused) {
            m_readPaused = false;
            if (m_readNotifier && m_state == State::Connected) m_readNotifier->setEnabled(true);
        }
        return;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    // The peer is gone: no more read or write notifications for this handle.
    const int error = n == 0 ? 0 : WsaErrorFromErrno(errno);
    m_readNotifier->setEnabled(false);
    m_writeNotifier->setEnabled(false);
    m_state = State::Idle;
    OnClose(error);
}

int AsyncSocket::Send(const void* data, int length)
{
    if (m_fd == INVALID_SOCKET) {
        m_lastError = WSAENOTSOCK;
        return SOCKET_ERROR;
    }
    if (length <= 0) return 0;
    const ssize_t n = ::send(int(m_fd), data, std::size_t(length), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) {
        const int error = errno;
        m_lastError = WsaErrorFromErrno(error);
        if (error == EAGAIN || error == EWOULDBLOCK) armWrite();
        return SOCKET_ERROR;
    }
    if (n < length) armWrite();
    return int(n);
}

void AsyncSocket::armWrite()
{
    if (QThread::currentThread() == thread()) {
        armWriteNow();
    } else {
        QMetaObject::invokeMethod(
            this, [this] { armWriteNow(); }, Qt::QueuedConnection);
    }
}

void AsyncSocket::armWriteNow()
{
    if (m_writeNotifier && m_state == State::Connected) {
        m_wantWrite = true;
        m_writeNotifier->setEnabled(true);
    }
}

int AsyncSocket::Receive(void* buffer, int length)
{
    if (m_fd == INVALID_SOCKET) {
        m_lastError = WSAENOTSOCK;
        return SOCKET_ERROR;
    }
    if (length <= 0) return 0;
    const ssize_t n = ::recv(int(m_fd), buffer, std::size_t(length), MSG_DONTWAIT);
    if (n < 0) {
        m_lastError = WsaErrorFromErrno(errno);
        return SOCKET_ERROR;
    }
    return int(n);
}

void AsyncSocket::Close()
{
    if (m_resolution) {
        std::lock_guard guard(m_resolution->lock);
        m_resolution->owner = nullptr;
        m_resolution.reset();
    }
    ++m_attempt;
    for (QSocketNotifier** notifier : {&m_readNotifier, &m_writeNotifier}) {
        if (*notifier) {
            (*notifier)->setEnabled(false);
            // It may be the one whose signal is running now.
            (*notifier)->deleteLater();
            *notifier = nullptr;
        }
    }
    if (m_fd != INVALID_SOCKET) ::close(int(m_fd));
    m_fd = INVALID_SOCKET;
    m_state = State::Idle;
    m_readPaused = false;
    m_wantWrite = false;
}

}  // namespace slatix::net
