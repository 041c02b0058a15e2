// The page preview of a crowded board: how long the "预览" command takes to put
// its window up with every page listed, how long until every page's picture is
// in, and the longest single turn of the event loop meanwhile (what the user
// would feel as a stall).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <exception>
#include <memory>
#include <random>

#include "Slatix/engine/view/main_view.h"
#include "Slatix/frame/frame_ids.h"
#include "Slatix/frame/main_frame.h"
#include "Slatix/frame/page_preview.h"
#include "tests/Slatix/support/fake_frame_owner.h"

namespace slatix {
namespace {

// A control that never permits full screen.
struct Owner : testing::FakeFrameOwner
{
    Owner() { fullScreenEnabled = false; }
};

// A frame whose board has `pages` whiteboard pages of `shapes` shapes each.
struct Board
{
    Board(int pages, int shapes)
    {
        host.resize(1280, 800);
        owner.window = &host;
        frame = new CMainFrame(owner);
        frame->Create(&host, host.rect());
        host.show();
        CElectronicPenCore& core = frame->Core();
        std::mt19937 rng(7);
        std::uniform_int_distribution<int> x(0, kCanvasWidth - 120);
        std::uniform_int_distribution<int> y(0, kCanvasHeight - 120);
        std::uniform_int_distribution<int> size(20, 120);
        const int tools[] = {ID_QUADRILATERAL, ID_CIRCLE, ID_LINE, ID_TRIANGLE, ID_WATERCOLOR, ID_ELLIPSE};
        core.MutableAttributes().Set(kAttrFillFlag, 1);
        for (int i = 0; i < shapes; ++i) {
            core.OnToolCommand(tools[i % 6]);
            const int x0 = x(rng), y0 = y(rng), w = size(rng), h = size(rng);
            core.OnLButtonDown(x0, y0);
            core.OnMouseMove(x0 + w / 2, y0 + h / 2);
            core.OnMouseMove(x0 + w - 1, y0 + h - 1);
            core.OnMouseMove(x0 + w, y0 + h);
            core.OnLButtonUp(x0 + w, y0 + h);
        }
        // The other pages carry copies of the first page's shapes.
        for (int p = 1; p < pages; ++p) {
            core.NewPage(0, {}, kPageWhiteboard, false, false);
            const int id = core.CurrentPageId();
            for (const auto& e : core.Entities().GetPage(1)->entities) {
                std::unique_ptr<CEntity> copy = e->Clone();
                copy->m_nPageId = id;
                core.Entities().AddEntity(id, std::move(copy));
            }
        }
        QApplication::processEvents();
    }
    void Close()
    {
        if (CPagePreviewDlg* preview = frame->Preview()) preview->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    Owner owner;
    QWidget host;
    CMainFrame* frame = nullptr;  // Qt child of host
};

// Made in main, after the application and before it goes.
Board* g_board = nullptr;

Board& Shared() { return *g_board; }

// From the command to a window listing every page, one event-loop turn later.
void BM_OpenPreview(benchmark::State& state)
{
    Board& board = Shared();
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        board.frame->OnCommand(ID_PREVIEW, 0);
        QApplication::processEvents();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        if (board.frame->Preview()->Count() != 250) state.SkipWithError("not every page is listed");
        board.Close();
    }
}
BENCHMARK(BM_OpenPreview)->UseManualTime()->Unit(benchmark::kMillisecond);

// From the command until the last picture is in; counter: the longest event-loop turn.
void BM_PreviewAllPictures(benchmark::State& state)
{
    Board& board = Shared();
    qint64 longest = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        board.frame->OnCommand(ID_PREVIEW, 0);
        CPagePreviewDlg* preview = board.frame->Preview();
        while (preview->PendingCount() > 0) {
            QElapsedTimer turn;
            turn.start();
            QApplication::processEvents();
            longest = std::max(longest, turn.nsecsElapsed());
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        board.Close();
    }
    state.counters["longest_turn_ms"] = double(longest) / 1e6;
}
BENCHMARK(BM_PreviewAllPictures)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace slatix

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    try {
        slatix::Board board(250, 20);
        slatix::g_board = &board;
        benchmark::RunSpecifiedBenchmarks();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_frame: %s\n", e.what());
        return 1;
    }
    benchmark::Shutdown();
    return 0;
}
