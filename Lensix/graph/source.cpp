/*
 * Runs each source pin's streaming thread. Active commits the allocator, starts ThreadMain and
 * waits on a promise for OnThreadCreate's result. The thread loops taking a buffer, filling it
 * with FillBuffer and delivering it until asked to stop or something fails. StopThread sets the
 * stop flag and decommits the allocator so that a blocked GetDeliveryBuffer returns, then joins.
 */
#include "Lensix/graph/source.h"

#include <future>

#include "Lensix/graph/filter_graph.h"

namespace slatix::lensix {

int SourceFilter::PinCount() { return int(m_pins.size()); }

Pin* SourceFilter::GetPin(int index)
{
    return index >= 0 && index < int(m_pins.size()) ? m_pins[std::size_t(index)].get() : nullptr;
}

SourceStream* SourceFilter::AddPin(std::unique_ptr<SourceStream> pin)
{
    std::lock_guard lock(StateLock());
    m_pins.push_back(std::move(pin));
    return m_pins.back().get();
}

SourceStream::SourceStream(SourceFilter& filter, std::string name) : OutputPin(filter, std::move(name)) {}

SourceStream::~SourceStream() { StopThread(); }

HRESULT SourceStream::CheckMediaType(const MediaType& mt)
{
    MediaType preferred;
    // Only the exact type at position 0 is accepted, so a stream that offers no type accepts
    // nothing.
    if (GetMediaType(0, preferred) != S_OK) return E_INVALIDARG;
    return mt == preferred ? S_OK : E_INVALIDARG;
}

HRESULT SourceStream::Active()
{
    if (!IsConnected()) return S_OK;
    if (m_thread.joinable()) return S_OK;
    HRESULT hr = OutputPin::Active();
    if (FAILED(hr)) return hr;
    m_stop = false;
    auto created = std::make_shared<std::promise<HRESULT>>();
    std::future<HRESULT> result = created->get_future();
    m_thread = std::thread([this, created] { ThreadMain(created); });
    hr = result.get();
    // The thread has already returned after reporting failure, so the join is short.
    if (FAILED(hr)) {
        m_thread.join();
        OutputPin::Inactive();
    }
    return hr;
}

HRESULT SourceStream::Inactive()
{
    StopThread();
    return S_OK;
}

void SourceStream::StopThread()
{
    m_stop = true;
    OutputPin::Inactive();  // wakes a thread waiting for the buffer
    if (m_thread.joinable()) m_thread.join();
}

void SourceStream::ThreadMain(const std::shared_ptr<std::promise<HRESULT>>& created)
{
    HRESULT hr = OnThreadCreate();
    created->set_value(hr);
    // The result is handed over before any return, so Active never waits forever.
    if (FAILED(hr)) return;

    while (!m_stop) {
        SampleRef sample;
        hr = GetDeliveryBuffer(sample);
        if (FAILED(hr)) break;  // decommitted: the pin is stopping
        hr = FillBuffer(*sample);
        // A success other than S_OK ends the stream with end of stream, and a failure also raises
        // EC_ERRORABORT. Neither is sent when stopping.
        if (hr == S_OK) {
            hr = Deliver(*sample);
            sample.reset();
            // A refused sample means downstream stopped or failed; stop producing.
            if (hr != S_OK) break;
        } else {
            sample.reset();
            if (!m_stop) {
                if (FAILED(hr)) Filter().NotifyEvent(EC_ERRORABORT, hr, 0);
                DeliverEndOfStream();
            }
            break;
        }
    }
    OnThreadDestroy();
}

}  // namespace slatix::lensix
