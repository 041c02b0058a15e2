// A late joiner catching up on loopback with the real room and file servers:
// a teacher's board of 1 000 shapes and 10 pictures of about 200 KB each is in
// the room's newest snapshot; a board that joins then holds it after
// BM_LateJoinerHoldsTheBoard (wall time from ConnectToServer to every shape and
// picture on it). BM_ThirtyBoardsJoinAtOnce: 30 boards join that room at the
// same moment; the file server's CPU time until all of them hold the board.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <chrono>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <thread>

#include "Slatix/collab/board/board_session.h"
#include "Slatix/engine/core/electronic_pen_core.h"
#include "Slatix/engine/model/entity_list.h"
#include "Slatix/engine/model/image_entity.h"
#include "Slatix/engine/model/shape_entities.h"
#include "platform/win/prompter.h"
#include "tests/server/server_process.h"

namespace slatix {
namespace {

using server::test::ServerProcess;

// HoldsTheBoard expects exactly kShapes + kPictures entities, so these counts must match what Room
// adds to the teacher's board.
constexpr int kShapes = 1000;
constexpr int kPictures = 10;
constexpr int kPictureSide = 256;  // noise at this size is about 200 KB as PNG
// Upper bound in milliseconds for each waitFor call, so a wait gives up after two minutes.
constexpr int kWaitMs = 120000;

// Adds the process's user and system times, fields 14 and 15 of /proc/<pid>/stat, which are
// counted in clock ticks, and divides by ticks per second: 230 + 20 ticks at 100 per second gives
// 2.5 s.
double cpuSecondsOf(int pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // Fields after the command name, which is in parentheses and may hold spaces.
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    // The text after ") " begins at field 3, so counting starts there and stops once field 15 has
    // been read.
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

// Polls done until it holds, processing Qt events for up to 20 ms and sleeping 1 ms between
// checks, because the sessions only make progress while events are processed; returns false once
// kWaitMs has passed.
bool waitFor(const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > kWaitMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A board without a window in the room.
struct Board
{
    // The window is built before session, so its handler returns 0 while session is still empty
    // and forwards view messages to the session after that.
    explicit Board(int role)
        : window(nullptr,
                 [this](UINT m, WPARAM w, LPARAM l) { return LRESULT(session && session->OnViewMessage(m, w, l)); }),
          session(std::make_unique<CBoardSession>(core, window.Handle()))
    {
        core.SetUiOn(false);
        core.SetRole(role);
        core.InitCanvas(kCanvasWidth, kCanvasHeight, window.Handle(), 100);
        core.NewPage(0, {}, kPageWhiteboard, false, false);
        // The core is linked to this board's session only after the canvas and its first page
        // exist.
        core.SetLink(session.get());
    }
    // Disconnects first, then clears the core's link, and only then destroys the session.
    ~Board()
    {
        session->DisConnectServer();
        core.SetLink(nullptr);
        session.reset();
    }
    void Join(std::uint16_t port) { session->ConnectToServer(u"127.0.0.1", port, u"7", u"b"); }
    // True only once the file link has loaded a snapshot and finished a replay, every one of the
    // kPictures pictures has a non-null bitmap, and the entity count is exactly 1 010.
    bool HoldsTheBoard()
    {
        FileServerLink& files = session->FileLink();
        if (files.SnapshotsLoaded() == 0 || files.ReplaysEnded() == 0) return false;
        // Filled with picture id to page, which FindEntity needs to look each picture up.
        std::map<std::uint32_t, int> pictures;
        core.Entities().GetSyncImageEntity(pictures);
        int loaded = 0;
        for (const auto& [id, page] : pictures) {
            const auto* p = dynamic_cast<const CEntityImage*>(core.Entities().FindEntity(page, id));
            if (p && !p->Bitmap().isNull()) ++loaded;
        }
        return loaded == kPictures && core.Entities().EntityCount() == kShapes + kPictures;
    }

    CElectronicPenCore core;
    MessageWindow window;
    std::unique_ptr<CBoardSession> session;
};

// Both servers and a room whose newest snapshot holds the whole board; the
// teacher has left.
class Room
{
public:
    // The room server is started after the file server because it is given the file server's port;
    // both listen on ports of their choosing.
    Room()
    {
        m_files = std::make_unique<ServerProcess>(
            SLATIX_FILED_PATH, std::vector<std::string>{"--port", "0", "--quiet", "--data", m_data.Path()});
        m_room = std::make_unique<ServerProcess>(
            SLATIX_ROOMD_PATH, std::vector<std::string>{"--port", "0", "--quiet", "--file-server",
                                                        "127.0.0.1:" + std::to_string(m_files->Port())});
        // The teacher is a local board, so it disconnects when the constructor returns.
        Board teacher(0);
        teacher.Join(m_room->Port());
        FileServerLink& link = teacher.session->FileLink();
        // Waits for the room's first snapshot before building the board; if this or the later wait
        // times out, m_ok stays false.
        m_ok = waitFor([&] { return link.SnapshotsStored() == 1; });
        // A fixed seed makes the pictures and shape positions the same on every run.
        std::mt19937 rng(7);
        for (int i = 0; i < kPictures; ++i) {
            QImage noise(kPictureSide, kPictureSide, QImage::Format_RGB32);
            for (int y = 0; y < kPictureSide; ++y)
                for (int x = 0; x < kPictureSide; ++x) noise.setPixel(x, y, rng());
            const QString path = m_pictures.filePath(QStringLiteral("p%1.png").arg(i));
            noise.save(path);
            // Summed file sizes feed PictureKb.
            m_pictureBytes += QFileInfo(path).size();
            teacher.core.AddImage(0, path, false, false, false, false);
        }
        for (int i = 0; i < kShapes; ++i) {
            // Each shape is a 60 × 40 rectangle placed within a 1 000 × 1 100 area.
            const int x = int(rng() % 1000), y = int(rng() % 1100);
            // The rectangle takes its bounds from the core's drag-rect attribute, so that is set
            // before the shape is created.
            teacher.core.MutableAttributes().SetRect(kAttrDragRect, RECT{x, y, x + 60, y + 40});
            auto shape = std::make_unique<CRectangle>(1, 0, teacher.window.Handle(), &teacher.core);
            shape->LoadAttributes();
            shape->Create();
            teacher.core.Entities().AddEntity(1, std::move(shape));
        }
        // Sending the whole board should produce the second stored snapshot, which the following
        // wait checks for.
        link.PutSync();
        m_ok = m_ok && waitFor([&] { return link.SnapshotsStored() == 2; });
    }
    bool Ok() const { return m_ok && m_files->Started() && m_room->Started(); }
    std::uint16_t Port() const { return m_room->Port(); }
    int FilesPid() const { return m_files->Pid(); }
    // Mean picture size in KiB: total bytes divided by 10 pictures and by 1 024.
    double PictureKb() const { return double(m_pictureBytes) / kPictures / 1024; }

private:
    server::test::TempDir m_data;
    QTemporaryDir m_pictures;
    std::unique_ptr<ServerProcess> m_files;
    std::unique_ptr<ServerProcess> m_room;
    qint64 m_pictureBytes = 0;
    bool m_ok = false;
};

// Built on the first call only, so both benchmarks share one room and its setup is done before any
// timing starts.
Room& SharedRoom()
{
    static Room room;
    return room;
}

// The shared room, or null with the benchmark marked as skipped.
Room* ReadyRoom(benchmark::State& state)
{
    Room& room = SharedRoom();
    if (room.Ok()) return &room;
    state.SkipWithError("the room could not be set up");
    return nullptr;
}

void BM_LateJoinerHoldsTheBoard(benchmark::State& state)
{
    ScriptedPrompter prompter;
    const ScopedPrompter scope(prompter);
    Room* shared = ReadyRoom(state);
    if (!shared) return;
    Room& room = *shared;
    for (auto _ : state) {
        // A new joiner each iteration, constructed before start so its setup is not timed and
        // destroyed at the end of the iteration.
        Board joiner(1);
        const auto start = std::chrono::steady_clock::now();
        joiner.Join(room.Port());
        if (!waitFor([&] { return joiner.HoldsTheBoard(); })) {
            state.SkipWithError("the late joiner did not get the board");
            return;
        }
        // Manual time holds only the span from Join to the full board.
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["picture_kb"] = room.PictureKb();
}
BENCHMARK(BM_LateJoinerHoldsTheBoard)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ThirtyBoardsJoinAtOnce(benchmark::State& state)
{
    ScriptedPrompter prompter;
    const ScopedPrompter scope(prompter);
    Room* shared = ReadyRoom(state);
    if (!shared) return;
    Room& room = *shared;
    // The number of boards comes from the benchmark argument, 30 as registered.
    const int count = int(state.range(0));
    for (auto _ : state) {
        std::vector<std::unique_ptr<Board>> boards;
        boards.reserve(std::size_t(count));
        // All boards are built before the CPU reading and the clock start, so only the joins are
        // measured.
        for (int i = 0; i < count; ++i) boards.push_back(std::make_unique<Board>(1));
        const double cpuBefore = cpuSecondsOf(room.FilesPid());
        const auto start = std::chrono::steady_clock::now();
        // Every join is issued back to back before any waiting, so the file server serves the
        // boards at the same time.
        for (auto& b : boards) b->Join(room.Port());
        const bool all = waitFor([&] {
            for (auto& b : boards)
                if (!b->HoldsTheBoard()) return false;
            return true;
        });
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The file server's CPU time spent over the whole wait, taken whether or not every board
        // got there.
        const double cpu = cpuSecondsOf(room.FilesPid()) - cpuBefore;
        if (!all) {
            state.SkipWithError("not every board got the board");
            return;
        }
        state.SetIterationTime(seconds);
        state.counters["filed_cpu_ms"] = cpu * 1000;
        // CPU time as a share of wall time: 1.2 s of CPU over 3 s of wall time gives 40.
        state.counters["filed_cpu_pct"] = 100 * cpu / seconds;
    }
}
BENCHMARK(BM_ThirtyBoardsJoinAtOnce)->Arg(30)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace slatix
