/*
 * Wraps a COM capture control: Create makes the object by CLSID, checks that it also offers
 * IDispatch, creates its window under the parent, hides it, and then keeps both the control and a
 * dispatch driver. Each capture member is a late-bound call by DISPID through that driver; members
 * returning a long go through CallLongOr, which swaps in a fixed fallback when the call fails,
 * while void members drop failures, except evcSetFileFormat, which returns the HRESULT. Destroy
 * removes the window and drops both references; Create calls it first and the destructor calls it.
 */
#include "Slatix/recording/ui/lensix_ctrl1.h"

#include <QWidget>

#include "Lensix/control/lensix_ids.h"

namespace slatix {

using namespace lensix_ids;

namespace {

// Converts to UTF-16 for the string arguments of the calls.
BSTR Text(const QString& s) { return s.toStdU16String(); }

// Window handles travel as longs, as the control's type library declares them.
Variant Handle(HWND window) { return Variant::Long(std::int32_t(std::uint32_t(window))); }

}  // namespace

const CLSID& CLensixctrl1::DefaultClsid() { return CLSID_Lensix; }

CLensixctrl1::~CLensixctrl1() { Destroy(); }

HRESULT CLensixctrl1::Create(QWidget* parent, const QRect& rect, int controlId)
{
    // The overload that uses the capture control's own CLSID.
    return Create(CLSID_Lensix, parent, rect, controlId);
}

HRESULT CLensixctrl1::Create(const CLSID& clsid, QWidget* parent, const QRect& rect, int controlId)
{
    // Destroying first means a second Create drops the earlier control and its window before
    // making a new one.
    Destroy();
    // The immediately invoked lambda lets each failing step return its HRESULT while the outcome
    // is still recorded in m_createResult.
    m_createResult = [&]() -> HRESULT {
        ComPtr<IQtControl> control;
        HRESULT hr = CoCreateInstance(clsid, nullptr, IID_IQtControl, control.ReleaseAndGetAddressOf());
        if (FAILED(hr)) return hr;
        // The driver needs IDispatch; a control without it is refused with E_NOINTERFACE before
        // any window is made.
        ComPtr<IDispatch> dispatch = control.As<IDispatch>(IID_IDispatch);
        if (!dispatch) return E_NOINTERFACE;
        hr = control->CreateControlWindow(parent, rect, controlId);
        if (FAILED(hr)) return hr;
        if (QWidget* window = control->ControlWindow()) window->hide();
        // The members are set only after every step succeeded, so a failed Create leaves the
        // wrapper empty and IsCreated false.
        m_control = control;
        m_dispatch = DispatchDriver(dispatch);
        return S_OK;
    }();
    return m_createResult;
}

void CLensixctrl1::Destroy()
{
    // The control's window is destroyed before the references are released.
    if (m_control) m_control->DestroyControlWindow();
    m_dispatch = DispatchDriver();
    m_control.Reset();
}

QWidget* CLensixctrl1::Window() const { return m_control ? m_control->ControlWindow() : nullptr; }

// The call's HRESULT decides: on failure its result is discarded and fallback returned. Fallbacks
// are -1 for most members and 0 for evcIsRecording and evcSetRecordWindow.
std::int32_t CLensixctrl1::CallLongOr(DISPID id, std::vector<Variant> args, std::int32_t fallback) const
{
    HRESULT hr = S_OK;
    const std::int32_t result = m_dispatch.CallLong(id, std::move(args), &hr);
    return SUCCEEDED(hr) ? result : fallback;
}

void CLensixctrl1::AboutBox() { m_dispatch.CallVoid(DISPID_ABOUTBOX); }

std::int32_t CLensixctrl1::evcStart(const QString& saveFileName, HWND window, std::int32_t left, std::int32_t top,
                                    std::int32_t width, std::int32_t height)
{
    return CallLongOr(DISPID_evcStart,
                      {Variant::Bstr(Text(saveFileName)), Handle(window), Variant::Long(left), Variant::Long(top),
                       Variant::Long(width), Variant::Long(height)},
                      -1);
}

std::int32_t CLensixctrl1::evcStop(std::int32_t flag) { return CallLongOr(DISPID_evcStop, {Variant::Long(flag)}, -1); }

// A failed call reads as not recording.
std::int32_t CLensixctrl1::evcIsRecording() { return CallLongOr(DISPID_evcIsRecording, {}, 0); }

// No fallback here: whatever CallBstr yields is converted as it is.
QString CLensixctrl1::GetVersion() { return QString::fromStdU16String(m_dispatch.CallBstr(DISPID_GetVersion)); }

std::int32_t CLensixctrl1::evcPause(std::int32_t flag)
{
    return CallLongOr(DISPID_evcPause, {Variant::Long(flag)}, -1);
}

std::int32_t CLensixctrl1::evcResume(std::int32_t flag)
{
    return CallLongOr(DISPID_evcResume, {Variant::Long(flag)}, -1);
}

std::int32_t CLensixctrl1::evcRun(std::int32_t flag) { return CallLongOr(DISPID_evcRun, {Variant::Long(flag)}, -1); }

std::int32_t CLensixctrl1::evcInitSound(std::int32_t flag)
{
    return CallLongOr(DISPID_evcInitSound, {Variant::Long(flag)}, -1);
}

std::int32_t CLensixctrl1::evcSetRecordWindow(HWND window)
{
    return CallLongOr(DISPID_evcSetRecordWindow, {Handle(window)}, 0);
}

void CLensixctrl1::evcSetVideoFps(std::int32_t frameDuration)
{
    // Like the other void members, a failed call is not reported.
    m_dispatch.CallVoid(DISPID_evcSetVideoFps, {Variant::Long(frameDuration)});
}

std::int32_t CLensixctrl1::evcStartCaptureVideo(const QString& saveFileName, HWND owner)
{
    return CallLongOr(DISPID_evcStartCaptureVideo, {Variant::Bstr(Text(saveFileName)), Handle(owner)}, -1);
}

void CLensixctrl1::evcHandleGraphEvent() { m_dispatch.CallVoid(DISPID_evcHandleGraphEvent); }

void CLensixctrl1::evcCloseVideoCapture() { m_dispatch.CallVoid(DISPID_evcCloseVideoCapture); }

void CLensixctrl1::evcNotifyVideoOwnerMessage(HWND window, std::int32_t message, std::int32_t wParam,
                                              std::int32_t lParam)
{
    m_dispatch.CallVoid(DISPID_evcNotifyVideoOwnerMessage,
                        {Handle(window), Variant::Long(message), Variant::Long(wParam), Variant::Long(lParam)});
}

void CLensixctrl1::evcResizeVideoWindow() { m_dispatch.CallVoid(DISPID_evcResizeVideoWindow); }

void CLensixctrl1::evcCaptureVideoPause() { m_dispatch.CallVoid(DISPID_evcCaptureVideoPause); }

void CLensixctrl1::evcCaptureVideoResume() { m_dispatch.CallVoid(DISPID_evcCaptureVideoResume); }

void CLensixctrl1::evcCaptureAVConfig(std::int32_t value)
{
    m_dispatch.CallVoid(DISPID_evcCaptureAVConfig, {Variant::Long(value)});
}

void CLensixctrl1::evcCaptureImageSaveBitMap(const QString& saveFileName)
{
    m_dispatch.CallVoid(DISPID_evcCaptureImageSaveBitMap, {Variant::Bstr(Text(saveFileName))});
}

void CLensixctrl1::evcSetAudioMixMode(std::int32_t mixMode)
{
    m_dispatch.CallVoid(DISPID_evcSetAudioMixMode, {Variant::Long(mixMode)});
}

void CLensixctrl1::evcSetAudioDeNoiseMode(std::int32_t deNoiseMode)
{
    m_dispatch.CallVoid(DISPID_evcSetAudioDeNoiseMode, {Variant::Long(deNoiseMode)});
}

HRESULT CLensixctrl1::evcSetFileFormat(std::int32_t format)
{
    // The only void-style member that returns its HRESULT, so callers can tell whether the format
    // was taken.
    return m_dispatch.CallVoid(DISPID_evcSetFileFormat, {Variant::Long(format)});
}

}  // namespace slatix
