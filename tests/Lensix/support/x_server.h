#pragma once
// A private X server (Xvfb) for a suite, and plain coloured windows on it.
// The server takes a free display number of its choice and is stopped
// with the object; DISPLAY points at it meanwhile.

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace slatix::lensix::testing {

class XvfbServer
{
public:
    XvfbServer() = default;
    ~XvfbServer() { Stop(); }
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // False (with the reason) when Xvfb is missing or does not come up.
    bool Start(int width, int height, std::string& error);
    void Stop();
    const std::string& Display() const { return m_display; }

private:
    pid_t m_pid = -1;
    std::string m_display;
    std::string m_previousDisplay;
    bool m_hadDisplay = false;
};

// An undecorated window of one colour (0xRRGGBB) at a fixed place on the
// current DISPLAY. With Change running it cycles through colours.
class ColourWindow
{
public:
    ColourWindow(int x, int y, int width, int height, std::uint32_t rgb);
    ~ColourWindow();
    ColourWindow(const ColourWindow&) = delete;
    ColourWindow& operator=(const ColourWindow&) = delete;

    bool ok() const { return m_window != 0; }
    std::uint32_t Window() const { return m_window; }
    void SetColour(std::uint32_t rgb);
    void Move(int x, int y);
    // Says, as a window manager would, how wide a frame is drawn around it.
    void SetFrameExtents(int left, int right, int top, int bottom);
    // Changes the colour every `ms` milliseconds on a thread of its own.
    void StartChanging(int ms);

private:
    void* m_conn = nullptr;  // xcb_connection_t
    std::uint32_t m_window = 0;
    std::thread m_changer;
    std::atomic<bool> m_stop{false};
};

}  // namespace slatix::lensix::testing
