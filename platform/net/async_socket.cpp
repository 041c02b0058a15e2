/*
 * Wraps a non-blocking IPv4 TCP descriptor and two QSocketNotifiers, turning their activations
 * into the virtual OnConnect, OnReceive, OnSend and OnClose calls. m_state moves from Idle through
 * Resolving (for host names only) and Connecting to Connected, and returns to Idle on failure,
 * peer close or Close. m_attempt is bumped by each Connect and by Close; lookup answers and queued
 * reports carry the value they were made with and do nothing once it has changed. errno values are
 * turned into WSA-style codes by WsaErrorFromErrno and kept in the atomic m_lastError, which Send
 * and Receive may set from other threads.
 */
#include "platform/net/async_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QHostAddress>
#include <QHostInfo>
#include <QMetaObject>
#include <QSocketNotifier>
#include <QThread>
#include <algorithm>
#include <cerrno>

#include "platform/net/socket_errors.h"

namespace slatix::net {

AsyncSocket::AsyncSocket() = default;

AsyncSocket::~AsyncSocket()
{
    // The lookup is aborted first so no answer reaches a dying object; the notifiers are Qt
    // children and are deleted with it.
    abortLookup();
    if (m_fd != INVALID_SOCKET) ::close(int(m_fd));
}

void AsyncSocket::abortLookup()
{
    if (m_lookupId >= 0) QHostInfo::abortHostLookup(m_lookupId);
    m_lookupId = -1;
}

bool AsyncSocket::Create()
{
    // A second call on a socket that already has a handle does nothing and succeeds.
    if (m_fd != INVALID_SOCKET) return true;
    // Without SOCK_NONBLOCK, connect would block instead of returning EINPROGRESS.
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
    // Both notifiers start disabled: connectTo enables the write notifier and reportConnect
    // enables the read notifier on success.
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
    // A negative descriptor means Create has not run or Close has.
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
    // A second Connect is refused while one is resolving or connecting, and while connected.
    if (IsConnecting()) {
        m_lastError = WSAEALREADY;
        return false;
    }
    if (m_state == State::Connected) {
        m_lastError = WSAEISCONN;
        return false;
    }
    if (!Create()) return false;
    // Bumped before anything starts, so results of earlier attempts become stale.
    ++m_attempt;
    in_addr address{};
    if (::inet_pton(AF_INET, host.c_str(), &address) == 1) return connectTo(address.s_addr, port);

    // A name: Qt resolves it off this thread and calls back on it. The socket is
    // the context, so an answer that arrives after the socket is gone is dropped.
    m_state = State::Resolving;
    m_lookupId = QHostInfo::lookupHost(
        QString::fromStdString(host), this,
        [this, attempt = m_attempt, port](const QHostInfo& info) { onResolved(attempt, info, port); });
    // The lookup path also returns false with WSAEWOULDBLOCK, as connectTo does.
    m_lastError = WSAEWOULDBLOCK;
    return false;
}

void AsyncSocket::onResolved(std::uint64_t attempt, const QHostInfo& info, std::uint16_t port)
{
    // An answer for an older attempt, or one arriving after the state has left Resolving, is
    // ignored.
    if (attempt != m_attempt || m_state != State::Resolving) return;
    m_lookupId = -1;
    // The handle is an IPv4 socket: the first IPv4 address serves.
    const QList<QHostAddress> addresses = info.addresses();
    const auto v4 = std::find_if(addresses.begin(), addresses.end(),
                                 [](const QHostAddress& a) { return a.protocol() == QAbstractSocket::IPv4Protocol; });
    if (info.error() != QHostInfo::NoError || v4 == addresses.end()) {
        m_state = State::Idle;
        reportConnect(WSAHOST_NOT_FOUND);
        return;
    }
    // toIPv4Address gives host byte order, while s_addr needs network order.
    connectTo(htonl(v4->toIPv4Address()), port);
}

bool AsyncSocket::connectTo(std::uint32_t addressBe, std::uint16_t port)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = addressBe;
    const int rc = ::connect(int(m_fd), reinterpret_cast<const sockaddr*>(&to), sizeof to);
    // errno is read only when rc is non-zero; an immediate success still completes through the
    // write notifier.
    if (rc == 0 || errno == EINPROGRESS) {
        // Completion, at once or later, shows as writability.
        m_state = State::Connecting;
        m_writeNotifier->setEnabled(true);
    } else {
        m_state = State::Idle;
        // The failure is queued so that OnConnect never runs inside Connect; the caller first sees
        // the WSAEWOULDBLOCK return.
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
            // Close bumps m_attempt and clears m_fd, so a report queued before Close is dropped.
            if (attempt == m_attempt && m_fd != INVALID_SOCKET) reportConnect(error);
        },
        Qt::QueuedConnection);
}

void AsyncSocket::reportConnect(int error)
{
    // On failure the caller has already set the state back to Idle; only success turns on read
    // notifications.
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
        // SO_ERROR holds the result of the pending connect, 0 on success; when getsockopt itself
        // fails, its errno is reported instead.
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
    // A re-entrant activation would call OnReceive inside OnReceive.
    if (m_inReceive) {
        // A handler runs a nested event loop (a modal prompt): the bytes wait
        // until the outer OnReceive is done, without spinning meanwhile.
        m_readNotifier->setEnabled(false);
        m_readPaused = true;
        return;
    }
    std::uint8_t probe = 0;
    // Peeking at one byte tells waiting data from end of stream without consuming anything.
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
    // These errors are transient; the notifier fires again later.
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
    // MSG_NOSIGNAL keeps a broken connection from raising SIGPIPE.
    const ssize_t n = ::send(int(m_fd), data, std::size_t(length), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) {
        const int error = errno;
        m_lastError = WsaErrorFromErrno(error);
        // Only a would-block refusal arms OnSend; other errors just return.
        if (error == EAGAIN || error == EWOULDBLOCK) armWrite();
        return SOCKET_ERROR;
    }
    // A partial write also arms OnSend, so the caller can send the rest.
    if (n < length) armWrite();
    return int(n);
}

void AsyncSocket::armWrite()
{
    // Notifiers may be touched only on their own thread; calls from other threads are queued to
    // it.
    if (QThread::currentThread() == thread()) {
        armWriteNow();
    } else {
        QMetaObject::invokeMethod(
            this, [this] { armWriteNow(); }, Qt::QueuedConnection);
    }
}

void AsyncSocket::armWriteNow()
{
    // Arming is skipped after Close (the notifier is null) or before the connection is up.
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
    // As with recv, 0 means the peer closed.
    const ssize_t n = ::recv(int(m_fd), buffer, std::size_t(length), MSG_DONTWAIT);
    if (n < 0) {
        m_lastError = WsaErrorFromErrno(errno);
        return SOCKET_ERROR;
    }
    return int(n);
}

void AsyncSocket::Close()
{
    abortLookup();
    // Bumping the attempt makes pending lookup answers and queued connect reports stale.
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
    // The handle is gone, so a later Connect makes a new one through Create.
    m_state = State::Idle;
    m_readPaused = false;
    m_wantWrite = false;
}

}  // namespace slatix::net
