#pragma once
// The sample grabber: a pass-through filter that shows every sample to a
// callback before handing it on. Its input takes only the type it was given
// (major and sub-type; the format is whatever upstream offers).

#include <cstdint>
#include <mutex>

#include "Lensix/graph/base_filter.h"
#include "Lensix/graph/pin.h"
#include "platform/com/unknown.h"

namespace slatix::lensix {

constexpr IID IID_ISampleGrabberCB = MakeGuid("0579154A-2B53-4994-B0D0-E773148EFF85");

class ISampleGrabberCB : public IUnknown
{
public:
    virtual HRESULT SampleCB(double sampleTime, MediaSample* sample) = 0;
    virtual HRESULT BufferCB(double sampleTime, std::uint8_t* buffer, long bufferLength) = 0;

protected:
    ~ISampleGrabberCB() = default;
};

class SampleGrabber;

class SampleGrabberInput : public InputPin
{
public:
    explicit SampleGrabberInput(SampleGrabber& owner);
    HRESULT CheckMediaType(const MediaType& mt) override;
    HRESULT Receive(MediaSample& sample) override;
    HRESULT EndOfStream() override;

private:
    SampleGrabber& m_owner;
};

class SampleGrabberOutput : public OutputPin
{
public:
    explicit SampleGrabberOutput(SampleGrabber& owner);
    HRESULT CheckMediaType(const MediaType& mt) override;
    HRESULT GetMediaType(int position, MediaType& out) override;
    HRESULT DecideBufferSize(MemAllocator& allocator, AllocatorProperties& request) override;

private:
    SampleGrabber& m_owner;
};

class SampleGrabber : public BaseFilter
{
public:
    static constexpr Guid kClassId = MakeGuid("C1F400A0-3F08-11D3-9F0B-006008039E37");
    SampleGrabber();

    int PinCount() override { return 2; }
    Pin* GetPin(int index) override;
    SampleGrabberInput& Input() { return m_input; }
    SampleGrabberOutput& Output() { return m_output; }

    // The type the input accepts (major and sub-type count; an empty sub-type takes any).
    HRESULT SetMediaType(const MediaType& mt);
    HRESULT GetConnectedMediaType(MediaType& out);
    HRESULT SetBufferSamples(bool on);
    HRESULT SetOneShot(bool on);
    // which: 0 calls SampleCB, 1 calls BufferCB. The grabber keeps a reference.
    HRESULT SetCallback(ISampleGrabberCB* callback, int which);

private:
    friend class SampleGrabberInput;
    friend class SampleGrabberOutput;
    HRESULT OnSample(MediaSample& sample);

    SampleGrabberInput m_input;
    SampleGrabberOutput m_output;
    MediaType m_accepted;
    bool m_bufferSamples = false;
    bool m_oneShot = false;
    bool m_shotTaken = false;
    std::mutex m_callbackMutex;
    ComPtr<ISampleGrabberCB> m_callback;  // guarded by m_callbackMutex
    int m_which = 0;                      // guarded by m_callbackMutex
};

}  // namespace slatix::lensix
