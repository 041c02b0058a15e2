// A board that joins a room late and catches up through the file server: the
// newest snapshot in 4078-byte blocks, then the room's log after it, both
// daemons on the loopback. Half the board is in the snapshot, half in the log.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "Slatix/collab/board/board_session.h"
#include "Slatix/engine/core/electronic_pen_core.h"
#include "Slatix/engine/model/entity_list.h"
#include "Slatix/engine/model/shape_entities.h"
#include "tests/server/server_process.h"

namespace slatix {
namespace {

using server::test::ServerProcess;
using server::test::TempDir;

bool spin(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(60))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

struct Board
{
    Board()
        : window(nullptr, [this](UINT msg, WPARAM w,
                                 LPARAM l) { return LRESULT(session && session->OnViewMessage(msg, w, l)); }),
          session(std::make_unique<CBoardSession>(core, window.Handle()))
    {
        core.SetLink(session.get());
        core.SetUiOn(false);
        core.InitCanvas(kCanvasWidth, kCanvasHeight, window.Handle(), 100);
        core.NewPage(0, {}, kPageWhiteboard, false, false);
    }
    ~Board()
    {
        session->DisConnectServer();
        core.SetLink(nullptr);
    }
    bool Join(std::uint16_t port, const std::u16string& name)
    {
        session->ConnectToServer(u"127.0.0.1", port, u"7", name);
        return spin([&] { return session->IsJoined(); });
    }
    void Draw(int count, int seed)
    {
        for (int i = 0; i < count; ++i) {
            const int x = (seed + i * 37) % 1000;
            const int y = (seed + i * 53) % 1100;
            core.MutableAttributes().SetRect(kAttrDragRect, RECT{x, y, x + 40, y + 30});
            auto shape = std::make_unique<CRectangle>(1, 0, window.Handle(), &core);
            shape->LoadAttributes();
            shape->Create();
            shape->Send(0, false);
            core.Entities().AddEntity(1, std::move(shape));
        }
    }

    CElectronicPenCore core;
    MessageWindow window;
    std::unique_ptr<CBoardSession> session;
};

void BM_LateJoinFromSnapshotAndLog(benchmark::State& state)
{
    const int entities = int(state.range(0));
    TempDir data;
    ServerProcess files(SLATIX_FILED_PATH, {"--port", "0", "--data", data.Path()});
    ServerProcess room(SLATIX_ROOMD_PATH,
                       {"--port", "0", "--file-server", "127.0.0.1:" + std::to_string(files.Port())});
    if (!files.Started() || !room.Started()) {
        state.SkipWithError("the servers did not start");
        return;
    }
    Board teacher;
    teacher.core.SetRole(0);
    teacher.Draw(entities / 2, 1);
    if (!teacher.Join(room.Port(), u"T") || !spin([&] { return teacher.session->FileLink().SnapshotsStored() == 1; })) {
        state.SkipWithError("the teacher did not reach the file server");
        return;
    }
    teacher.Draw(entities - entities / 2, 7);
    spin([&] { return teacher.session->FileSocket().QueuedFrames() == 0; });

    int joined = 0;
    double joinMs = 0;
    double snapshotMs = 0;
    for (auto _ : state) {
        using Clock = std::chrono::steady_clock;
        const auto start = Clock::now();
        const auto ms = [&] { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); };
        Board late;
        late.core.SetRole(1);
        const bool inRoom = late.Join(room.Port(), u"L" + std::u16string(1, char16_t(u'0' + joined % 10)));
        joinMs += ms();
        const bool loaded = inRoom && spin([&] { return late.session->FileLink().LogBlocks() > 0; });
        snapshotMs += ms();
        const bool caughtUp =
            loaded &&
            spin([&] { return late.core.Entities().EntityCount() == entities && late.session->IsSynchronised(); });
        if (!caughtUp) {
            state.SkipWithError("the late board did not catch up");
            return;
        }
        ++joined;
        state.counters["replayed"] = late.session->FileLink().RecordsReplayed();
        state.counters["log_blocks"] = late.session->FileLink().LogBlocks();
    }
    // Where the time goes: in the room, snapshot loaded (first log block in), all of it.
    state.counters["room_ms"] = joinMs / joined;
    state.counters["snapshot_ms"] = snapshotMs / joined;
    state.counters["entities"] = entities;
}
BENCHMARK(BM_LateJoinFromSnapshotAndLog)->Arg(1000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// User plus system CPU of a process so far, in ms.
double cpuMs(int pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // Fields after the command name, which is in parentheses and may hold spaces.
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    std::string field;
    unsigned long long utime = 0;
    unsigned long long stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return double(utime + stime) * 1000.0 / double(::sysconf(_SC_CLK_TCK));
}

// Thirty boards come into a room at once (a class arriving) and each fetches
// the snapshot of a board of 1 000 entities and a short log. The file server's
// CPU for all of it, and the time until the last one holds the board.
void BM_ThirtyBoardsJoinAtOnce(benchmark::State& state)
{
    constexpr int kBoards = 30;
    constexpr int kInSnapshot = 1000;
    constexpr int kInLog = 50;
    TempDir data;
    ServerProcess files(SLATIX_FILED_PATH, {"--port", "0", "--data", data.Path()});
    ServerProcess room(SLATIX_ROOMD_PATH,
                       {"--port", "0", "--file-server", "127.0.0.1:" + std::to_string(files.Port())});
    if (!files.Started() || !room.Started()) {
        state.SkipWithError("the servers did not start");
        return;
    }
    Board teacher;
    teacher.Draw(kInSnapshot, 3);
    if (!teacher.Join(room.Port(), u"T") || !spin([&] { return teacher.session->FileLink().SnapshotsStored() == 1; })) {
        state.SkipWithError("the teacher did not reach the file server");
        return;
    }
    teacher.Draw(kInLog, 11);
    spin([&] { return teacher.session->FileSocket().QueuedFrames() == 0; });

    double serverMs = 0;
    for (auto _ : state) {
        const double before = cpuMs(files.Pid());
        std::vector<std::unique_ptr<Board>> boards;
        for (int i = 0; i < kBoards; ++i) {
            boards.push_back(std::make_unique<Board>());
            boards.back()->core.SetRole(1);
            boards.back()->session->ConnectToServer(u"127.0.0.1", room.Port(), u"7",
                                                    u"S" + std::u16string(1, char16_t(u'A' + i)));
        }
        const bool all = spin([&] {
            return std::all_of(boards.begin(), boards.end(), [](const auto& b) {
                return b->core.Entities().EntityCount() == kInSnapshot + kInLog && b->session->IsSynchronised();
            });
        });
        serverMs += cpuMs(files.Pid()) - before;
        if (!all) {
            state.SkipWithError("not every board caught up");
            return;
        }
    }
    state.counters["filed_cpu_ms"] = benchmark::Counter(serverMs, benchmark::Counter::kAvgIterations);
    state.counters["boards"] = kBoards;
}
BENCHMARK(BM_ThirtyBoardsJoinAtOnce)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace slatix
