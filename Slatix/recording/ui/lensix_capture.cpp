// The real capture control: the Lensix control created by CLSID through the
// object layer, its window a hidden child of the sub tool bar (control ID
// 7788), driven by DISPID.

#include <QWidget>

#include "Lensix/control/lensix_ids.h"
#include "Slatix/recording/ui/recording_front.h"
#include "platform/com/com.h"

namespace slatix {

namespace {

constexpr int kControlId = 7788;
// Added by the capture engine for the file format choice.
constexpr DISPID kDispidSetFileFormat = 22;

class LensixCapture final : public ICaptureControl
{
public:
    ~LensixCapture() override
    {
        if (m_control) m_control->DestroyControlWindow();
    }

    HRESULT Create(QWidget* bar)
    {
        ComPtr<IQtControl> control;
        HRESULT hr =
            CoCreateInstance(lensix_ids::CLSID_Lensix, nullptr, IID_IQtControl, control.ReleaseAndGetAddressOf());
        if (FAILED(hr)) return hr;
        ComPtr<IDispatch> dispatch = control.As<IDispatch>(IID_IDispatch);
        if (!dispatch) return E_NOINTERFACE;
        hr = control->CreateControlWindow(bar, QRect(), kControlId);
        if (FAILED(hr)) return hr;
        if (QWidget* window = control->ControlWindow()) window->hide();
        m_control = control;
        m_dispatch = DispatchDriver(dispatch);
        return S_OK;
    }

    std::int32_t evcSetVideoFps(std::int32_t frameDuration) override
    {
        return call(lensix_ids::DISPID_evcSetVideoFps, {Variant::Long(frameDuration)});
    }
    std::int32_t evcInitSound(std::int32_t reserved) override
    {
        return call(lensix_ids::DISPID_evcInitSound, {Variant::Long(reserved)});
    }
    std::int32_t evcStart(const QString& path, HWND window, std::int32_t left, std::int32_t top, std::int32_t width,
                          std::int32_t height) override
    {
        return call(lensix_ids::DISPID_evcStart,
                    {Variant::Bstr(path.toStdU16String()), Variant::Long(std::int32_t(window)), Variant::Long(left),
                     Variant::Long(top), Variant::Long(width), Variant::Long(height)});
    }
    std::int32_t evcSetAudioMixMode(std::int32_t mode) override
    {
        return call(lensix_ids::DISPID_evcSetAudioMixMode, {Variant::Long(mode)});
    }
    std::int32_t evcSetAudioDeNoiseMode(std::int32_t mode) override
    {
        return call(lensix_ids::DISPID_evcSetAudioDeNoiseMode, {Variant::Long(mode)});
    }
    std::int32_t evcRun(std::int32_t r) override { return call(lensix_ids::DISPID_evcRun, {Variant::Long(r)}); }
    std::int32_t evcPause(std::int32_t r) override { return call(lensix_ids::DISPID_evcPause, {Variant::Long(r)}); }
    std::int32_t evcResume(std::int32_t r) override { return call(lensix_ids::DISPID_evcResume, {Variant::Long(r)}); }
    std::int32_t evcStop(std::int32_t r) override { return call(lensix_ids::DISPID_evcStop, {Variant::Long(r)}); }
    std::int32_t evcCaptureAVConfig(std::int32_t which) override
    {
        return call(lensix_ids::DISPID_evcCaptureAVConfig, {Variant::Long(which)});
    }
    std::int32_t evcSetFileFormat(std::int32_t format) override
    {
        return call(kDispidSetFileFormat, {Variant::Long(format)});
    }

private:
    std::int32_t call(DISPID id, std::vector<Variant> args)
    {
        Variant result;
        const HRESULT hr = m_dispatch.InvokeMethod(id, std::move(args), &result);
        if (FAILED(hr)) return -1;
        return result.vt() == VT_I4 ? result.lVal() : 0;
    }

    ComPtr<IQtControl> m_control;
    DispatchDriver m_dispatch;
};

}  // namespace

std::unique_ptr<ICaptureControl> CreateLensixCapture(QWidget* bar)
{
    auto capture = std::make_unique<LensixCapture>();
    if (FAILED(capture->Create(bar))) return nullptr;
    return capture;
}

}  // namespace slatix
