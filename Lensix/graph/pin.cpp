/*
 * Implements pin connection and the output side of streaming. An output pin's Connect picks a
 * type, and AttemptConnection has the input's ReceiveConnection take it first, then records peer
 * and type on its own side and calls CompleteConnect, undoing both sides if a step fails.
 * Completing an output connection creates a MemAllocator sized by DecideBufferSize from the peer's
 * requirements. Active commits it, GetDeliveryBuffer draws samples from it, and Deliver hands them
 * to the peer's Receive.
 */
#include "Lensix/graph/pin.h"

#include <mutex>
#include <utility>

#include "Lensix/graph/base_filter.h"

namespace slatix::lensix {

Pin::Pin(BaseFilter& filter, std::string name, PinDirection direction)
    : m_filter(filter), m_name(std::move(name)), m_direction(direction)
{
}

Pin::~Pin()
{
    // The peer's back pointer is cleared only if it still points here, so a surviving peer is not
    // left holding a dangling pointer.
    if (m_peer && m_peer->m_peer == this) m_peer->m_peer = nullptr;
}

HRESULT Pin::ConnectionMediaType(MediaType& out) const
{
    std::lock_guard lock(m_filter.StateLock());
    if (!m_peer) {
        out = {};
        return VFW_E_NOT_CONNECTED;
    }
    out = m_mt;
    return S_OK;
}

HRESULT Pin::GetMediaType(int position, MediaType&) { return position < 0 ? E_INVALIDARG : VFW_S_NO_MORE_ITEMS; }

HRESULT Pin::SetMediaType(const MediaType& mt)
{
    m_mt = mt;
    return S_OK;
}

// Any result other than S_OK, error codes included, becomes S_FALSE.
HRESULT Pin::QueryAccept(const MediaType& mt) { return CheckMediaType(mt) == S_OK ? S_OK : S_FALSE; }

HRESULT Pin::Connect(Pin& receivePin, const MediaType* mt)
{
    std::lock_guard lock(m_filter.StateLock());
    if (m_direction != PinDirection::Output || receivePin.m_direction != PinDirection::Input)
        return VFW_E_INVALID_DIRECTION;
    if (m_peer || receivePin.m_peer) return VFW_E_ALREADY_CONNECTED;
    if (m_filter.State() != FilterState::Stopped) return VFW_E_NOT_STOPPED;

    // An empty type counts as none. A given type is tried alone, and its own failure code is
    // returned.
    if (mt && !mt->IsEmpty()) return AttemptConnection(receivePin, *mt);
    HRESULT hr = TryTypesOf(receivePin, receivePin);
    if (SUCCEEDED(hr)) return hr;
    hr = TryTypesOf(*this, receivePin);
    return SUCCEEDED(hr) ? hr : VFW_E_NO_ACCEPTABLE_TYPES;
}

HRESULT Pin::TryTypesOf(Pin& source, Pin& receivePin)
{
    MediaType candidate;
    // Enumeration ends at the first result other than S_OK, so VFW_S_NO_MORE_ITEMS stops it even
    // though it is a success code. The reasons individual candidates fail are discarded.
    for (int i = 0; source.GetMediaType(i, candidate) == S_OK; ++i) {
        if (SUCCEEDED(AttemptConnection(receivePin, candidate))) return S_OK;
    }
    return VFW_E_NO_ACCEPTABLE_TYPES;
}

HRESULT Pin::AttemptConnection(Pin& receivePin, const MediaType& mt)
{
    if (CheckMediaType(mt) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
    HRESULT hr = receivePin.ReceiveConnection(*this, mt);
    if (FAILED(hr)) return hr;
    // The peer is set before CompleteConnect runs, because OutputPin::CompleteConnect asks it for
    // allocator requirements.
    m_peer = &receivePin;
    hr = SetMediaType(mt);
    if (SUCCEEDED(hr)) hr = CompleteConnect(receivePin);
    if (FAILED(hr)) {
        // The input side has already completed, so it is disconnected before this side is cleared.
        receivePin.Disconnect();
        BreakConnect();
        m_peer = nullptr;
        m_mt = {};
    }
    return hr;
}

HRESULT Pin::ReceiveConnection(Pin& connector, const MediaType& mt)
{
    std::lock_guard lock(m_filter.StateLock());
    if (m_peer) return VFW_E_ALREADY_CONNECTED;
    if (m_filter.State() != FilterState::Stopped) return VFW_E_NOT_STOPPED;
    if (CheckMediaType(mt) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
    m_peer = &connector;
    HRESULT hr = SetMediaType(mt);
    if (SUCCEEDED(hr)) hr = CompleteConnect(connector);
    if (FAILED(hr)) {
        BreakConnect();
        m_peer = nullptr;
        m_mt = {};
    }
    return hr;
}

HRESULT Pin::Disconnect()
{
    std::lock_guard lock(m_filter.StateLock());
    // m_mt is left untouched, so CurrentMediaType keeps reporting the last type after
    // disconnection.
    if (!m_peer) return S_FALSE;
    if (m_filter.State() != FilterState::Stopped) return VFW_E_NOT_STOPPED;
    BreakConnect();
    m_peer = nullptr;
    return S_OK;
}

OutputPin::OutputPin(BaseFilter& filter, std::string name) : Pin(filter, std::move(name), PinDirection::Output) {}

// Connect only links an output to a pin whose direction is Input, and this cast assumes such a pin
// is an InputPin.
InputPin* OutputPin::PeerInput() const { return static_cast<InputPin*>(ConnectedTo()); }

HRESULT OutputPin::CompleteConnect(Pin&)
{
    m_allocator = std::make_unique<MemAllocator>();
    AllocatorProperties request;
    PeerInput()->GetAllocatorRequirements(request);
    HRESULT hr = DecideBufferSize(*m_allocator, request);
    // Dropping the allocator on failure lets AttemptConnection unwind with no allocator left
    // behind.
    if (FAILED(hr)) m_allocator.reset();
    return hr;
}

void OutputPin::BreakConnect() { m_allocator.reset(); }

HRESULT OutputPin::Active()
{
    // An unconnected pin has nothing to commit. A connected one without an allocator reports
    // VFW_E_SIZENOTSET.
    if (!IsConnected()) return S_OK;
    return m_allocator ? m_allocator->Commit() : VFW_E_SIZENOTSET;
}

HRESULT OutputPin::Inactive()
{
    if (m_allocator) m_allocator->Decommit();
    return S_OK;
}

HRESULT OutputPin::GetDeliveryBuffer(SampleRef& out)
{
    if (!m_allocator) return VFW_E_NOT_CONNECTED;
    HRESULT hr = m_allocator->GetBuffer(out);
    if (SUCCEEDED(hr)) {
        std::lock_guard lock(m_typeChangeMutex);
        // exchange clears the pending type, so only the first buffer obtained after the change
        // carries it.
        if (m_typeChange) out->SetMediaTypeChange(std::exchange(m_typeChange, std::nullopt));
    }
    return hr;
}

HRESULT OutputPin::Deliver(MediaSample& sample)
{
    InputPin* peer = PeerInput();
    return peer ? peer->Receive(sample) : VFW_E_NOT_CONNECTED;
}

HRESULT OutputPin::DeliverEndOfStream()
{
    InputPin* peer = PeerInput();
    return peer ? peer->EndOfStream() : VFW_E_NOT_CONNECTED;
}

HRESULT OutputPin::ChangeTypeWhileActive(const MediaType& mt)
{
    std::lock_guard lock(Filter().StateLock());
    InputPin* peer = PeerInput();
    if (!peer || !m_allocator) return VFW_E_NOT_CONNECTED;
    // Both sides must accept the type before anything is changed.
    if (CheckMediaType(mt) != S_OK || peer->QueryAccept(mt) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
    HRESULT hr = SetMediaType(mt);
    if (FAILED(hr)) return hr;
    AllocatorProperties request;
    peer->GetAllocatorRequirements(request);
    hr = DecideBufferSize(*m_allocator, request);
    if (FAILED(hr)) return hr;
    // The type is published last, after the buffers are resized, so a sample is tagged only once
    // the sizes for the new type are decided.
    std::lock_guard changeLock(m_typeChangeMutex);
    m_typeChange = mt;
    return S_OK;
}

InputPin::InputPin(BaseFilter& filter, std::string name) : Pin(filter, std::move(name), PinDirection::Input) {}

}  // namespace slatix::lensix
