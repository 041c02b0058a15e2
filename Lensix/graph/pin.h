#pragma once
// Pins: the connection points of filters.
//
// Ownership: a filter owns its pins; a pin only observes its peer. Connection
// state (peer, media type) is changed under the owning filter's state lock by
// the thread that drives the graph; streaming threads only read it while the
// filter is active, when it does not change.

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Lensix/graph/media_sample.h"
#include "Lensix/graph/media_type.h"
#include "Lensix/graph/results.h"

namespace slatix::lensix {

class BaseFilter;

enum class PinDirection { Input, Output };

class Pin
{
public:
    Pin(BaseFilter& filter, std::string name, PinDirection direction);
    virtual ~Pin();
    Pin(const Pin&) = delete;
    Pin& operator=(const Pin&) = delete;

    const std::string& Name() const { return m_name; }
    PinDirection Direction() const { return m_direction; }
    BaseFilter& Filter() const { return m_filter; }
    Pin* ConnectedTo() const { return m_peer; }
    bool IsConnected() const { return m_peer != nullptr; }

    // The type of the connection; VFW_E_NOT_CONNECTED without one.
    HRESULT ConnectionMediaType(MediaType& out) const;
    // The type last set on the pin (the connection type while connected).
    const MediaType& CurrentMediaType() const { return m_mt; }

    // S_OK when the pin can take this type.
    virtual HRESULT CheckMediaType(const MediaType& mt) = 0;
    // The pin's preferred types: S_OK with a type, VFW_S_NO_MORE_ITEMS past the
    // last, E_INVALIDARG for a negative position.
    virtual HRESULT GetMediaType(int position, MediaType& out);
    virtual HRESULT SetMediaType(const MediaType& mt);

    // Output side of a connection: tries `mt` when given, otherwise the input's
    // preferred types and then its own, and completes the first both accept.
    HRESULT Connect(Pin& receivePin, const MediaType* mt);
    // Input side: accepts or refuses the type the output pin proposes.
    virtual HRESULT ReceiveConnection(Pin& connector, const MediaType& mt);
    // Breaks this side of the connection only (the graph disconnects both).
    HRESULT Disconnect();

    // While the filter runs: whether the pin would take `mt` now (S_OK or S_FALSE).
    virtual HRESULT QueryAccept(const MediaType& mt);

    // Streaming state, driven by the filter under its state lock.
    virtual HRESULT Active() { return S_OK; }
    virtual HRESULT Inactive() { return S_OK; }

protected:
    virtual HRESULT CompleteConnect(Pin&) { return S_OK; }
    virtual void BreakConnect() {}
    HRESULT AttemptConnection(Pin& receivePin, const MediaType& mt);
    HRESULT TryTypesOf(Pin& source, Pin& receivePin);

    MediaType m_mt;

private:
    BaseFilter& m_filter;
    std::string m_name;
    PinDirection m_direction;
    Pin* m_peer = nullptr;
};

class InputPin;

class OutputPin : public Pin
{
public:
    OutputPin(BaseFilter& filter, std::string name);

    // Asks for the buffers this pin's samples need.
    virtual HRESULT DecideBufferSize(MemAllocator& allocator, AllocatorProperties& request) = 0;

    HRESULT Active() override;    // commits the allocator
    HRESULT Inactive() override;  // decommits it, waking a thread blocked in GetDeliveryBuffer

    HRESULT GetDeliveryBuffer(SampleRef& out);
    HRESULT Deliver(MediaSample& sample);
    HRESULT DeliverEndOfStream();

    // Replaces the connection type while the filter runs: the peer must accept
    // it; buffers are resized and the next sample carries the new type.
    HRESULT ChangeTypeWhileActive(const MediaType& mt);

    MemAllocator* Allocator() const { return m_allocator.get(); }

protected:
    HRESULT CompleteConnect(Pin& receivePin) override;
    void BreakConnect() override;

private:
    InputPin* PeerInput() const;
    std::unique_ptr<MemAllocator> m_allocator;
    // Handed from the thread that changes the type to the streaming thread.
    std::mutex m_typeChangeMutex;
    std::optional<MediaType> m_typeChange;  // guarded by m_typeChangeMutex
};

class InputPin : public Pin
{
public:
    InputPin(BaseFilter& filter, std::string name);

    // Called on the upstream streaming thread. The sample stays the caller's:
    // whatever the pin keeps it must copy before returning.
    virtual HRESULT Receive(MediaSample& sample) = 0;
    virtual HRESULT EndOfStream() { return S_OK; }
    // What the upstream allocator should at least provide.
    virtual void GetAllocatorRequirements(AllocatorProperties&) {}
};

}  // namespace slatix::lensix
