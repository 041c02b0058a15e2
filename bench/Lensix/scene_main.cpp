// lensix-bench-scene [--lesson] [SECONDS]: fills the X screen with a window
// that screen recorders have work to encode, until killed or for SECONDS.
// Prints "window 0x…" (the window's id) on standard output once it is shown.
//
// Default: a moving, changing picture (bars that shift and recolour, a block
// that travels), redrawn 30 times a second.
// --lesson: what a lesson mostly is: a still board (white, ruled, a few
// coloured blocks) on which one pen stroke is being written, a short segment
// 60 times a second, line after line.

#include <xcb/xcb.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

void Fill(xcb_connection_t* c, xcb_window_t win, xcb_gcontext_t gc, std::uint32_t colour, int x, int y, int w, int h)
{
    xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &colour);
    const xcb_rectangle_t r{std::int16_t(x), std::int16_t(y), std::uint16_t(w), std::uint16_t(h)};
    xcb_poly_fill_rectangle(c, win, gc, 1, &r);
}

// The board, drawn once.
void DrawBoard(xcb_connection_t* c, xcb_window_t win, xcb_gcontext_t gc, int w, int h)
{
    Fill(c, win, gc, 0xFFFFFF, 0, 0, w, h);
    for (int y = 120; y < h; y += 90) Fill(c, win, gc, 0xC8D8E8, 0, y, w, 1);
    Fill(c, win, gc, 0x2050A0, 60, 30, 520, 50);         // a title
    Fill(c, win, gc, 0xE0A020, w - 420, 150, 360, 240);  // a picture
    Fill(c, win, gc, 0x208040, w - 420, 420, 360, 160);
}

// Writes one pen stroke, a segment per call, as a line of handwriting that
// wraps at the right edge and starts over at the top.
class Pen
{
public:
    Pen(int w, int h) : m_w(w), m_h(h) {}
    void Step(xcb_connection_t* c, xcb_window_t win, xcb_gcontext_t gc)
    {
        const double t = m_step++ * 0.12;
        const int line = int(m_x / double(m_w - 560));
        const int baseY = 190 + (line % std::max(1, (m_h - 260) / 90)) * 90;
        const int x = 60 + int(m_x) % (m_w - 560);
        const int y = baseY + int(22 * std::sin(t) + 10 * std::sin(2.7 * t));
        if (m_havePrevious && x > m_px) {
            const xcb_point_t points[] = {{std::int16_t(m_px), std::int16_t(m_py)}, {std::int16_t(x), std::int16_t(y)}};
            xcb_poly_line(c, XCB_COORD_MODE_ORIGIN, win, gc, 2, points);
        }
        m_px = x;
        m_py = y;
        m_havePrevious = true;
        m_x += 3.0;
    }

private:
    int m_w, m_h;
    long m_step = 0;
    double m_x = 0;
    int m_px = 0, m_py = 0;
    bool m_havePrevious = false;
};

}  // namespace

int main(int argc, char** argv)
{
    bool lesson = false;
    double seconds = 1e9;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--lesson") == 0)
            lesson = true;
        else
            seconds = std::atof(argv[i]);
    }
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (!c || xcb_connection_has_error(c)) {
        std::fprintf(stderr, "lensix-bench-scene: no X server\n");
        return 1;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const int w = screen->width_in_pixels, h = screen->height_in_pixels;
    const xcb_window_t win = xcb_generate_id(c);
    const std::uint32_t attrs[] = {0, 1};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, win, screen->root, 0, 0, std::uint16_t(w), std::uint16_t(h), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT,
                      attrs);
    xcb_map_window(c, win);
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, win, 0, nullptr);

    std::printf("window 0x%x\n", unsigned(win));
    std::fflush(stdout);

    if (lesson) {
        DrawBoard(c, win, gc, w, h);
        const std::uint32_t pen[] = {0x101010, 4, XCB_LINE_STYLE_SOLID, XCB_CAP_STYLE_ROUND, XCB_JOIN_STYLE_ROUND};
        xcb_change_gc(c, gc,
                      XCB_GC_FOREGROUND | XCB_GC_LINE_WIDTH | XCB_GC_LINE_STYLE | XCB_GC_CAP_STYLE | XCB_GC_JOIN_STYLE,
                      pen);
        xcb_flush(c);
        Pen writer(w, h);
        const auto start = std::chrono::steady_clock::now();
        for (int tick = 0;; ++tick) {
            const auto due = start + std::chrono::microseconds(16667LL * tick);
            if (std::chrono::duration<double>(due - start).count() > seconds) break;
            writer.Step(c, win, gc);
            xcb_flush(c);
            std::this_thread::sleep_until(due);
        }
        xcb_disconnect(c);
        return 0;
    }

    constexpr int kBars = 48;
    const auto start = std::chrono::steady_clock::now();
    for (int frame = 0;; ++frame) {
        const auto due = start + std::chrono::microseconds(33333LL * frame);
        if (std::chrono::duration<double>(due - start).count() > seconds) break;
        for (int i = 0; i < kBars; ++i) {
            const std::uint32_t colour = std::uint32_t(((i * 37 + frame * 5) & 0xFF) << 16 |
                                                       ((i * 11 + frame * 3) & 0xFF) << 8 | ((i * 23 + frame) & 0xFF));
            xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &colour);
            const int x = ((i * w) / kBars + frame * 7) % w;
            const xcb_rectangle_t bar{std::int16_t(x), 0, std::uint16_t(w / kBars + 1), std::uint16_t(h)};
            xcb_poly_fill_rectangle(c, win, gc, 1, &bar);
        }
        const std::uint32_t white = 0xFFFFFF;
        xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &white);
        const xcb_rectangle_t block{std::int16_t((frame * 13) % (w - 200)), std::int16_t((frame * 9) % (h - 200)), 200,
                                    200};
        xcb_poly_fill_rectangle(c, win, gc, 1, &block);
        xcb_flush(c);
        std::this_thread::sleep_until(due);
    }
    xcb_disconnect(c);
    return 0;
}
