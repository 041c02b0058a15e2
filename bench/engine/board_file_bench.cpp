// Whiteboard files: saving and opening a board of 10 000 entities (shapes,
// strokes and text over three pages), in memory and through a file.

#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <random>

#include "Slatix/engine/core/electronic_pen_core.h"
#include "Slatix/engine/file/board_file.h"
#include "Slatix/engine/model/shape_entities.h"
#include "Slatix/engine/model/text_entity.h"
#include "bench/engine/drag_shape.h"
#include "lib/archive/atomic_file.h"

namespace slatix {
namespace {

// A board as a lesson fills it: mostly shapes and strokes, one text in twenty.
// Boards that are read are read without bitmaps: the figures are the file's.
struct Board
{
    explicit Board(int count)
    {
        core.InitCanvas(kCanvasWidth, kCanvasHeight, 0, 100);
        std::mt19937 rng(42);
        std::uniform_int_distribution<int> x(0, kCanvasWidth - 120);
        std::uniform_int_distribution<int> y(0, kCanvasHeight - 120);
        std::uniform_int_distribution<int> size(10, 110);
        const int pages = 3;
        for (int page = 0; page < pages; ++page) {
            core.NewPage(0, {}, kPageWhiteboard, false, false);
            for (int i = page; i < count; i += pages) {
                const int x0 = x(rng), y0 = y(rng), w = size(rng), h = size(rng);
                if (i % 20 == 19) {
                    core.AddText(0, u"板书 Notes " + std::u16string(1, char16_t(u'A' + i % 26)), false, x0, y0);
                    continue;
                }
                bench::DragShape(core, bench::kShapeTools[i % 6], x0, y0, w, h);
            }
        }
        bytes = SaveBoardToBytes(core, false, false);
    }
    CElectronicPenCore core;
    std::vector<std::uint8_t> bytes;
};

Board& TenThousand()
{
    static Board board(10000);
    return board;
}

void BM_SaveToMemory(benchmark::State& state)
{
    Board& board = TenThousand();
    for (auto _ : state) benchmark::DoNotOptimize(SaveBoardToBytes(board.core, false, false));
    state.SetItemsProcessed(state.iterations() * board.core.Entities().EntityCount());
    state.SetBytesProcessed(state.iterations() * std::int64_t(board.bytes.size()));
}
BENCHMARK(BM_SaveToMemory)->Unit(benchmark::kMillisecond);

void BM_OpenFromMemory(benchmark::State& state)
{
    Board& board = TenThousand();
    for (auto _ : state) {
        CElectronicPenCore core;
        core.SetUiOn(false);
        Archive ar = Archive::ForLoading(board.bytes);
        benchmark::DoNotOptimize(BoardSerialize(core, ar, false, false));
    }
    state.SetItemsProcessed(state.iterations() * board.core.Entities().EntityCount());
    state.SetBytesProcessed(state.iterations() * std::int64_t(board.bytes.size()));
}
BENCHMARK(BM_OpenFromMemory)->Unit(benchmark::kMillisecond);

// The menu's save and open: atomic write with fsync, then the full open path.
void BM_SaveAndOpenFile(benchmark::State& state)
{
    Board& board = TenThousand();
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/board.ep");
    for (auto _ : state) {
        board.core.OpenOrSave(path, false, false, false, false);
        CElectronicPenCore core;
        core.SetUiOn(false);
        core.OpenOrSave(path, true, false, false, false);
        benchmark::DoNotOptimize(core.Entities().EntityCount());
    }
    state.SetItemsProcessed(state.iterations() * board.core.Entities().EntityCount());
    state.counters["file_bytes"] = double(board.bytes.size());
}
BENCHMARK(BM_SaveAndOpenFile)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace slatix
