#pragma once
// Cameras behind an interface: the first video input of the system, opened
// at a requested size, delivering 24-bit frames in the layout of a bottom-up
// DIB (BGR, rows padded to 4 bytes, last row first), and its adjustable
// controls. The V4L2 implementation goes through libv4l2, which converts
// whatever the camera sends; tests substitute their own cameras.
//
// Threads: ReadFrame is called from the camera source's streaming thread,
// everything else from the UI thread; implementations serialise the two.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Lensix/graph/results.h"

namespace slatix::lensix {

struct CameraControl
{
    enum class Kind { Integer, Boolean, Menu, Button };
    std::uint32_t id = 0;
    std::string name;
    Kind kind = Kind::Integer;
    std::int32_t minimum = 0, maximum = 0, step = 1, defaultValue = 0;
    std::vector<std::pair<std::int32_t, std::string>> menu;  // Menu: value, label
};

class CameraDevice
{
public:
    virtual ~CameraDevice() = default;
    virtual std::string Name() const = 0;
    // Asks for width × height; the camera answers with the size it will send.
    virtual HRESULT SetFormat(int width, int height, int& actualWidth, int& actualHeight) = 0;
    virtual HRESULT StartStreaming() = 0;
    virtual void StopStreaming() = 0;
    // Waits up to `timeoutMs` for the next frame and writes it as a bottom-up
    // 24-bit DIB into `out` (resized to fit). S_FALSE on time-out.
    virtual HRESULT ReadFrame(std::vector<std::uint8_t>& out, int timeoutMs) = 0;

    virtual std::vector<CameraControl> Controls() = 0;
    virtual HRESULT GetControl(std::uint32_t id, std::int32_t& value) = 0;
    virtual HRESULT SetControl(std::uint32_t id, std::int32_t value) = 0;
};

// The first camera, or nothing when the system has none (the no-camera path).
using CameraFinder = std::function<std::unique_ptr<CameraDevice>()>;
std::unique_ptr<CameraDevice> FindFirstV4l2Camera();

}  // namespace slatix::lensix
