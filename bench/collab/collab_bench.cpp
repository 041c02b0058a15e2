// The board's receive path: cutting frames out of 4096-byte reads, the receive
// entry's dispatch of one body, and a 100 KB message put together from its
// segments. The send path: how long the UI thread stays away from its event
// loop while a 100 KB entity goes out as paced segments.

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <random>
#include <thread>

#include "Slatix/collab/board/board_session.h"
#include "Slatix/engine/core/electronic_pen_core.h"
#include "lib/compress/compression.h"
#include "lib/wire/byte_stream.h"
#include "lib/wire/command_body.h"
#include "lib/wire/command_codes.h"
#include "lib/wire/frame.h"
#include "lib/wire/segment.h"

namespace slatix {
namespace {

class CountingEvents : public IRoomEvents
{
public:
    void OnSocketConnect(int, net::SOCKET) override {}
    void OnSocketDisConnect() override {}
    void OnUserLogin(std::uint32_t, const std::u16string&) override {}
    void OnUserLogout(std::uint32_t, const std::u16string&) override {}
    void OnUserList(const std::u16string&, int) override {}
    void OnRecvMessage(std::uint32_t, const std::u16string&, const std::u16string& text) override
    {
        chars += text.size();
    }
    void OnRequestExit(int) override {}
    std::size_t chars = 0;
};

std::vector<std::uint8_t> ChatPayload(std::size_t length)
{
    wire::NetPacket p;
    p.WriteUInt32(3);
    p.WriteBlob(std::vector<std::uint8_t>(length, 'a'));
    return p.ToVector();
}

// A room's traffic as it arrives: small commands mixed with full frames,
// read 4096 bytes at a time.
void BM_CutFramesFromReads(benchmark::State& state)
{
    std::vector<std::uint8_t> stream;
    const std::size_t sizes[] = {10, 30, 200, 4096, 16, 1200};
    for (int i = 0; stream.size() < (std::size_t(4) << 20); ++i) {
        const std::size_t payload = sizes[i % 6] - 10;
        const auto frame = wire::EncodeCommandFrame(wire::CC_DRAWENTITY, std::vector<std::uint8_t>(payload, 7));
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    std::size_t frames = 0;
    for (std::size_t at = 0; at < stream.size(); frames++) at += 4 + wire::LoadU32(stream.data() + at);
    std::size_t bodies = 0;
    for (auto _ : state) {
        wire::FrameAssembler assembler;
        for (std::size_t at = 0; at < stream.size(); at += 4096) {
            const std::size_t n = std::min<std::size_t>(4096, stream.size() - at);
            assembler.Feed(std::span(stream).subspan(at, n), [&](std::span<const std::uint8_t>) { ++bodies; });
        }
    }
    if (bodies != frames * std::size_t(state.iterations())) state.SkipWithError("frames were lost");
    state.counters["frames"] = double(frames);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(stream.size()));
}
BENCHMARK(BM_CutFramesFromReads)->Unit(benchmark::kMillisecond);

class Board
{
public:
    Board() : window(nullptr, [](UINT, WPARAM, LPARAM) { return LRESULT(0); }), session(core, window.Handle())
    {
        session.SetEvents(&events);
    }
    CElectronicPenCore core;
    MessageWindow window;
    CBoardSession session;
    CountingEvents events;
};

void BM_ReceiveEntryChat(benchmark::State& state)
{
    Board board;
    const auto frame = wire::EncodeCommandFrame(wire::CC_MESSAGE, ChatPayload(40));
    const auto body = std::span(frame).subspan(4);
    for (auto _ : state) board.session.OnPacket(body);
    benchmark::DoNotOptimize(board.events.chars);
    state.SetItemsProcessed(std::int64_t(state.iterations()));
}
BENCHMARK(BM_ReceiveEntryChat);

void BM_ReceiveSegmentedMessage(benchmark::State& state)
{
    Board board;
    wire::SegmentCounter counter(1);
    std::vector<std::vector<std::uint8_t>> pieces;
    for (auto& frame :
         wire::BuildCommandFrames(wire::CC_MESSAGE, ChatPayload(std::size_t(state.range(0))), 0, counter)) {
        pieces.push_back(std::move(frame));
    }
    for (auto _ : state) {
        for (const auto& piece : pieces) board.session.OnPacket(std::span(piece).subspan(4));
    }
    benchmark::DoNotOptimize(board.events.chars);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_ReceiveSegmentedMessage)->Arg(100 * 1024)->Unit(benchmark::kMicrosecond);

// A loopback listener whose one accepted connection is read to the end by a
// thread of its own, counting the bytes.
class DrainingPeer
{
public:
    DrainingPeer()
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof addr;
        if (m_listen >= 0 && ::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
            ::listen(m_listen, 1) == 0 && ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &size) == 0) {
            port = ntohs(addr.sin_port);
            m_reader = std::thread([this] { drain(); });
        }
    }
    ~DrainingPeer()
    {
        ::shutdown(m_listen, SHUT_RDWR);
        if (m_conn >= 0) ::shutdown(m_conn, SHUT_RDWR);
        if (m_reader.joinable()) m_reader.join();
        if (m_conn >= 0) ::close(m_conn);
        if (m_listen >= 0) ::close(m_listen);
    }
    DrainingPeer(const DrainingPeer&) = delete;
    DrainingPeer& operator=(const DrainingPeer&) = delete;

    std::uint16_t port = 0;
    std::atomic<std::size_t> received = 0;

private:
    void drain()
    {
        m_conn = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        char buffer[65536];
        while (m_conn >= 0) {
            const ssize_t n = ::recv(m_conn, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            received += std::size_t(n);
        }
    }

    int m_listen = -1;
    int m_conn = -1;
    std::thread m_reader;
};

// A teacher's board sends a 100 KB picture-sized entity (incompressible, so it
// stays 100 KB on the wire: 26 segments). Timed: until the peer has every
// byte. call_ms: how long the send call keeps the UI thread. stall_ms (mean
// over the iterations) and stall_max_ms: the longest gap between the ticks of a
// 1 ms timer on the UI thread meanwhile, the wait a pen stroke drawn at that
// moment would see (on a loaded machine it includes waiting for a CPU). The
// loop waits for events rather than spinning, as the program's own loop does.
// Size 0 is the floor: the same loop for the same half second, nothing sent.
void BM_SendLargeEntityStall(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    const bool idle = state.range(0) == 0;
    DrainingPeer peer;
    Board board;
    CSockBoard& sock = board.session.RoomSocket();
    sock.ConnectTo("127.0.0.1", peer.port);
    const auto connectDeadline = Clock::now() + std::chrono::seconds(5);
    while (!sock.m_bConnected && Clock::now() < connectDeadline) QCoreApplication::processEvents();
    if (!sock.m_bConnected) {
        state.SkipWithError("cannot connect to the loopback peer");
        return;
    }

    std::mt19937 random(7);
    std::vector<std::uint8_t> entity(std::size_t(state.range(0)));
    for (auto& b : entity) b = std::uint8_t(random());
    wire::SegmentCounter counter(1);
    const auto frames = wire::BuildCommandFrames(wire::CC_DRAWENTITY, wire::CompressBuffer(entity), 0, counter);
    std::size_t wireBytes = 0;
    for (const auto& frame : frames) wireBytes += frame.size();

    Clock::time_point lastTick;
    double longest = 0;
    const auto tick = [&] {
        const auto now = Clock::now();
        longest = std::max(longest, std::chrono::duration<double, std::milli>(now - lastTick).count());
        lastTick = now;
    };
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, tick);

    double callSum = 0;
    double stallSum = 0;
    double stallMax = 0;
    for (auto _ : state) {
        const std::size_t target = idle ? 0 : peer.received + wireBytes;
        const auto start = Clock::now();
        lastTick = start;
        longest = 0;
        probe.start();
        if (!idle) board.session.SendDrawEntity(entity, 0);
        callSum += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        const auto deadline = start + (idle ? std::chrono::milliseconds(550) : std::chrono::milliseconds(10000));
        while ((idle || peer.received < target) && Clock::now() < deadline) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        tick();
        probe.stop();
        if (peer.received < target) {
            state.SkipWithError("the peer did not receive the whole entity");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        stallSum += longest;
        stallMax = std::max(stallMax, longest);
    }
    state.counters["call_ms"] = callSum / double(state.iterations());
    state.counters["stall_ms"] = stallSum / double(state.iterations());
    state.counters["stall_max_ms"] = stallMax;
    state.counters["segments"] = idle ? 0.0 : double(frames.size());
}
BENCHMARK(BM_SendLargeEntityStall)
    ->Arg(0)
    ->Arg(100 * 1024)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace slatix
