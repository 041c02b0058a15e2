// Board engine figures: full rebuild, one drag-preview step and hit testing on
// crowded pages, and entity id allocation.

#include <benchmark/benchmark.h>

#include <random>

#include "Slatix/engine/core/electronic_pen_core.h"
#include "Slatix/engine/model/entity_id.h"
#include "Slatix/engine/model/shape_entities.h"

namespace slatix {
namespace {

// A page full of mixed shapes spread over the canvas, made through the tools.
void FillPage(CElectronicPenCore& core, int count)
{
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> x(0, kCanvasWidth - 80);
    std::uniform_int_distribution<int> y(0, kCanvasHeight - 80);
    std::uniform_int_distribution<int> size(10, 80);
    const int tools[] = {ID_QUADRILATERAL, ID_CIRCLE, ID_LINE, ID_TRIANGLE, ID_WATERCOLOR, ID_ELLIPSE};
    core.MutableAttributes().Set(kAttrFillFlag, 1);
    for (int i = 0; i < count; ++i) {
        core.OnToolCommand(tools[i % 6]);
        const int x0 = x(rng), y0 = y(rng), w = size(rng), h = size(rng);
        core.OnLButtonDown(x0, y0);
        core.OnMouseMove(x0 + w / 2, y0 + h / 3);
        core.OnMouseMove(x0 + w, y0 + h);
        core.OnMouseMove(x0 + w, y0 + h + 1);
        core.OnLButtonUp(x0 + w, y0 + h + 1);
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

void BM_FullRebuild(benchmark::State& state)
{
    Board board(int(state.range(0)));
    for (auto _ : state) board.core.Redraw(true);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FullRebuild)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_DragPreviewStep(benchmark::State& state)
{
    Board board(int(state.range(0)));
    board.core.OnToolCommand(ID_QUADRILATERAL);
    board.core.OnLButtonDown(300, 300);
    int d = 0;
    for (auto _ : state) {
        // Two moves: the preview is redrawn on every second one.
        ++d;
        board.core.OnMouseMove(400 + d % 200, 400 + d % 150);
        ++d;
        board.core.OnMouseMove(400 + d % 200, 400 + d % 150);
    }
    board.core.OnLButtonUp(500, 500);
}
BENCHMARK(BM_DragPreviewStep)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_HitTest(benchmark::State& state)
{
    Board board(int(state.range(0)));
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> x(0, kCanvasWidth);
    std::uniform_int_distribution<int> y(0, kCanvasHeight);
    for (auto _ : state) {
        benchmark::DoNotOptimize(board.core.Entities().HitTest(board.core.CurrentPageId(), x(rng), y(rng)));
    }
}
BENCHMARK(BM_HitTest)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Releasing a free eraser: a 200-point stroke across a page of 2 000 entities.
void BM_FreeEraseRelease(benchmark::State& state)
{
    Board board(int(state.range(0)));
    std::vector<POINT> stroke;
    stroke.reserve(200);
    for (int i = 0; i < 200; ++i) stroke.push_back({50 + i * 5, 100 + (i * 37) % 900});
    const CEntityList::Snapshot original = [&] {
        CEntityList::Snapshot copy;
        board.core.Entities().CopyPage(board.core.CurrentPageId(), copy);
        return copy;
    }();
    for (auto _ : state) {
        state.PauseTiming();
        board.core.RestorePage(original);
        state.ResumeTiming();
        benchmark::DoNotOptimize(
            board.core.ApplyErase(0, board.core.CurrentPageId(), stroke.front(), stroke.back(), stroke, 20, false));
    }
}
BENCHMARK(BM_FreeEraseRelease)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_IdAllocation(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(NextEntityId());
}
BENCHMARK(BM_IdAllocation);

}  // namespace
}  // namespace slatix
