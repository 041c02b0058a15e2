#pragma once
// Events: a control fires them by DISPID into every sink a container advised;
// the sink is an IDispatch whose Invoke runs the container's handler
// synchronously on the firing thread.

#include <functional>
#include <map>
#include <vector>

#include "platform/com/dispatch.h"

namespace slatix {

// Stands in for the connection-point container: one event interface per object
// is enough for the controls here.
constexpr IID IID_IEventSource = MakeGuid("{B196B284-BAB4-101A-B69C-00AA00341D07}");

class IEventSource : public IUnknown
{
public:
    // source = the event interface's IID; the object keeps a reference to the sink.
    virtual HRESULT Advise(const IID& source, IDispatch* sink, std::uint32_t* cookie) = 0;
    virtual HRESULT Unadvise(std::uint32_t cookie) = 0;

protected:
    ~IEventSource() = default;
};

// The firing side's list of sinks.
class EventSource
{
public:
    explicit EventSource(const IID& eventInterface) : m_iid(eventInterface) {}
    HRESULT Advise(const IID& source, IDispatch* sink, std::uint32_t* cookie);
    HRESULT Unadvise(std::uint32_t cookie);
    // Calls every sink in the order advised; a sink advised or removed while
    // firing takes effect from the next event.
    void Fire(DISPID id, const std::vector<Variant>& args) const;
    std::size_t SinkCount() const { return m_sinks.size(); }

private:
    IID m_iid;
    std::map<std::uint32_t, ComPtr<IDispatch>> m_sinks;
    std::uint32_t m_nextCookie = 1;
};

// The container's side: an event map of handlers by DISPID. Events without a
// handler are accepted and ignored, as an event map does.
class EventSink final : public IDispatch
{
public:
    using Handler = std::function<void(std::span<Variant> args)>;
    static ComPtr<EventSink> Create();

    void On(DISPID id, Handler handler) { m_handlers[id] = std::move(handler); }

    HRESULT QueryInterface(const IID& iid, void** object) override;
    std::uint32_t AddRef() override { return m_refs.Add(); }
    std::uint32_t Release() override;
    HRESULT GetIDsOfNames(std::span<const std::u16string>, std::span<DISPID>) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID id, std::uint16_t flags, std::span<Variant> args, Variant* result,
                   unsigned* argError) override;

private:
    EventSink() = default;
    ~EventSink() = default;
    RefCount m_refs;
    std::map<DISPID, Handler> m_handlers;
};

}  // namespace slatix
