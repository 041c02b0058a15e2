// Board engine figures: building a page through the tools, finishing one shape on
// a crowded page (time and bytes the undo step allocates), an undo and a redo on
// a crowded page, full rebuild, one drag-preview step and hit testing on crowded
// pages, and entity id allocation.
//
// Crowded pages are built once per process and shared: building one through the
// tools is itself a figure (BM_BuildPageThroughTools), not a set-up cost that
// Google Benchmark would pay again for every run it makes.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <random>

#include "Slatix/engine/core/electronic_pen_core.h"
#include "Slatix/engine/model/entity_id.h"
#include "Slatix/engine/model/shape_entities.h"
#include "bench/engine/drag_shape.h"

// Every heap byte the process asks for, so a benchmark can report what one step
// allocates.
namespace {
std::atomic<std::size_t> g_allocatedBytes{0};
}  // namespace

void* operator new(std::size_t size)
{
    g_allocatedBytes.fetch_add(size, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace slatix {
namespace {

using bench::DragShape;
using bench::kShapeTools;

// A page full of mixed shapes spread over the canvas, made through the tools.
void FillPage(CElectronicPenCore& core, int count)
{
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> x(0, kCanvasWidth - 80);
    std::uniform_int_distribution<int> y(0, kCanvasHeight - 80);
    std::uniform_int_distribution<int> size(10, 80);
    core.MutableAttributes().Set(kAttrFillFlag, 1);
    for (int i = 0; i < count; ++i) {
        const int x0 = x(rng), y0 = y(rng), w = size(rng), h = size(rng);
        DragShape(core, kShapeTools[i % 6], x0, y0, w, h);
    }
}

struct Board
{
    explicit Board(int count)
    {
        core.InitCanvas(kCanvasWidth, kCanvasHeight, 0, 100);
        core.NewPage(0, {}, kPageWhiteboard, false, false);
        FillPage(core, count);
    }
    CElectronicPenCore core;
};

std::map<int, std::unique_ptr<Board>>& SharedBoards()
{
    static std::map<int, std::unique_ptr<Board>> boards;
    return boards;
}

// The board of `count` shapes this process shares; benchmarks that change it put
// it back, except BM_FinishShape, which runs last.
Board& SharedBoard(int count)
{
    std::unique_ptr<Board>& board = SharedBoards()[count];
    if (!board) board = std::make_unique<Board>(count);
    return *board;
}

// The page it builds is then the shared one of that size: built once per process.
void BM_BuildPageThroughTools(benchmark::State& state)
{
    const int count = int(state.range(0));
    for (auto _ : state) {
        auto board = std::make_unique<Board>(count);
        benchmark::DoNotOptimize(board->core.Entities().EntityCount());
        state.PauseTiming();
        SharedBoards()[count] = std::move(board);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_BuildPageThroughTools)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

// A page that has been on screen before: entities keep what their earlier draws
// computed, so the two untimed rebuilds put it in the state a board is in after
// any rebuild.
void BM_FullRebuild(benchmark::State& state)
{
    CElectronicPenCore& core = SharedBoard(int(state.range(0))).core;
    core.Redraw(true);
    core.Redraw(true);
    for (auto _ : state) core.Redraw(true);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FullRebuild)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The first two rebuilds of a page none of whose entities has been drawn yet (as
// after opening a file): what an entity's first draws cost, keeping included.
void BM_FirstTwoRebuilds(benchmark::State& state)
{
    CElectronicPenCore& source = SharedBoard(int(state.range(0))).core;
    for (auto _ : state) {
        state.PauseTiming();
        auto board = std::make_unique<Board>(0);
        for (const auto& e : source.CurrentPage()->entities) {
            auto copy = e->Clone();
            copy->m_nPageId = board->core.CurrentPageId();
            board->core.Entities().AddEntity(board->core.CurrentPageId(), std::move(copy));
        }
        state.ResumeTiming();
        board->core.Redraw(true);
        board->core.Redraw(true);
        state.PauseTiming();
        board.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FirstTwoRebuilds)->Arg(10000)->Iterations(2)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_DragPreviewStep(benchmark::State& state)
{
    CElectronicPenCore& core = SharedBoard(int(state.range(0))).core;
    core.OnToolCommand(ID_QUADRILATERAL);
    core.OnLButtonDown(300, 300);
    int d = 0;
    for (auto _ : state) {
        // Two moves: the preview is redrawn on every second one.
        ++d;
        core.OnMouseMove(400 + d % 200, 400 + d % 150);
        ++d;
        core.OnMouseMove(400 + d % 200, 400 + d % 150);
    }
    core.OnLButtonUp(500, 500);
    core.Undo();
}
BENCHMARK(BM_DragPreviewStep)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_HitTest(benchmark::State& state)
{
    CElectronicPenCore& core = SharedBoard(int(state.range(0))).core;
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> x(0, kCanvasWidth);
    std::uniform_int_distribution<int> y(0, kCanvasHeight);
    for (auto _ : state) {
        benchmark::DoNotOptimize(core.Entities().HitTest(core.CurrentPageId(), x(rng), y(rng)));
    }
}
BENCHMARK(BM_HitTest)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Releasing a free eraser: a 200-point stroke across a page of 2 000 entities.
void BM_FreeEraseRelease(benchmark::State& state)
{
    CElectronicPenCore& core = SharedBoard(int(state.range(0))).core;
    std::vector<POINT> stroke;
    stroke.reserve(200);
    for (int i = 0; i < 200; ++i) stroke.push_back({50 + i * 5, 100 + (i * 37) % 900});
    CEntityList::Snapshot original;
    core.Entities().CopyPage(core.CurrentPageId(), original);
    for (auto _ : state) {
        state.PauseTiming();
        core.RestorePage(original);
        state.ResumeTiming();
        benchmark::DoNotOptimize(
            core.ApplyErase(0, core.CurrentPageId(), stroke.front(), stroke.back(), stroke, 20, false));
    }
    core.RestorePage(original);
}
BENCHMARK(BM_FreeEraseRelease)->Arg(2000)->Unit(benchmark::kMillisecond);

// One undo and one redo of the newest step (a shape) on a page of n: each rebuilds
// the page it puts back and redraws it whole.
void BM_UndoRedoStep(benchmark::State& state)
{
    CElectronicPenCore& core = SharedBoard(int(state.range(0))).core;
    for (auto _ : state) {
        core.Undo();
        core.Redo();
    }
}
BENCHMARK(BM_UndoRedoStep)->Arg(1000)->Arg(10000)->Iterations(5)->Unit(benchmark::kMillisecond);

// One more shape on a page of n: its undo step and its drawing. A fixed number of
// runs, so the page grows by at most a tenth of the smaller n; taking each shape
// off again by undo would redraw the whole page every run.
void BM_FinishShape(benchmark::State& state)
{
    CElectronicPenCore& core = SharedBoard(int(state.range(0))).core;
    std::size_t allocated = 0;
    int i = 0;
    for (auto _ : state) {
        const std::size_t before = g_allocatedBytes.load(std::memory_order_relaxed);
        DragShape(core, kShapeTools[i % 6], 200 + i % 300, 200 + i % 200, 60, 40);
        allocated += g_allocatedBytes.load(std::memory_order_relaxed) - before;
        ++i;
    }
    state.counters["bytes_allocated"] =
        benchmark::Counter(double(allocated), benchmark::Counter::kAvgIterations, benchmark::Counter::kIs1024);
    // Entity copies the page's whole undo history holds after these shapes.
    state.counters["undo_copies_held"] = double(core.UndoHeldEntities(core.CurrentPageId()));
}
BENCHMARK(BM_FinishShape)->Arg(1000)->Arg(10000)->Iterations(100)->Unit(benchmark::kMicrosecond);

void BM_IdAllocation(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(NextEntityId());
}
BENCHMARK(BM_IdAllocation);

}  // namespace
}  // namespace slatix
