// slatix-bench-board COUNT OUT.ep: writes a one-page whiteboard file of COUNT
// mixed shapes (one text in twenty) made through the drawing tools, the page the
// render comparison (compare_render.sh) times.

#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <random>

#include "Slatix/engine/core/electronic_pen_core.h"
#include "Slatix/engine/file/board_file.h"
#include "bench/engine/drag_shape.h"
#include "lib/archive/atomic_file.h"

namespace {

int run(int argc, char** argv)
{
    // Keeps any platform already set in the environment and otherwise uses offscreen, so the tool
    // runs without a display; it must be set before the QGuiApplication below is made, because
    // that is when Qt reads it.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: slatix-bench-board COUNT OUT.ep\n");
        return 2;
    }
    // atoi gives 0 for text that is not a number, so such a COUNT fails the range check below and
    // the tool exits with 2.
    const int count = std::atoi(argv[1]);
    if (count <= 0 || count > 1'000'000) {
        std::fprintf(stderr, "slatix-bench-board: COUNT is 1 to 1000000\n");
        return 2;
    }
    using namespace slatix;
    CElectronicPenCore core;
    core.InitCanvas(kCanvasWidth, kCanvasHeight, 0, 100);
    core.NewPage(0, {}, kPageWhiteboard, false, false);
    // The fixed seed makes the same COUNT always produce the same page.
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> x(0, kCanvasWidth - 120);
    std::uniform_int_distribution<int> y(0, kCanvasHeight - 120);
    std::uniform_int_distribution<int> size(10, 110);
    std::uniform_int_distribution<int> colour(0, 0xFFFFFF);
    for (int i = 0; i < count; ++i) {
        const int x0 = x(rng), y0 = y(rng), w = size(rng), h = size(rng);
        // Every twentieth item (i = 19, 39, …) is a text instead of a shape, labelled by i % 26,
        // for example 'T' for i = 19; it uses up the position and size draws but not the two
        // colour draws.
        if (i % 20 == 19) {
            core.AddText(0, u"Notes " + std::u16string(1, char16_t(u'A' + i % 26)), false, x0, y0);
            continue;
        }
        // Shapes at i = 0, 3, 6, … are filled; the fill flag and both colours are set again before
        // every shape.
        core.MutableAttributes().Set(kAttrFillFlag, i % 3 == 0 ? 1 : 0);
        core.MutableAttributes().SetColor(kAttrPenColor, COLORREF(colour(rng)));
        core.MutableAttributes().SetColor(kAttrFillColor, COLORREF(colour(rng)));
        bench::DragShape(core, bench::kShapeTools[i % 6], x0, y0, w, h);
    }
    const std::vector<std::uint8_t> bytes = SaveBoardToBytes(core, false, false);
    // An empty string means the write succeeded; any message is printed and the exit code is 1,
    // while usage errors exit with 2.
    const std::string problem = WriteFileAtomically(argv[2], bytes);
    if (!problem.empty()) {
        std::fprintf(stderr, "slatix-bench-board: %s\n", problem.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // Anything run throws is reported on stderr and gives exit code 1.
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "slatix-bench-board: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "slatix-bench-board: failed\n");
    }
    return 1;
}
