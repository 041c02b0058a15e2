// The real capture control: CLensixctrl1 (the Lensix control made by CLSID,
// its window a hidden child of the sub tool bar with control ID 7788) seen
// through the members the recording bars call.

#include "Slatix/recording/ui/lensix_ctrl1.h"
#include "Slatix/recording/ui/recording_front.h"

namespace slatix {

namespace {

// Control ID given to the capture control's window under the bar.
constexpr int kControlId = 7788;

// Adapts CLensixctrl1 to ICaptureControl. Members whose wrapped call returns nothing answer 0
// whatever happened; the others pass on the control's own result.
class LensixCapture final : public ICaptureControl
{
public:
    // Success follows the HRESULT of CLensixctrl1::Create with an empty rectangle.
    bool Create(QWidget* bar) { return SUCCEEDED(m_ctrl.Create(bar, QRect(), kControlId)); }

    std::int32_t evcSetVideoFps(std::int32_t frameDuration) override
    {
        m_ctrl.evcSetVideoFps(frameDuration);
        return 0;
    }
    std::int32_t evcInitSound(std::int32_t flag) override { return m_ctrl.evcInitSound(flag); }
    std::int32_t evcStart(const QString& path, HWND window, std::int32_t left, std::int32_t top, std::int32_t width,
                          std::int32_t height) override
    {
        return m_ctrl.evcStart(path, window, left, top, width, height);
    }
    std::int32_t evcSetAudioMixMode(std::int32_t mode) override
    {
        m_ctrl.evcSetAudioMixMode(mode);
        return 0;
    }
    std::int32_t evcSetAudioDeNoiseMode(std::int32_t mode) override
    {
        m_ctrl.evcSetAudioDeNoiseMode(mode);
        return 0;
    }
    std::int32_t evcRun(std::int32_t flag) override { return m_ctrl.evcRun(flag); }
    std::int32_t evcPause(std::int32_t flag) override { return m_ctrl.evcPause(flag); }
    std::int32_t evcResume(std::int32_t flag) override { return m_ctrl.evcResume(flag); }
    std::int32_t evcStop(std::int32_t flag) override { return m_ctrl.evcStop(flag); }
    std::int32_t evcCaptureAVConfig(std::int32_t which) override
    {
        m_ctrl.evcCaptureAVConfig(which);
        return 0;
    }
    std::int32_t evcSetFileFormat(std::int32_t format) override
    {
        // The HRESULT becomes 0 on success and -1 on failure, e.g. for a control without the
        // member.
        return SUCCEEDED(m_ctrl.evcSetFileFormat(format)) ? 0 : -1;
    }

    // Direct access to the wrapped control for members the interface does not carry.
    CLensixctrl1* Lensix() override { return &m_ctrl; }

private:
    CLensixctrl1 m_ctrl;
};

}  // namespace

// Null when the control cannot be created, so callers must check before use.
std::unique_ptr<ICaptureControl> CreateLensixCapture(QWidget* bar)
{
    auto capture = std::make_unique<LensixCapture>();
    if (!capture->Create(bar)) return nullptr;
    return capture;
}

}  // namespace slatix
