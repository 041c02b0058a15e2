#pragma once
// PPTEventSink: the event object the slide show calls back. Of all the
// application events, one matters: the end of the show, which it posts as
// kMsgPptShowEnded to the notify window (the sub tool bar), and the begin of the
// show, on which it puts the show window at an interim place. Everything else is
// only checked and traced.
//
// Reference counted by a plain integer starting at 1 (UI thread only); the
// converter owns that first reference, the connection point one more while advised.

#include <cstdint>

#include "platform/com/dispatch.h"
#include "platform/win/messages.h"

namespace slatix {

// The process-wide window that StartPlayPpt was given; the sink posts to it.
void SetPptNotifyWindow(HWND window);
HWND PptNotifyWindow();

class PPTEventSink final : public IDispatch
{
public:
    // Starts with one reference, the caller's.
    static PPTEventSink* Create() { return new PPTEventSink(); }

    HRESULT QueryInterface(const IID& iid, void** object) override;
    std::uint32_t AddRef() override { return ++m_nRef; }
    std::uint32_t Release() override;
    HRESULT GetTypeInfoCount(unsigned* count);
    HRESULT GetTypeInfo();
    HRESULT GetIDsOfNames(std::span<const std::u16string> names, std::span<DISPID> ids) override;
    // The full form, with the interface id the caller passes: it must be the null id.
    HRESULT Invoke(DISPID id, const IID& riid, std::uint16_t flags, std::span<Variant> args, Variant* result,
                   unsigned* argError);
    // Calls from the event source come with the null id.
    HRESULT Invoke(DISPID id, std::uint16_t flags, std::span<Variant> args, Variant* result,
                   unsigned* argError) override
    {
        return Invoke(id, GUID_NULL, flags, args, result, argError);
    }

    std::uint32_t m_dwCookie = 0;  // what the connection point's Advise returned

private:
    PPTEventSink() = default;
    ~PPTEventSink() = default;
    std::uint32_t m_nRef = 1;
};

}  // namespace slatix
