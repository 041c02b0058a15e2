/*
 * Receives PowerPoint application events through IDispatch::Invoke. Each call is checked for a
 * null interface id, a DISPID inside the table's range and the expected argument count before
 * anything is done. When a slide show begins, the sink sets the show window's height, width, top
 * and left. When it ends, the sink posts kMsgPptShowEnded to the window stored by
 * SetPptNotifyWindow. The object frees itself when its plain reference count reaches zero.
 */
#include "Slatix/documents/ppt_event_sink.h"

#include "Slatix/contract/contract.h"
#include "Slatix/documents/slide_show.h"
#include "platform/com/query_interface.h"
#include "platform/core/trace.h"

namespace slatix {

namespace {

// Process-wide and 0 until SetPptNotifyWindow is called. It is read at the moment each show ends,
// so a later call redirects the message.
HWND g_hNotifyWindow = 0;

// Each event's argument count, from the first event's DISPID on.
constexpr DISPID kFirstEvent = 2001;
constexpr DISPID kLastEvent = 2015;
constexpr std::size_t kArgumentCounts[] = {1, 2, 2, 1, 1, 1, 1, 1, 2, 2, 1, 1, 1, 1, 1};
// Ties the table's length to the DISPID range, so a changed range with an unchanged table fails to
// compile.
static_assert(std::size(kArgumentCounts) == kLastEvent - kFirstEvent + 1);

// Puts one position or size of the show window, in points.
void PutWindowValue(IDispatch& window, DISPID id, std::int32_t points)
{
    Variant value = Variant::Long(points);
    window.Invoke(id, DISPATCH_PROPERTYPUT, std::span<Variant>(&value, 1), nullptr);
}

}  // namespace

void SetPptNotifyWindow(HWND window) { g_hNotifyWindow = window; }
HWND PptNotifyWindow() { return g_hNotifyWindow; }

HRESULT PPTEventSink::QueryInterface(const IID& iid, void** object)
{
    IDispatch* dispatch = this;
    // All three interface ids give the same IDispatch pointer.
    return AnswerQueryInterface(iid, object,
                                {{IID_IUnknown, dispatch}, {IID_EApplication, dispatch}, {IID_IDispatch, dispatch}});
}

std::uint32_t PPTEventSink::Release()
{
    const std::uint32_t left = --m_nRef;
    // No locking, which matches the UI-thread-only use. The object deletes itself on the last
    // Release.
    if (left == 0) delete this;
    return left;
}

HRESULT PPTEventSink::GetTypeInfoCount(unsigned*) { return E_NOTIMPL; }
HRESULT PPTEventSink::GetTypeInfo() { return E_NOTIMPL; }
HRESULT PPTEventSink::GetIDsOfNames(std::span<const std::u16string>, std::span<DISPID>) { return E_FAIL; }

HRESULT PPTEventSink::Invoke(DISPID id, const IID& riid, std::uint16_t, std::span<Variant> args, Variant* result,
                             unsigned*)
{
    // Only the null interface id is accepted; the overriding Invoke without riid supplies it.
    if (riid != GUID_NULL) return E_INVALIDARG;
    Trace(" Dispid: %d :", id);
    if (id < kFirstEvent || id > kLastEvent) return DISP_E_MEMBERNOTFOUND;
    // The table is indexed from kFirstEvent, so DISPID 2002 checks entry 1 and expects two
    // arguments.
    if (args.size() != kArgumentCounts[id - kFirstEvent]) return E_INVALIDARG;
    // Any result the caller asked for is cleared to an empty Variant, since no event returns a
    // value.
    if (result) *result = Variant();
    switch (id) {
        case 2002:
            Trace(" WindowBeforeRightClick   ");
            break;
        case 2003:
            Trace(" WindowBeforeDoubleClick   ");
            break;
        case 2004:
            Trace(" PresentationClose   ");
            break;
        case 2005:
            Trace(" PresentationSave   ");
            break;
        case 2006:
            Trace(" PresentationOpen   ");
            break;
        case 2007:
            Trace(" NewPresentation   ");
            break;
        case 2008:
            Trace(" PresentationNewSlide   ");
            break;
        case DISPID_SlideShowBegin: {
            // The argument may come by reference; a value that is no show window is passed over.
            IUnknown* object = args[0].punkVal();
            ComPtr<IDispatch> window;
            // A null pointer, or an object without IDispatch, leaves the window empty and nothing
            // is moved.
            if (object) object->QueryInterface(IID_IDispatch, window.ReleaseAndGetAddressOf());
            if (window) {
                PutWindowValue(*window.Get(), DISPID_ShowWindowHeight, 300);
                PutWindowValue(*window.Get(), DISPID_ShowWindowWidth, 400);
                PutWindowValue(*window.Get(), DISPID_ShowWindowTop, 50);
                PutWindowValue(*window.Get(), DISPID_ShowWindowLeft, 300);
            }
            break;
        }
        case DISPID_SlideShowEnd:
            // Posted, not sent, so the notify window handles the end of the show from its own
            // message loop after Invoke has returned.
            PostMessage(g_hNotifyWindow, kMsgPptShowEnded, 0, 1);
            break;
        default:
            break;
    }
    return S_OK;
}

}  // namespace slatix
