/*
 * Spawns Xvfb with its output silenced and reads back, through a pipe, the display number it
 * chooses. It then sets DISPLAY to that number until Stop kills and reaps the server and restores
 * the earlier value. ColourWindow opens its own XCB connection to whatever DISPLAY names and
 * creates one override-redirect window of a solid colour. Each change ends with a blocking round
 * trip, so the server has handled it before the call returns. Drawing calls share one mutex across
 * all windows, and an optional thread changes the colour until the destructor stops and joins it.
 */
#include "tests/Lensix/support/x_server.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <mutex>

extern char** environ;

namespace slatix::lensix::testing {

namespace {
std::mutex g_xcbMutex;  // the colour windows share nothing but this for flushes
}  // namespace

bool XvfbServer::Start(int width, int height, std::string& error)
{
    // Xvfb picks a free display number itself and reports it through a pipe,
    // so suites started side by side never fight over one.
    int fds[2];
    if (::pipe(fds) != 0) {
        error = "pipe failed";
        return false;
    }
    // The child finds the write end of the pipe at descriptor 3, the number passed to -displayfd.
    constexpr int kReportFd = 3;
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    // -noreset: the server must not restart (and refuse clients) each time its last client leaves.
    std::string a0 = "Xvfb", a1 = "-displayfd", a2 = std::to_string(kReportFd), a3 = "-screen", a4 = "0", a5 = screen,
                a6 = "-nolisten", a7 = "tcp", a8 = "-noreset";
    char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), a4.data(),
                    a5.data(), a6.data(), a7.data(), a8.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // Close our end first: it may itself be the number the report goes to.
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    // File actions run in the order they were added, so the read end is gone before the write end
    // is copied onto descriptor 3.
    posix_spawn_file_actions_adddup2(&actions, fds[1], kReportFd);
    pid_t pid = -1;
    const int err = posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (err != 0) {
        ::close(fds[0]);
        error = "cannot start Xvfb (is it installed?)";
        return false;
    }
    std::string number;
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (number.empty()) {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
        error = "Xvfb did not report a display";
        return false;
    }
    m_pid = pid;
    m_display = ":" + number;
    const char* previous = std::getenv("DISPLAY");
    m_hadDisplay = previous != nullptr;
    m_previousDisplay = previous ? previous : "";
    ::setenv("DISPLAY", m_display.c_str(), 1);
    return true;
}

void XvfbServer::Stop()
{
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGTERM);
    ::waitpid(m_pid, nullptr, 0);
    m_pid = -1;
    if (m_hadDisplay)
        ::setenv("DISPLAY", m_previousDisplay.c_str(), 1);
    else
        ::unsetenv("DISPLAY");
}

ColourWindow::ColourWindow(int x, int y, int width, int height, std::uint32_t rgb)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    // On failure m_conn stays null and m_window stays 0. ok() then reports false, and every other
    // method returns at once.
    if (!c || xcb_connection_has_error(c)) {
        if (c) xcb_disconnect(c);
        return;
    }
    m_conn = c;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    m_window = xcb_generate_id(c);
    // XCB takes values in ascending mask-bit order, back pixel then override redirect. The 1 turns
    // override redirect on, so no window manager places or frames the window.
    const std::uint32_t values[] = {rgb, 1};
    // Position and size are cut to the 16-bit fields of the X protocol, so they must fit those
    // ranges.
    xcb_create_window(c, XCB_COPY_FROM_PARENT, m_window, screen->root, std::int16_t(x), std::int16_t(y),
                      std::uint16_t(width), std::uint16_t(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(c, m_window);
    // A clear with width and height 0 covers the whole window and paints the background colour.
    xcb_clear_area(c, 0, m_window, 0, 0, 0, 0);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));  // round trip: drawn when we return
}

ColourWindow::~ColourWindow()
{
    m_stop = true;
    // The changer thread uses the connection, so it must be joined before the disconnect below.
    if (m_changer.joinable()) m_changer.join();
    if (m_conn) xcb_disconnect(static_cast<xcb_connection_t*>(m_conn));
}

void ColourWindow::SetColour(std::uint32_t rgb)
{
    auto* c = static_cast<xcb_connection_t*>(m_conn);
    if (!c) return;
    std::lock_guard lock(g_xcbMutex);
    // Only the background attribute changes. The clear that follows repaints the window with it.
    xcb_change_window_attributes(c, m_window, XCB_CW_BACK_PIXEL, &rgb);
    xcb_clear_area(c, 0, m_window, 0, 0, 0, 0);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

void ColourWindow::Move(int x, int y)
{
    auto* c = static_cast<xcb_connection_t*>(m_conn);
    if (!c) return;
    std::lock_guard lock(g_xcbMutex);
    const std::uint32_t values[] = {std::uint32_t(x), std::uint32_t(y)};
    xcb_configure_window(c, m_window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

void ColourWindow::SetFrameExtents(int left, int right, int top, int bottom)
{
    auto* c = static_cast<xcb_connection_t*>(m_conn);
    if (!c) return;
    std::lock_guard lock(g_xcbMutex);
    static constexpr char kName[] = "_NET_FRAME_EXTENTS";
    // The atom is looked up on each call. If the reply fails, nothing is set and there is no round
    // trip.
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof kName - 1, kName), nullptr);
    if (!atom) return;
    const std::uint32_t values[] = {std::uint32_t(left), std::uint32_t(right), std::uint32_t(top),
                                    std::uint32_t(bottom)};
    // Four 32-bit CARDINALs, in the order left, right, top, bottom.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, m_window, atom->atom, XCB_ATOM_CARDINAL, 32, 4, values);
    std::free(atom);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

void ColourWindow::StartChanging(int ms)
{
    m_changer = std::thread([this, ms] {
        std::uint32_t step = 0;
        while (!m_stop) {
            // Each 8-bit component is step times its own multiplier, masked to 0..255 and shifted
            // into 0xRRGGBB, so the colour differs between consecutive steps.
            SetColour(((step * 0x3F) & 0xFF) << 16 | ((step * 0x17) & 0xFF) << 8 | ((step * 0x29) & 0xFF));
            ++step;
            // m_stop is checked once per interval, so the destructor may wait up to ms
            // milliseconds for the join.
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        }
    });
}

}  // namespace slatix::lensix::testing
