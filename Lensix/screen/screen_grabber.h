#pragma once
// The screen behind an interface: its size, where a window is on it, and
// copies of rectangles of it. The X11 implementation reads the root window
// through xcb with MIT-SHM (plain GetImage where shared memory is not
// available); tests substitute their own.
//
// Threads: implementations are safe to call from any one thread at a time.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Lensix/graph/results.h"
#include "lib/core/wintypes.h"

namespace slatix::lensix {

class ScreenGrabber
{
public:
    virtual ~ScreenGrabber() = default;
    virtual int ScreenWidth() = 0;
    virtual int ScreenHeight() = 0;
    // The native window's rectangle on the screen, its frame included when the
    // window manager says how big the frame is. False for an unknown window.
    virtual bool WindowRect(std::uint32_t window, RECT& out) = 0;
    // The native window's own area on the screen, never its frame.
    virtual bool ClientRect(std::uint32_t window, RECT& out) { return WindowRect(window, out); }
    // Copies the screen's pixels in (x, y, width, height) as 32-bit BGRX into
    // `out`, row by row `stride` bytes apart, the top row first. Pixels of the
    // rectangle that lie off the screen are not written. False when the
    // server refused.
    virtual bool Grab(int x, int y, int width, int height, std::uint8_t* out, std::ptrdiff_t stride) = 0;
    // The screen rectangles drawn on since the previous call (none: nothing
    // changed). False when the grabber cannot tell; then anything may have.
    // Call it before grabbing, so what is drawn meanwhile is reported next time.
    virtual bool TakeChanges(std::vector<RECT>& out)
    {
        out.clear();
        return false;
    }
};

// Connects to the X server named by $DISPLAY. Fails with a plain reason when
// the session is Wayland, no X server answers, or the screen's pixel format is
// not 32-bit.
HRESULT OpenX11Grabber(std::unique_ptr<ScreenGrabber>& out, std::string& error);

using GrabberFactory = std::function<HRESULT(std::unique_ptr<ScreenGrabber>&, std::string&)>;

// What a window handle stands for on the screen. Most of the product's
// windows are drawn inside a native top-level window rather than owning one,
// so a handle resolves to that native window and, for a window inside it, the
// part of it the window covers.
struct WindowTarget
{
    std::uint32_t window = 0;
    // In the native window's own coordinates; empty means the whole window,
    // frame included.
    RECT part{};
};

// Window handles the capture control receives are the product's own handles;
// the control installs a resolver that turns one into a target. Without one a
// handle is taken to be the native window itself. The resolver runs on the
// thread that calls ResolveWindow (the UI thread in the product).
void SetWindowResolver(std::function<WindowTarget(std::uintptr_t)> resolver);
WindowTarget ResolveWindow(std::uintptr_t handle);
// Where the target is on the screen now. False when its window is unknown.
bool TargetRect(ScreenGrabber& grabber, const WindowTarget& target, RECT& out);

}  // namespace slatix::lensix
