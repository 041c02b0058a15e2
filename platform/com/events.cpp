/*
 * Implements both ends of event delivery. EventSource keeps advised sinks keyed by cookie and
 * calls each sink's Invoke. EventSink is a reference-counted IDispatch that runs the handler
 * registered for the DISPID it receives. Cookies count up from 1 for each source and are never
 * handed out twice by that source.
 */
#include "platform/com/events.h"

#include "platform/com/query_interface.h"

namespace slatix {

HRESULT EventSource::Advise(const IID& source, IDispatch* sink, std::uint32_t* cookie)
{
    if (!sink || !cookie) return E_POINTER;
    if (source != m_iid) return E_NOINTERFACE;
    *cookie = m_nextCookie++;
    m_sinks.emplace(*cookie, ComPtr<IDispatch>(sink));
    return S_OK;
}

HRESULT EventSource::Unadvise(std::uint32_t cookie) { return m_sinks.erase(cookie) ? S_OK : CONNECT_E_NOCONNECTION; }

void EventSource::Fire(DISPID id, const std::vector<Variant>& args) const
{
    // A copy, so a handler may unadvise (or destroy the source's owner's sinks) safely.
    std::vector<ComPtr<IDispatch>> sinks;
    // The map is ordered by cookie, so sinks run in the order they were advised. The return codes
    // of the sinks' Invoke calls are ignored.
    sinks.reserve(m_sinks.size());
    for (const auto& [cookie, sink] : m_sinks) sinks.push_back(sink);
    for (const ComPtr<IDispatch>& sink : sinks) {
        // Each sink gets its own copy because Invoke takes a mutable span, so changes one sink
        // makes to the arguments never reach the next sink.
        std::vector<Variant> copy = args;
        sink->Invoke(id, DISPATCH_METHOD, copy, nullptr);
    }
}

ComPtr<EventSink> EventSink::Create() { return ComPtr<EventSink>::Attach(new EventSink()); }

HRESULT EventSink::QueryInterface(const IID& iid, void** object)
{
    IDispatch* dispatch = this;
    return AnswerQueryInterface(iid, object, {{IID_IUnknown, dispatch}, {IID_IDispatch, dispatch}});
}

std::uint32_t EventSink::Release()
{
    const std::uint32_t left = m_refs.Remove();
    if (left == 0) delete this;
    return left;
}

HRESULT EventSink::Invoke(DISPID id, std::uint16_t, std::span<Variant> args, Variant* result, unsigned*)
{
    // The result is cleared even when no handler runs.
    if (result) *result = Variant();
    const auto it = m_handlers.find(id);
    // An entry holding an empty function counts as no handler; the event is still answered S_OK.
    if (it != m_handlers.end() && it->second) {
        // Keep the handler alive even if it replaces itself.
        const Handler handler = it->second;
        handler(args);
    }
    return S_OK;
}

}  // namespace slatix
