// Both servers' message handling with up to four boards whose bytes arrive in
// pieces chosen by the fuzzer. Sockets are replaced by peers that count what
// they are sent; rooms, logs and files are real (in a scratch folder).

#include <unistd.h>

#include <asio.hpp>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "lib/wire/frame.h"
#include "server/core/log.h"
#include "server/core/peer.h"
#include "server/core/stats.h"
#include "server/filed/file_service.h"
#include "server/roomd/room_service.h"

using namespace slatix::server;

namespace {

// Number of simulated boards; SplitInput assigns every read to one of them.
constexpr std::size_t kBoards = 4;
// The largest frame body a board may send; each assembler's limit adds the header size to this.
constexpr std::size_t kMaxFrame = 64 * 1024;

// Stands in for a socket: it checks and counts what a server sends and records a Disconnect
// instead of closing anything.
class CountingPeer final : public Peer
{
public:
    explicit CountingPeer(std::uint64_t id) : m_id(id) {}
    void Deliver(SharedFrame frame) override
    {
        // Whatever a server sends must be a well-formed frame.
        const auto parsed = slatix::wire::ParseFrame(*frame, 1u << 30);
        // Aborts unless the frame parses as complete and its size covers the whole buffer, so
        // trailing bytes count as a failure too.
        if (parsed.status != slatix::wire::FrameStatus::Complete || parsed.frameSize != frame->size()) std::abort();
        m_bytes += frame->size();
    }
    void Disconnect() override { m_disconnected = true; }
    std::uint64_t PeerId() const override { return m_id; }
    bool Disconnected() const { return m_disconnected; }

private:
    std::uint64_t m_id;
    std::size_t m_bytes = 0;
    bool m_disconnected = false;
};

std::string g_scratch;

}  // namespace

// Runs once per process: quiets logging and makes a scratch folder whose path every input's data
// folder is built from.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetQuiet(true);
    // Memory-backed when possible: every input creates and syncs files.
    std::string pattern =
        std::filesystem::is_directory("/dev/shm") ? "/dev/shm/slatix-fuzz-XXXXXX" : "/tmp/slatix-fuzz-XXXXXX";
    // mkdtemp replaces the Xs in place, so the string itself becomes the folder's path.
    if (!::mkdtemp(pattern.data())) std::abort();
    g_scratch = pattern;
    // The scratch folder is removed when the process exits.
    std::atexit([] { std::filesystem::remove_all(g_scratch); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // An empty input has no selector byte and is ignored.
    if (size == 0) return 0;
    asio::io_context io;
    ServerStats stats;
    // The first byte's low bit picks the service, and the remaining bytes are the boards' reads;
    // both services are built either way, but only the chosen one gets sessions.
    const bool fileServer = data[0] & 1;
    const std::string dataDir = g_scratch + "/data";
    FileServiceConfig fileConfig;
    fileConfig.dataDir = dataDir;
    fileConfig.maxFileBytes = 64 * 1024;
    fileConfig.maxRooms = 3;
    fileConfig.segments = {.maxMessageBytes = 128 * 1024, .maxBufferedBytes = 256 * 1024, .maxSegments = 64};
    // An interval of 0 makes the file service sync its logs with no delay.
    fileConfig.logSyncInterval = std::chrono::milliseconds(0);
    auto files = std::make_unique<FileService>(io.get_executor(), fileConfig, stats);
    auto rooms = std::make_unique<RoomService>(io.get_executor(), RoomServiceConfig{{{"files", 9000}}}, stats);

    std::vector<std::shared_ptr<CountingPeer>> peers;
    std::vector<std::unique_ptr<SessionHandler>> handlers;
    std::vector<slatix::wire::FrameAssembler> assemblers;
    for (std::size_t i = 0; i < kBoards; ++i) {
        peers.push_back(std::make_shared<CountingPeer>(i + 1));
        handlers.push_back(fileServer ? files->NewSession(peers.back()) : rooms->NewSession(peers.back()));
        // Each board has its own assembler, so a frame cut across reads is rebuilt per board.
        assemblers.emplace_back(kMaxFrame + slatix::wire::kFrameHeaderSize);
    }
    std::vector<bool> open(kBoards, true);
    for (const auto& read : slatix::fuzz::SplitInput({data + 1, size - 1}, kBoards)) {
        // Reads meant for a board that has already closed are dropped.
        if (!open[read.who]) continue;
        const auto result = assemblers[read.who].Feed(read.bytes, [&](std::span<const std::uint8_t> body) {
            if (open[read.who]) handlers[read.who]->OnBody(body);
        });
        // The connection's own rule: a malformed length ends the connection.
        if (result != slatix::wire::FrameAssembler::Result::Ok || peers[read.who]->Disconnected()) {
            // A board whose frames fail to assemble, or whom the server disconnected, is closed
            // once and takes no more reads.
            handlers[read.who]->OnClosed();
            open[read.who] = false;
        }
        // Handlers may post work; poll runs what is ready, and restart lets the next poll run
        // after the context has stopped.
        io.poll();
        io.restart();
    }
    // Boards still open are closed, Stop ends the file service, and run drains what that queued.
    for (std::size_t i = 0; i < kBoards; ++i)
        if (open[i]) handlers[i]->OnClosed();
    files->Stop();
    io.run();
    // Handlers are destroyed before the services that made them, then the data folder is removed
    // so the next input starts empty.
    handlers.clear();
    files.reset();
    rooms.reset();
    std::filesystem::remove_all(dataDir);
    return 0;
}
