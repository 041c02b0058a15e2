// Whiteboard files: saving and opening a board of 10 000 entities (shapes,
// strokes and text over three pages), in memory and through a file; the same
// board, and a 20-page imported document with marks, exported as lesson notes.

#include <benchmark/benchmark.h>

#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <random>

#include "Slatix/engine/core/electronic_pen_core.h"
#include "Slatix/engine/file/board_file.h"
#include "Slatix/engine/file/board_pdf.h"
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
    // Entities are spread round-robin over three pages, so page p gets indices p, p + 3, …; 10 000
    // gives 3 334, 3 333 and 3 333.
    explicit Board(int count)
    {
        core.InitCanvas(kCanvasWidth, kCanvasHeight, 0, 100);
        std::mt19937 rng(42);
        // The 120-pixel margin leaves room for sizes up to 110, so shapes stay on the canvas.
        std::uniform_int_distribution<int> x(0, kCanvasWidth - 120);
        std::uniform_int_distribution<int> y(0, kCanvasHeight - 120);
        std::uniform_int_distribution<int> size(10, 110);
        const int pages = 3;
        for (int page = 0; page < pages; ++page) {
            core.NewPage(0, {}, kPageWhiteboard, false, false);
            for (int i = page; i < count; i += pages) {
                const int x0 = x(rng), y0 = y(rng), w = size(rng), h = size(rng);
                // Indices 19, 39, … become text, 500 of 10 000; the rest cycle through six shape
                // tools.
                if (i % 20 == 19) {
                    // Mixes CJK and Latin text with a letter chosen by i % 26.
                    core.AddText(0, u"板书 Notes " + std::u16string(1, char16_t(u'A' + i % 26)), false, x0, y0);
                    continue;
                }
                bench::DragShape(core, bench::kShapeTools[i % 6], x0, y0, w, h);
            }
        }
        // Saved once here so the benchmarks can report byte counts and BM_OpenFromMemory has input
        // to read.
        bytes = SaveBoardToBytes(core, false, false);
    }
    CElectronicPenCore core;
    std::vector<std::uint8_t> bytes;
};

// Built on first use only, so the benchmarks share the board and its construction is left out of
// their timings.
Board& TenThousand()
{
    static Board board(10000);
    return board;
}

void BM_SaveToMemory(benchmark::State& state)
{
    Board& board = TenThousand();
    for (auto _ : state) benchmark::DoNotOptimize(SaveBoardToBytes(board.core, false, false));
    // Items count entities per iteration, taken from the board that was saved.
    state.SetItemsProcessed(state.iterations() * board.core.Entities().EntityCount());
    state.SetBytesProcessed(state.iterations() * std::int64_t(board.bytes.size()));
}
BENCHMARK(BM_SaveToMemory)->Unit(benchmark::kMillisecond);

void BM_OpenFromMemory(benchmark::State& state)
{
    Board& board = TenThousand();
    for (auto _ : state) {
        // A fresh core each iteration, so every load starts from an empty board.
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
        // The same call saves with the second argument false and opens with it true; both steps
        // fall inside the timing.
        board.core.OpenOrSave(path, false, false, false, false);
        CElectronicPenCore core;
        core.SetUiOn(false);
        core.OpenOrSave(path, true, false, false, false);
        benchmark::DoNotOptimize(core.Entities().EntityCount());
    }
    state.SetItemsProcessed(state.iterations() * board.core.Entities().EntityCount());
    // Reports the in-memory save's size, not the size of the file on disk.
    state.counters["file_bytes"] = double(board.bytes.size());
}
BENCHMARK(BM_SaveAndOpenFile)->Unit(benchmark::kMillisecond);

// Lesson notes of the 10 000-entity board: three pages of vector paths.
void BM_ExportPdfShapes(benchmark::State& state)
{
    Board& board = TenThousand();
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/notes.pdf");
    // Page order is computed once, outside the timed loop.
    const std::vector<int> order = BoardPageOrder(board.core.Entities());
    for (auto _ : state) {
        // Each iteration overwrites the same file; pdf_bytes reads the last one written.
        benchmark::DoNotOptimize(ExportBoardPdf(board.core.Entities(), order, Qt::white, path, {}));
    }
    state.SetItemsProcessed(state.iterations() * board.core.Entities().EntityCount());
    state.counters["pdf_bytes"] = double(QFileInfo(path).size());
}
BENCHMARK(BM_ExportPdfShapes)->Unit(benchmark::kMillisecond);

// A document as the import leaves it: 20 pages, each an A4 page picture at
// 130 % (1032 × 1459) locked at the top-left with a few marks over it.
struct DocumentBoard
{
    // The first page is a named document page holding the first picture, and its id becomes the
    // root; the other 19 are sub-pages of that root with their picture set as background.
    DocumentBoard()
    {
        core.InitCanvas(kCanvasWidth, kCanvasHeight, 0, 100);
        std::mt19937 rng(7);
        std::uniform_int_distribution<int> x(0, 900), y(0, 1300), size(20, 120);
        for (int i = 0; i < kPages; ++i) {
            QImage page(1032, 1459, QImage::Format_RGB32);
            page.fill(Qt::white);
            {
                QPainter p(&page);
                p.setFont(QFont(QStringLiteral("Noto Sans CJK SC"), 14));
                for (int line = 0; line < 45; ++line) {
                    p.drawText(80, 90 + line * 30,
                               QStringLiteral("第 %1 页 第 %2 行：勾股定理 a² + b² = c²").arg(i + 1).arg(line + 1));
                }
                p.fillRect(600, 200, 300, 200, QColor(40, 120, 200));
            }
            // The PNGs go into the member directory, which lives as long as the board.
            const QString file = dir.path() + QStringLiteral("/page%1.png").arg(i + 1);
            page.save(file);
            if (i == 0) {
                core.NewPage(0, u"lesson.pdf", kPageDocument, false, false);
                root = core.CurrentPageId();
                core.AddImage(0, file, true, false, false, true);
            } else {
                core.NewSubPage(0, {}, root, kPageDocument, false, false);
                core.AddImageBK(0, file, true, false, false, true);
            }
            // Five marks per page using the first five shape tools, 100 marks across the document.
            for (int m = 0; m < 5; ++m)
                bench::DragShape(core, bench::kShapeTools[m], x(rng), y(rng), size(rng), size(rng));
        }
    }
    static constexpr int kPages = 20;
    QTemporaryDir dir;
    CElectronicPenCore core;
    int root = 0;
};

void BM_ExportPdfDocument(benchmark::State& state)
{
    // Static, so the 20 pages are rendered and saved only on the first run.
    static DocumentBoard board;
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/notes.pdf");
    const std::vector<int> order = BoardPageOrder(board.core.Entities());
    for (auto _ : state) {
        benchmark::DoNotOptimize(ExportBoardPdf(board.core.Entities(), order, Qt::white, path, {}));
    }
    // Items are the pages the export walks, as given by the page order.
    state.SetItemsProcessed(state.iterations() * std::int64_t(order.size()));
    state.counters["pdf_bytes"] = double(QFileInfo(path).size());
}
BENCHMARK(BM_ExportPdfDocument)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace slatix
