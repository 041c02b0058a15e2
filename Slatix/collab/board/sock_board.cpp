/*
 * Carries framed bytes over one asynchronous socket in both directions. Send and SendSegments
 * either write at once or add Pending frames to a deque, and flush drains that deque in order
 * under the recursive send lock. A flush stops at a partial or refused write, and the socket's
 * write notification (OnSend) resumes it. After each finished segment it stops until m_quietUntil
 * and arms the single-shot m_pacer, whose timeout flushes again. OnReceive feeds read bytes to the
 * frame assembler, which hands each body to m_onBody or to the notify window, while OnConnect,
 * Close and OnClose keep the connected flag, the assembler and the queue in step with the
 * connection.
 */
#include "Slatix/collab/board/sock_board.h"

#include <QThread>
#include <cstdlib>

#include "lib/wire/command_codes.h"
#include "platform/core/trace.h"
#include "platform/net/socket_errors.h"

namespace slatix {

namespace {
// At most this many bytes are read per receive notification, into a stack buffer.
constexpr int kReadChunk = 4096;

// The command code is the first byte after the frame header, so frames no longer than the header
// are skipped to keep that index in range.
void traceSend(const char* format, std::span<const std::uint8_t> frame)
{
    if (!TraceEnabled() || frame.size() <= wire::kFrameHeaderSize) return;
    Trace(format, wire::CommandTraceName(frame[wire::kFrameHeaderSize]).c_str());
}
}  // namespace

// The segment counter starts from std::rand() halved, which is never negative. The pacer is
// single-shot and precise, so one timeout ends one quiet time.
CSockBoard::CSockBoard(bool fileSocket, HWND notifyWnd, ISockBoardCore* core, std::size_t maxRemainder)
    : m_bFileSocket(fileSocket),
      m_hNotifyWnd(notifyWnd),
      m_pCore(core),
      m_assembler(maxRemainder),
      m_segments(std::uint32_t(std::rand() / 2))
{
    m_pacer.setSingleShot(true);
    m_pacer.setTimerType(Qt::PreciseTimer);
    // The timeout retakes the send lock and writes only while connected, so a timer that fires
    // after Close leaves the queue for the next connection.
    QObject::connect(&m_pacer, &QTimer::timeout, this, [this] {
        std::lock_guard guard(m_sendLock);
        if (m_bConnected) flush();
    });
}

CSockBoard::~CSockBoard() = default;

// Both buffer sizes are set before every connect attempt, and a refusal is only traced, so the
// connect still starts.
bool CSockBoard::ConnectTo(const std::string& host, std::uint16_t port)
{
    if (!IsOpen() && !Create()) return false;
    if (!SetSendBufferSize(kSocketBufferBytes)) {
        Trace("Set SockOpt SO_SNDBUF failed, error code=%d", LastError());
    }
    if (!SetReceiveBufferSize(kSocketBufferBytes)) {
        Trace("Set SockOpt SO_RCVBUF failed, error code=%d", LastError());
    }
    return Connect(host, port);
}

// The cases are tried in order: direct first, then not connected, then write now, then the queue.
// Every path ends with one flush of whatever is queued. For the room socket, the result is also
// reported to the core after the lock is released.
int CSockBoard::Send(std::span<const std::uint8_t> frame, int /*flags*/, bool direct)
{
    traceSend("send %s", frame);
    int result = 0;
    int lastError = 0;
    {
        std::lock_guard guard(m_sendLock);
        m_bDirect = direct;
        const int size = int(frame.size());
        if (direct) {
            if (!m_queue.empty() && m_queue.front().written > 0) {
                // Bytes of the first queued frame are on the wire: nothing may
                // come between them and the rest of that frame.
                m_queuedBytes += frame.size();
                m_queue.insert(m_queue.begin() + 1, Pending{{frame.begin(), frame.end()}, 0});
            } else {
                // A direct write ignores the connected flag and the quiet time. When the socket
                // takes part of the frame, the tail goes to the front of the queue so it is
                // written next; for example, 100 bytes with 60 taken queues 40. A negative result
                // keeps nothing.
                result = net::AsyncSocket::Send(frame.data(), size);
                lastError = LastError();
                if (result >= 0 && result < size) enqueue(frame.subspan(std::size_t(result)), true);
            }
        } else if (!m_bConnected) {
            result = 0;
        } else if (m_queue.empty() && !quiet(Clock::now())) {
            const int n = net::AsyncSocket::Send(frame.data(), size);
            if (n >= 0) {
                // The queue was empty, so the tail becomes its only entry. For example, a
                // 5000-byte frame with 3000 taken leaves a 2000-byte Pending.
                if (n < size) enqueue(frame.subspan(std::size_t(n)), false);
                result = n;
            } else {
                lastError = LastError();
                if (m_queuedBytes + frame.size() > kMaxQueuedBytes) {
                    Trace("send %s failed: the queue is full", wire::CommandTraceName(frame[4]).c_str());
                    lastError = net::WSAENOBUFS;
                    result = net::SOCKET_ERROR;
                } else {
                    // Not written now: kept, and written in order when the socket
                    // can take it. Only a real failure counts against the clock.
                    enqueue(frame, false);
                    // Would-block means the frame is simply waiting, so the result is 0; any other
                    // error returns -1 even though the frame stays queued.
                    result = lastError == net::WSAEWOULDBLOCK ? 0 : net::SOCKET_ERROR;
                }
            }
        } else if (m_queuedBytes + frame.size() > kMaxQueuedBytes) {
            Trace("send %s failed: the queue is full", wire::CommandTraceName(frame[4]).c_str());
            lastError = net::WSAENOBUFS;
            result = net::SOCKET_ERROR;
        } else {
            enqueue(frame, false);
            result = 0;
        }
        // flush takes m_sendLock again, which works only because the lock is recursive.
        if (!m_queue.empty() && m_bConnected) flush();
    }
    if (!m_bFileSocket && m_pCore) m_pCore->OnSendResult(result, lastError);
    return result;
}

int CSockBoard::SendPacket(const wire::VByteStream& stream, int flags, bool direct)
{
    return Send(stream.Unread(), flags, direct);
}

// The whole message is checked against the limit before any of it is queued. Every frame is marked
// as a segment and all but the first as a continuation; for three frames the flags are (segment),
// (segment, continuation), (segment, continuation).
int CSockBoard::SendSegments(std::vector<std::vector<std::uint8_t>> frames)
{
    if (frames.empty()) return 0;
    int result = 0;
    int lastError = 0;
    {
        std::lock_guard guard(m_sendLock);
        m_bDirect = false;
        // This early return skips the OnSendResult report.
        if (!m_bConnected) return 0;
        std::size_t total = 0;
        for (const auto& frame : frames) total += frame.size();
        if (m_queuedBytes + total > kMaxQueuedBytes) {
            // Torn, the message would never be put together: none of it goes.
            Trace("send %s failed: the queue is full", wire::CommandTraceName(wire::CC_SEGMENTMSG).c_str());
            lastError = net::WSAENOBUFS;
            result = net::SOCKET_ERROR;
        } else {
            for (std::size_t i = 0; i < frames.size(); ++i) {
                traceSend("send %s", frames[i]);
                m_queuedBytes += frames[i].size();
                m_queue.push_back(Pending{std::move(frames[i]), 0, true, i > 0});
            }
            // As a single frame's write: only a real failure counts against the clock.
            lastError = flush();
            if (lastError != 0) result = net::SOCKET_ERROR;
        }
    }
    if (!m_bFileSocket && m_pCore) m_pCore->OnSendResult(result, lastError);
    return result;
}

// m_queuedBytes rises with every byte that enters the deque and falls in flush and Close as frames
// leave. The front position is used for the unwritten tail of a frame already partly on the wire.
void CSockBoard::enqueue(std::span<const std::uint8_t> bytes, bool front)
{
    Pending pending{{bytes.begin(), bytes.end()}, 0};
    m_queuedBytes += pending.bytes.size();
    if (front) {
        m_queue.push_front(std::move(pending));
    } else {
        m_queue.push_back(std::move(pending));
    }
}

// The write starts at front.written, so each call continues where the last partial write stopped.
// Only a write of all remaining bytes is Done, and a write of 0 bytes counts as Partial.
CSockBoard::Write CSockBoard::writeFront()
{
    Pending& front = m_queue.front();
    const int left = int(front.bytes.size() - front.written);
    const int n = net::AsyncSocket::Send(front.bytes.data() + front.written, left);
    if (n == left) return Write::Done;
    if (n >= 0) {
        front.written += std::size_t(n);
        return Write::Partial;
    }
    return LastError() == net::WSAEWOULDBLOCK ? Write::Refused : Write::Failed;
}

// The quiet time is checked before each frame. A finished segment starts the pause, so the next
// pass arms the pacer; for example, a segment finishing at t sets the end to t + 20 ms. A Failed
// frame stays at the front with its written count.
int CSockBoard::flush()
{
    std::lock_guard guard(m_sendLock);
    while (!m_queue.empty()) {
        const Clock::time_point now = Clock::now();
        if (quiet(now)) {
            armPacer(now);
            break;
        }
        const Write result = writeFront();
        if (result == Write::Done) {
            Trace("SocketBoard OnSend [%d]", int(m_queue.front().bytes.size()));
            traceSend("send %s", m_queue.front().bytes);
            if (m_queue.front().segment) m_quietUntil = now + kSegmentPause;
            m_queuedBytes -= m_queue.front().bytes.size();
            m_queue.pop_front();
            continue;
        }
        if (result == Write::Failed) {
            traceSend("send %s failed", m_queue.front().bytes);
            return LastError();
        }
        // Partial or refused: the socket arms a write notification.
        break;
    }
    // An emptied deque gives back its memory.
    if (m_queue.empty()) m_queue.shrink_to_fit();
    return 0;
}

// A pacer already running is left alone. For example, 12.3 ms left rounds up to a 13 ms wait.
void CSockBoard::armPacer(Clock::time_point now)
{
    // Whole milliseconds, rounded up: a timer that fires before the quiet time
    // ends would find it still running and only arm itself again.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(m_quietUntil - now);
    // thread() is the thread the socket object lives on, the one that owns m_pacer.
    if (QThread::currentThread() == thread()) {
        if (!m_pacer.isActive()) m_pacer.start(wait);
        return;
    }
    // Sent from another thread: the timer belongs to the socket's.
    QMetaObject::invokeMethod(
        this,
        [this] {
            std::lock_guard guard(m_sendLock);
            if (m_bConnected) flush();
        },
        Qt::QueuedConnection);
}

std::size_t CSockBoard::QueuedFrames() const
{
    std::lock_guard guard(m_sendLock);
    return m_queue.size();
}

std::size_t CSockBoard::QueuedBytes() const
{
    std::lock_guard guard(m_sendLock);
    return m_queuedBytes;
}

// The connected flag is read before closing, so m_onClosed runs only for a connection that had
// been established, and it runs outside the lock.
void CSockBoard::Close()
{
    const bool wasConnected = m_bConnected;
    {
        std::lock_guard guard(m_sendLock);
        // The start of this frame went out on the connection that is closing;
        // the rest would be garbage on the next one.
        if (!m_queue.empty() && m_queue.front().written > 0) {
            m_queuedBytes -= m_queue.front().bytes.size();
            m_queue.pop_front();
        }
        // Likewise the rest of a long message whose first segments went out:
        // the receivers and the file server's log would wait for it forever.
        while (!m_queue.empty() && m_queue.front().continuation) {
            m_queuedBytes -= m_queue.front().bytes.size();
            m_queue.pop_front();
        }
        // The pause is cleared so a new connection starts writing at once.
        m_pacer.stop();
        m_quietUntil = {};
        net::AsyncSocket::Close();
        m_bConnected = false;
    }
    if (wasConnected && m_onClosed) m_onClosed();
}

// There is one read per notification, and a read of 0 bytes or an error is ignored. before holds
// the remainder the assembler kept, so the short-length trace can report everything it held.
void CSockBoard::OnReceive(int error)
{
    if (error != 0) return;
    std::uint8_t buffer[kReadChunk];
    const int n = Receive(buffer, kReadChunk);
    if (n <= 0) return;
    const std::size_t before = m_assembler.RemainderSize();
    const auto result = m_assembler.Feed(std::span<const std::uint8_t>(buffer, std::size_t(n)),
                                         [this](std::span<const std::uint8_t> body) {
                                             // A handler may have closed the connection:
                                             // what is left belongs to it.
                                             if (!IsOpen()) return;
                                             if (m_onBody) {
                                                 m_onBody(body);
                                                 return;
                                             }
                                             // SendMessage is synchronous, so the body pointer,
                                             // which refers to bytes the assembler holds, stays
                                             // valid for the whole call.
                                             SendMessage(m_hNotifyWnd, kMsgPacket, WPARAM(body.size()),
                                                         LPARAM(reinterpret_cast<std::uintptr_t>(body.data())));
                                         });
    switch (result) {
        case wire::FrameAssembler::Result::Ok:
            // After a successful feed, a remainder of at least a header's worth of bytes is
            // traced.
            if (m_assembler.RemainderSize() >= wire::kFrameHeaderSize) {
                Trace("wrong data- lenth is wrong,!MsgLen = [%d], Recvlen=[%d],remain= %d, SaveRemain", -1, n,
                      int(m_assembler.RemainderSize()));
            }
            break;
        case wire::FrameAssembler::Result::DroppedShortLength:
            Trace("wrong data- lenth is wrong,!<MIN_PACK ,MsgLen = [%d], Recvlen=[%d], remain = %d", -1, n,
                  int(before + std::size_t(n)));
            break;
        case wire::FrameAssembler::Result::Overflow:
            Trace("CSockBoard: a frame longer than %d bytes announced, connection dropped",
                  int(m_assembler.MaxRemainder()));
            // A body handler may already have closed the socket during Feed.
            if (IsOpen()) dropConnection(net::WSAEMSGSIZE);
            break;
    }
}

// Going through OnClose means the core and the window hear of the drop as they would of a network
// close.
void CSockBoard::dropConnection(int error) { OnClose(error); }

void CSockBoard::OnSend(int error)
{
    // Only an error-free write notification clears the failure clock. The queue is then flushed
    // while connected, and flush's error is not used here.
    if (error == 0 && m_pCore) m_pCore->ClearFailureClock();
    std::lock_guard guard(m_sendLock);
    if (m_bConnected && !m_queue.empty()) flush();
}

void CSockBoard::OnConnect(int error)
{
    if (error == 0) {
        m_bConnected = true;
        // The reset keeps bytes left over from an earlier connection from joining the new stream.
        m_assembler.Reset();
    } else {
        Trace("CSockBoard::OnConnect failed, errorcode=%d", error);
    }
    // The outcome is posted whether the connect succeeded or not, with the error in wParam.
    PostMessage(m_hNotifyWnd, m_bFileSocket ? kMsgFileConnected : kMsgRoomConnected, WPARAM(error), LPARAM(Handle()));
}

void CSockBoard::OnClose(int error)
{
    // The handle is read before Close closes it, so the room message can still carry it.
    const SOCKET handle = Handle();
    // A file socket only closes, so it reaches the caller through m_onClosed alone. A room socket
    // also notifies the core and then posts to the window.
    if (m_bFileSocket) {
        Trace("File CSockBoard::OnClose errorcode=%d", error);
        Close();
        return;
    }
    Close();
    if (m_pCore) m_pCore->OnRoomSocketClosed();
    Trace("CSockBoard::OnClose errorcode=%d", error);
    PostMessage(m_hNotifyWnd, kMsgRoomClosed, WPARAM(error), LPARAM(handle));
}

void SendCommand(CSockBoard& socket, std::uint8_t code, std::span<const std::uint8_t> payload, std::uint32_t target)
{
    // Nothing would be written: spare the framing.
    if (!socket.m_bConnected) return;
    // A result of one frame goes through Send, non-direct. More frames go out as paced segments in
    // a single SendSegments call.
    auto frames = wire::BuildCommandFrames(code, payload, target, socket.Segments());
    if (frames.size() == 1) {
        socket.Send(frames.front(), 0, false);
        return;
    }
    if (target != 0) {
        for (std::size_t number = 0; number < frames.size(); ++number) {
            Trace("Send CC_SEGMENT Packet no=%d", int(number));
        }
    }
    socket.SendSegments(std::move(frames));
}

}  // namespace slatix
