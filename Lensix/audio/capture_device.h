#pragma once
// The default sound input behind an interface, shaped like a shared-mode
// capture client: the mix format, then packets of 16-bit PCM polled one at a
// time. The PulseAudio implementation serves the default source (PipeWire's
// Pulse server too); tests substitute scripted devices.
//
// Threads: a device is used by one thread at a time.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Lensix/graph/media_type.h"
#include "Lensix/graph/results.h"

namespace slatix::lensix {

constexpr std::uint32_t AUDCLNT_BUFFERFLAGS_DATA_DISCONTINUITY = 0x1;
constexpr std::uint32_t AUDCLNT_BUFFERFLAGS_SILENT = 0x2;
constexpr std::uint32_t AUDCLNT_BUFFERFLAGS_TIMESTAMP_ERROR = 0x4;

// The extensible format's sub-format for IEEE float samples.
constexpr Guid KSDATAFORMAT_SUBTYPE_IEEE_FLOAT = WaveSubtype(WAVE_FORMAT_IEEE_FLOAT);
constexpr Guid KSDATAFORMAT_SUBTYPE_PCM = WaveSubtype(WAVE_FORMAT_PCM);

struct MixFormat
{
    WaveFormatEx wave;  // tag, channels, rate, bits as the server mixes
    Guid subFormat;     // for WAVE_FORMAT_EXTENSIBLE
    std::uint16_t validBits = 0;
};

class AudioCaptureDevice
{
public:
    struct Packet
    {
        const std::uint8_t* data = nullptr;  // valid until ReleaseBuffer
        std::uint32_t frames = 0;
        std::uint32_t flags = 0;
    };

    virtual ~AudioCaptureDevice() = default;
    // The default input's format; fails when there is no input or no server.
    virtual HRESULT GetMixFormat(MixFormat& out, std::string& error) = 0;
    // Starts capturing in `format` (16-bit PCM) into a buffer of `bufferDuration`.
    virtual HRESULT Start(const WaveFormatEx& format, REFERENCE_TIME bufferDuration, std::string& error) = 0;
    // Frames in the next packet, 0 when none is ready.
    virtual HRESULT GetNextPacketSize(std::uint32_t& frames) = 0;
    virtual HRESULT GetBuffer(Packet& packet) = 0;
    virtual HRESULT ReleaseBuffer(std::uint32_t frames) = 0;
    // Drops everything captured so far.
    virtual HRESULT Flush() = 0;
    // Returns when a packet may be ready or after `timeoutMs`, whichever is
    // first. Devices that cannot tell just sleep a millisecond.
    virtual void WaitForData(int timeoutMs);
    // Ends a WaitForData in progress (or the next one) at once; callable from
    // any thread while the device is in use.
    virtual void Interrupt() {}
    virtual void Stop() = 0;
};

using CaptureDeviceFactory = std::function<std::unique_ptr<AudioCaptureDevice>()>;

inline void AudioCaptureDevice::WaitForData(int) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

std::unique_ptr<AudioCaptureDevice> MakePulseCaptureDevice();

}  // namespace slatix::lensix
