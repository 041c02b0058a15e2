/*
 * Hosts the whiteboard control through a COM-style object layer. Create makes the control by
 * CLSID, advises the event sink on its event source, has it create a window, and only then keeps
 * the interface and a dispatch driver. Each control method is a single call by DISPID, with
 * strings passed as UTF-16 BSTRs. Destroy undoes creation in reverse order and also runs from the
 * destructor; it checks each member before using it.
 */
#include "SlatixRecorder/slatix_ctrl_wrapper.h"

#include "Slatix/control/slatix_ids.h"

namespace slatix {

using namespace slatix_ids;

namespace {
// Both helpers go through std::u16string, so text passes as UTF-16 in both directions.
BSTR Text(const QString& s) { return s.toStdU16String(); }
QString FromText(const BSTR& s) { return QString::fromStdU16String(s); }
}  // namespace

CSlatixctrl1::~CSlatixctrl1() { Destroy(); }

HRESULT CSlatixctrl1::Create(const CLSID& clsid, QWidget* parent, const QRect& rect, int controlId)
{
    ComPtr<IQtControl> control;
    // ReleaseAndGetAddressOf releases any pointer already held before receiving the new one.
    HRESULT hr = CoCreateInstance(clsid, nullptr, IID_IQtControl, control.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
    ComPtr<IDispatch> dispatch = control.As<IDispatch>(IID_IDispatch);
    // Without IDispatch the control can't be called by DISPID, so creation stops here, before a
    // window is made.
    if (!dispatch) return E_NOINTERFACE;
    m_source = control.As<IEventSource>(IID_IEventSource);
    // Events are advised before the window exists, so events raised while it is created reach the
    // sink. A control with no event source is accepted and leaves the cookie at 0.
    if (m_source) m_source->Advise(DIID__DSlatixEvents, m_sink.Get(), &m_cookie);
    hr = control->CreateControlWindow(parent, rect, controlId);
    // If this fails, m_control and m_dispatch stay empty and IsCreated keeps returning false.
    if (FAILED(hr)) return hr;
    m_control = control;
    m_dispatch = DispatchDriver(dispatch);
    return S_OK;
}

void CSlatixctrl1::Destroy()
{
    // A cookie of 0 means no advise took place.
    if (m_source && m_cookie != 0) m_source->Unadvise(m_cookie);
    m_cookie = 0;
    m_source.Reset();
    // The control's window is destroyed before the interface that owns it is released.
    if (m_control) m_control->DestroyControlWindow();
    m_dispatch = DispatchDriver();
    m_control.Reset();
}

QWidget* CSlatixctrl1::Window() const { return m_control ? m_control->ControlWindow() : nullptr; }

bool CSlatixctrl1::TranslateAccelerator(const MSG& msg) const
{
    // Any result other than S_OK, S_FALSE included, counts as not handled, and so does having no
    // control.
    return m_control && m_control->TranslateAccelerator(msg) == S_OK;
}

std::int16_t CSlatixctrl1::ConnectToServer(const QString& ip, std::int32_t port, const QString& roomId,
                                           const QString& user)
{
    return m_dispatch.CallShort(DISPID_ConnectToServer, {Variant::Bstr(Text(ip)), Variant::Long(port),
                                                         Variant::Bstr(Text(roomId)), Variant::Bstr(Text(user))});
}

void CSlatixctrl1::DisConnectServer() { m_dispatch.CallVoid(DISPID_DisConnectServer); }

void CSlatixctrl1::SetRole(std::int32_t role) { m_dispatch.CallVoid(DISPID_SetRole, {Variant::Long(role)}); }

std::int32_t CSlatixctrl1::InitWhiteBoard(std::int32_t role)
{
    return m_dispatch.CallLong(DISPID_InitWhiteBoard, {Variant::Long(role)});
}

std::int32_t CSlatixctrl1::TestCommand(std::int32_t count, std::int32_t interval)
{
    return m_dispatch.CallLong(DISPID_TestCommand, {Variant::Long(count), Variant::Long(interval)});
}

std::int32_t CSlatixctrl1::IsInitOk() { return m_dispatch.CallLong(DISPID_IsInitOk); }

QString CSlatixctrl1::GetVersion() { return FromText(m_dispatch.CallBstr(DISPID_GetVersion)); }

std::int32_t CSlatixctrl1::EnableFullScreen(std::int32_t enable)
{
    return m_dispatch.CallLong(DISPID_EnableFullScreen, {Variant::Long(enable)});
}

std::int32_t CSlatixctrl1::IsRecording() { return m_dispatch.CallLong(DISPID_IsRecording); }

std::int32_t CSlatixctrl1::testControl(const QString& cmd, const QString& arg)
{
    return m_dispatch.CallLong(DISPID_testControl, {Variant::Bstr(Text(cmd)), Variant::Bstr(Text(arg))});
}

QString CSlatixctrl1::GetTotalInfo(std::int32_t flag, std::int32_t* p)
{
    // LongRef lets the control write a second result back through p.
    return FromText(m_dispatch.CallBstr(DISPID_GetTotalInfo, {Variant::Long(flag), Variant::LongRef(p)}));
}

void CSlatixctrl1::DoPresentation() { m_dispatch.CallVoid(DISPID_DoPresentation); }

std::int32_t CSlatixctrl1::GetIsRecordStatus() { return m_dispatch.CallLong(DISPID_GetIsRecordStatus); }

}  // namespace slatix
