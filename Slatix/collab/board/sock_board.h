#pragma once
// One of the board's two connections (room or file server): frames in and out.
//
// Incoming bytes are cut into frames and each body is handed to the notify
// window with a synchronous WM_USER + 2 (N, pointer valid during the call).
// Outgoing frames are written at once when nothing waits, otherwise queued and
// written in order as the socket takes them. The segments of a long message are
// paced: each is followed by 20 ms in which nothing else is written on this
// connection, and the pauses are kept by a timer on the UI thread, never by
// sleeping, so the board stays responsive while they go out; frames sent
// meanwhile wait behind them. Connect and close outcomes are posted to the
// notify window: WM_USER + 1 (room) or + 6 (file) when a connect finished,
// WM_USER + 3 when the network closed the room connection.

#include <QTimer>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <span>
#include <vector>

#include "Slatix/contract/contract.h"
#include "lib/wire/byte_stream.h"
#include "lib/wire/frame.h"
#include "lib/wire/segment.h"
#include "platform/net/async_socket.h"
#include "platform/win/messages.h"

namespace slatix {

using net::SOCKET;

// Both buffer sizes are set before every connect attempt.
constexpr int kSocketBufferBytes = 131072;
// Frames the socket could not write yet, beyond which sends count as failed.
constexpr std::size_t kMaxQueuedBytes = std::size_t(64) << 20;
// The quiet time after each segment of a long message, so that one long
// message does not hold up the room's other traffic on the servers.
constexpr auto kSegmentPause = std::chrono::milliseconds(20);

// What a room connection reports to the engine side that owns the connection
// state: the failure clock and the reaction to a connection the network closed.
class ISockBoardCore
{
public:
    virtual ~ISockBoardCore() = default;
    // After every Send on the room connection: its result and the last error.
    virtual void OnSendResult(int result, int lastError) = 0;
    // A write notification without error, or any received frame.
    virtual void ClearFailureClock() = 0;
    // The network closed the room connection; the socket is already closed.
    virtual void OnRoomSocketClosed() = 0;
};

class CSockBoard : public net::AsyncSocket
{
public:
    CSockBoard(bool fileSocket, HWND notifyWnd, ISockBoardCore* core,
               std::size_t maxRemainder = wire::kDefaultMaxRemainder);
    ~CSockBoard() override;

    bool m_bConnected = false;
    const bool m_bFileSocket;

    // Creates the handle when there is none and sets both buffer sizes (a
    // refusal is traced and ignored), then starts the connect. False with
    // LastError as AsyncSocket::Connect.
    bool ConnectTo(const std::string& host, std::uint16_t port);

    // Bytes written at once, 0 when nothing was written now (not connected, or
    // queued to be written in order), or -1 when the write failed; a failed
    // frame stays queued for the next flush. `direct` writes at once whatever
    // the connected flag and the queue say; what the socket does not take then
    // is queued in front, so the frame is never torn.
    int Send(std::span<const std::uint8_t> frame, int flags, bool direct);
    // The stream's bytes from its read position to its write position.
    int SendPacket(const wire::VByteStream& stream, int flags, bool direct);
    // The segment frames of one long message, in order, each followed by the
    // quiet time; returns at once (the UI thread's event loop writes the rest).
    // 0 when nothing was written (not connected) or the message is on its way;
    // -1 when the queue cannot hold all of it (none of it is kept, WSAENOBUFS)
    // or when the first write failed (kept queued, as Send keeps a frame).
    int SendSegments(std::vector<std::vector<std::uint8_t>> frames);

    // Closes the handle (whatever the connected flag) and clears the flag.
    // The queue survives, less what belongs to a message that already began on
    // this connection: it is written once connected again.
    void Close() override;

    // Bodies and the end of a connection that was established go to these
    // instead of the notify window (the file connection's replies are told
    // apart from the room's this way). Called on the UI thread; empty restores
    // the window.
    void SetReceiver(std::function<void(std::span<const std::uint8_t>)> onBody, std::function<void()> onClosed)
    {
        m_onBody = std::move(onBody);
        m_onClosed = std::move(onClosed);
    }

    wire::SegmentCounter& Segments() { return m_segments; }
    std::size_t QueuedFrames() const;
    std::size_t QueuedBytes() const;
    std::size_t RemainderSize() const { return m_assembler.RemainderSize(); }

protected:
    void OnReceive(int error) override;
    void OnSend(int error) override;
    void OnConnect(int error) override;
    void OnClose(int error) override;

private:
    using Clock = std::chrono::steady_clock;
    struct Pending
    {
        std::vector<std::uint8_t> bytes;
        std::size_t written = 0;    // of a frame the socket took in part
        bool segment = false;       // followed by the quiet time
        bool continuation = false;  // a segment after the first of its message
    };
    enum class Write { Done, Partial, Refused, Failed };

    Write writeFront();
    // Writes what may go now; the error of a write that failed, else 0.
    int flush();
    void enqueue(std::span<const std::uint8_t> bytes, bool front);
    bool quiet(Clock::time_point now) const { return now < m_quietUntil; }
    void armPacer(Clock::time_point now);
    void dropConnection(int error);

    HWND m_hNotifyWnd;
    ISockBoardCore* m_pCore;
    mutable std::recursive_mutex m_sendLock;
    std::deque<Pending> m_queue;
    std::size_t m_queuedBytes = 0;
    Clock::time_point m_quietUntil;  // nothing queued is written before then
    QTimer m_pacer;                  // single shot, ends the quiet time
    bool m_bDirect = false;
    wire::FrameAssembler m_assembler;
    wire::SegmentCounter m_segments;
    std::function<void(std::span<const std::uint8_t>)> m_onBody;
    std::function<void()> m_onClosed;
};

// Sends a command message on a socket: one frame when it fits 4096 bytes,
// otherwise segments 20 ms apart, paced by the socket. target 0 sends to the
// room, another value to that user only.
void SendCommand(CSockBoard& socket, std::uint8_t code, std::span<const std::uint8_t> payload, std::uint32_t target);

}  // namespace slatix
