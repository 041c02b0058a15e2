/*
 * Implements a two-pin pass-through filter. The input checks types against m_accepted and hands
 * each sample to OnSample, which may show it to the registered callback. OnSample then delivers
 * the same sample on the output if that pin is connected. The output only offers and accepts the
 * input's connection type, so the input must connect first. In one-shot mode, one sample goes
 * through and EC_COMPLETE is posted. Later samples are refused until SetOneShot is called again.
 */
#include "Lensix/camera/sample_grabber.h"

#include "Lensix/graph/filter_graph.h"

namespace slatix::lensix {

SampleGrabberInput::SampleGrabberInput(SampleGrabber& owner) : InputPin(owner, "Input"), m_owner(owner) {}

HRESULT SampleGrabberInput::CheckMediaType(const MediaType& mt)
{
    const MediaType& want = m_owner.m_accepted;
    // A GUID_NULL field in m_accepted matches anything; for example, major Video with a null
    // sub-type accepts every video sub-type.
    if (want.majortype != GUID_NULL && mt.majortype != want.majortype) return E_INVALIDARG;
    if (want.subtype != GUID_NULL && mt.subtype != want.subtype) return E_INVALIDARG;
    if (want.formattype != GUID_NULL && mt.formattype != want.formattype) return E_INVALIDARG;
    return S_OK;
}

HRESULT SampleGrabberInput::Receive(MediaSample& sample) { return m_owner.OnSample(sample); }

HRESULT SampleGrabberInput::EndOfStream()
{
    // End of stream is forwarded only when a downstream pin is connected; otherwise it stops here.
    return m_owner.m_output.IsConnected() ? m_owner.m_output.DeliverEndOfStream() : S_OK;
}

SampleGrabberOutput::SampleGrabberOutput(SampleGrabber& owner) : OutputPin(owner, "Output"), m_owner(owner) {}

HRESULT SampleGrabberOutput::CheckMediaType(const MediaType& mt)
{
    MediaType in;
    // Without an input connection there is no type to match, so the output cannot connect.
    if (FAILED(m_owner.m_input.ConnectionMediaType(in))) return VFW_E_NOT_CONNECTED;
    return SameFormat(mt, in) ? S_OK : E_INVALIDARG;
}

HRESULT SampleGrabberOutput::GetMediaType(int position, MediaType& out)
{
    if (position < 0) return E_INVALIDARG;
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    // Before the input connects, the type list is simply empty instead of failing.
    return SUCCEEDED(m_owner.m_input.ConnectionMediaType(out)) ? S_OK : VFW_S_NO_MORE_ITEMS;
}

HRESULT SampleGrabberOutput::DecideBufferSize(MemAllocator& allocator, AllocatorProperties&)
{
    // Samples pass through from upstream; this allocator is never drawn on.
    AllocatorProperties actual;
    return allocator.SetProperties({1, 1, 1, 0}, actual);
}

SampleGrabber::SampleGrabber() : BaseFilter(kClassId), m_input(*this), m_output(*this) {}

Pin* SampleGrabber::GetPin(int index)
{
    // Index 0 is the input and 1 the output; anything else yields nullptr, in line with PinCount
    // returning 2.
    return index == 0 ? static_cast<Pin*>(&m_input) : index == 1 ? static_cast<Pin*>(&m_output) : nullptr;
}

HRESULT SampleGrabber::SetMediaType(const MediaType& mt)
{
    // The accepted type can change only while stopped.
    if (State() != FilterState::Stopped) return VFW_E_NOT_STOPPED;
    m_accepted = mt;
    return S_OK;
}

HRESULT SampleGrabber::GetConnectedMediaType(MediaType& out) { return m_input.ConnectionMediaType(out); }

HRESULT SampleGrabber::SetBufferSamples(bool on)
{
    m_bufferSamples = on;
    return S_OK;
}

HRESULT SampleGrabber::SetOneShot(bool on)
{
    m_oneShot = on;
    // Re-arms one-shot mode, so the next sample is taken again.
    m_shotTaken = false;
    return S_OK;
}

HRESULT SampleGrabber::SetCallback(ISampleGrabberCB* callback, int which)
{
    if (which != 0 && which != 1) return E_INVALIDARG;
    std::lock_guard lock(m_callbackMutex);
    m_callback = ComPtr<ISampleGrabberCB>(callback);
    m_which = which;
    return S_OK;
}

HRESULT SampleGrabber::OnSample(MediaSample& sample)
{
    // Samples that arrive while stopped are rejected before reaching the callback.
    if (State() == FilterState::Stopped) return VFW_E_WRONG_STATE;
    if (m_oneShot && m_shotTaken) return S_FALSE;
    {
        // The lock is held across the callback, so SetCallback waits until a running callback
        // returns.
        std::lock_guard lock(m_callbackMutex);
        if (m_callback) {
            REFERENCE_TIME start = 0, end = 0;
            // Reference time is converted to seconds: a start of 2 × kUnitsPerSecond gives 2.0. A
            // sample without times reports 0.
            const double time = SUCCEEDED(sample.GetTime(start, end)) ? double(start) / kUnitsPerSecond : 0.0;
            if (m_which == 1)
                m_callback->BufferCB(time, sample.Pointer(), sample.GetActualDataLength());
            else
                m_callback->SampleCB(time, &sample);
        }
    }
    // Set after every sample, but consulted only in one-shot mode.
    m_shotTaken = true;
    if (m_oneShot) NotifyEvent(EC_COMPLETE, 0, 0);
    // The same sample object is passed downstream by reference.
    return m_output.IsConnected() ? m_output.Deliver(sample) : S_OK;
}

}  // namespace slatix::lensix
