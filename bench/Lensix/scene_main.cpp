// lensix-bench-scene [SECONDS]: fills the X screen with a moving, changing
// picture (bars that shift and recolour, a block that travels), redrawn 30
// times a second, so screen recorders have real work to encode. Runs until
// killed or for SECONDS.

#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 1e9;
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
