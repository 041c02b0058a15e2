#pragma once
// What the recording bars ask of the capture control, member by member with
// the control's own names and results (0 success, -1 failure). The real one
// wraps the Lensix control created by CLSID; tests give a fake that records
// the calls. UI thread only.

#include <QString>
#include <cstdint>

#include "platform/win/messages.h"

namespace slatix {

class CLensixctrl1;

class ICaptureControl
{
public:
    virtual ~ICaptureControl() = default;
    virtual std::int32_t evcSetVideoFps(std::int32_t frameDuration) = 0;
    virtual std::int32_t evcInitSound(std::int32_t reserved) = 0;
    virtual std::int32_t evcStart(const QString& path, HWND window, std::int32_t left, std::int32_t top,
                                  std::int32_t width, std::int32_t height) = 0;
    virtual std::int32_t evcSetAudioMixMode(std::int32_t mode) = 0;
    virtual std::int32_t evcSetAudioDeNoiseMode(std::int32_t mode) = 0;
    virtual std::int32_t evcRun(std::int32_t reserved) = 0;
    virtual std::int32_t evcPause(std::int32_t reserved) = 0;
    virtual std::int32_t evcResume(std::int32_t reserved) = 0;
    virtual std::int32_t evcStop(std::int32_t reserved) = 0;
    virtual std::int32_t evcCaptureAVConfig(std::int32_t which) = 0;
    // 0 = .wmv (WMV/WMA), 1 = .mp4 (H.264/AAC).
    virtual std::int32_t evcSetFileFormat(std::int32_t format) = 0;
    // The Lensix control behind this one, for the camera page that shares it; null for others.
    virtual CLensixctrl1* Lensix() { return nullptr; }
};

}  // namespace slatix
