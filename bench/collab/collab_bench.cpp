// The board's receive path: cutting frames out of 4096-byte reads, the receive
// entry's dispatch of one body, and a 100 KB message put together from its
// segments.

#include <benchmark/benchmark.h>

#include "Slatix/collab/board/board_session.h"
#include "Slatix/engine/core/electronic_pen_core.h"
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

}  // namespace
}  // namespace slatix
