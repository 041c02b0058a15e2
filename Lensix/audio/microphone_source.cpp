/*
 * Implements the microphone push source: the filter owns a device made by the factory plus a
 * capture thread, and the pin's streaming thread turns what that thread gathered into time-stamped
 * samples. OnThreadCreate fixes the media type and calls StartCapture, which reads the mix format,
 * starts the device in 16-bit PCM and launches CaptureThread. CaptureThread appends each device
 * packet to m_buffer under m_bufferLock and signals m_dataAppended, and FillBuffer empties the
 * whole buffer into one sample. Pause and Run park or wake the capture thread through m_running,
 * and Inactive and the destructor call StopCapture, which ends both waits, joins the thread, stops
 * the device and hands the statistics text to the sink.
 */
#include "Lensix/audio/microphone_source.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "Lensix/graph/byte_io.h"
#include "Lensix/graph/filter_graph.h"
#include "platform/com/registry.h"

namespace slatix::lensix {

// Process-wide: set by the first FillBuffer of any instance, so only that one sample waits for the
// graph to reach Running.
std::atomic<bool> CAudioMicrophoneVCam::s_startedOnce{false};

namespace {

// Passed to the device's Start; the PulseAudio device ignores it and sizes its own buffer.
constexpr REFERENCE_TIME kDeviceBuffer = 10000000;  // 1 s
// Step of the spin that the first FillBuffer uses while it waits for the Running state.
constexpr auto kPoll = std::chrono::milliseconds(1);
// The waits below are woken by what they wait for (data, a resume, the stop);
// their time-outs are only a safety net. A sound source that hands over its
// data in bursts used to wake both threads every 10 ms for nothing.
constexpr auto kStopCheck = std::chrono::milliseconds(100);
// Upper bound on one sleep of the paused capture thread; SetRunning and StopCapture wake it
// sooner.
constexpr auto kPausedWait = std::chrono::milliseconds(100);
// Upper bound handed to WaitForData when the device has no packet; Interrupt ends it sooner.
constexpr int kPacketWaitMs = 100;

// Time-critical stand-in: a higher scheduling priority where permitted.
void RaiseThreadPriority() { ::setpriority(PRIO_PROCESS, pid_t(::syscall(SYS_gettid)), -15); }

}  // namespace

std::string StatisticsText(const CaptureStatistics& s)
{
    char text[160];
    // One is subtracted because StartCapture sets m_discontinuity, so the first packet after a
    // start always counts one discontinuity; snprintf cuts the text at 159 characters.
    std::snprintf(text, sizeof text, "v. %s total reads %d total discontinuities %d,  total overflows %d", "0.4.6",
                  s.reads, s.discontinuities - 1, s.overflows);
    return text;
}

void WriteStatisticsToRegistry(const std::string& text)
{
    Registry().SetValue(R"(HKEY_CURRENT_USER\SOFTWARE\Lensix\AudioCapture)", "last_output", text);
}

CAudioMicrophoneVCamStream::CAudioMicrophoneVCamStream(HRESULT* phr, CAudioMicrophoneVCam& filter)
    : SourceStream(filter, "Capture Pin"), m_owner(filter)
{
    if (phr) *phr = S_OK;
}

HRESULT CAudioMicrophoneVCamStream::GetMediaType(int position, MediaType& out)
{
    if (position < 0) return E_INVALIDARG;
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    WaveFormatEx pcm;
    HRESULT hr = m_owner.ReadMixFormat(pcm);
    if (FAILED(hr)) return hr;
    out = MediaType::Audio(pcm);
    return S_OK;
}

HRESULT CAudioMicrophoneVCamStream::CheckMediaType(const MediaType& mt)
{
    // Before the first connection the current type is the one the pin would build.
    MediaType current = m_mt;
    // An empty m_mt means no connection yet, so the comparison is with the type GetMediaType would
    // offer now, read from the device.
    if (current.IsEmpty() && FAILED(GetMediaType(0, current))) return E_INVALIDARG;
    return SameFormat(mt, current) ? S_OK : E_INVALIDARG;
}

HRESULT CAudioMicrophoneVCamStream::DecideBufferSize(MemAllocator& allocator, AllocatorProperties&)
{
    // One buffer of Capacity() bytes with byte alignment, so a single sample can hold everything
    // the capture thread may gather.
    AllocatorProperties request{1, m_owner.Capacity(), 1, 0}, actual;
    HRESULT hr = allocator.SetProperties(request, actual);
    if (FAILED(hr)) return hr;
    // A smaller buffer than asked for is refused rather than accepted, since FillBuffer copies up
    // to the full capacity.
    return actual.cbBuffer < request.cbBuffer ? E_FAIL : S_OK;
}

HRESULT CAudioMicrophoneVCamStream::OnThreadCreate()
{
    MediaType mt;
    HRESULT hr = GetMediaType(0, mt);
    if (SUCCEEDED(hr)) {
        // m_mt is set before the capture starts so FillBuffer computes durations from the
        // negotiated rate.
        m_mt = mt;
        hr = m_owner.StartCapture();
    }
    if (FAILED(hr)) {
        std::printf("IAudioCaptureClient::setup failed\n");
        std::fflush(stdout);
    }
    return hr;
}

HRESULT CAudioMicrophoneVCamStream::Inactive()
{
    // The capture stops first, so a FillBuffer waiting for data gives up.
    m_owner.StopCapture();
    return SourceStream::Inactive();
}

HRESULT CAudioMicrophoneVCamStream::FillBuffer(MediaSample& sample)
{
    CAudioMicrophoneVCam& f = m_owner;
    // exchange makes the check and the claim one step, so exactly one call per process takes this
    // branch.
    if (!CAudioMicrophoneVCam::s_startedOnce.exchange(true)) {
        while (f.State() != FilterState::Running) {
            // A stop while waiting ends the sample with a failure instead of waiting for a Running
            // state that will not come.
            if (StopRequested() || f.m_stop.load()) return E_FAIL;
            std::this_thread::sleep_for(kPoll);
        }
    }
    long bytes = 0;
    {
        // Woken by the capture thread when it appends; the time-out only
        // bounds how long a stop takes to be seen.
        std::unique_lock lock(f.m_bufferLock);
        for (;;) {
            if (f.m_fill > 0) {
                // Takes everything gathered, bounded by the negotiated capacity and the sample's
                // size; because the fill is then reset to zero, any bytes beyond that bound are
                // not carried to the next sample.
                bytes = std::min<long>({long(f.m_fill), long(f.m_capacity.load()), sample.GetSize()});
                std::memcpy(sample.Pointer(), f.m_buffer.data(), std::size_t(bytes));
                f.m_fill = 0;
                break;
            }
            if (f.m_stop.load() || StopRequested()) return E_FAIL;
            // Waits at most 100 ms per round before rechecking the stop flags; the capture
            // thread's notify ends it at once when data arrives.
            f.m_dataAppended.wait_for(lock, kStopCheck);
        }
    }

    // Serializes the time-stamp state (m_previousEnd and the two flags) for FillBuffer calls made
    // outside the graph, such as from tests.
    std::lock_guard stamp(f.m_timestampLock);
    sample.SetActualDataLength(bytes);
    const auto wfx = m_mt.WaveFormat();
    // A missing format or a zero byte rate becomes 1 so the division below cannot be by zero.
    const REFERENCE_TIME rate = wfx && wfx->nAvgBytesPerSec ? wfx->nAvgBytesPerSec : 1;
    // Duration in REFERENCE_TIME units from the byte count: for 48 kHz stereo 16-bit,
    // nAvgBytesPerSec is 192000, so 1920 bytes last a hundredth of a second.
    const REFERENCE_TIME duration = REFERENCE_TIME(bytes) * kUnitsPerSecond / rate;
    REFERENCE_TIME now = 0;
    f.StreamTime(now);
    const bool first = f.m_firstPacket.load();
    const bool discontinuity = f.m_discontinuity.load();
    REFERENCE_TIME start;
    if (first)
        // Never before the stream began: a source with a long fixed latency
        // hands over its first second or two at once, which would otherwise
        // be cut away and leave the sound that much behind for good.
        start = std::max<REFERENCE_TIME>(now - duration, 0);
    else if (discontinuity)
        start = std::max(now - duration, m_previousEnd);
    else
        start = m_previousEnd;
    const REFERENCE_TIME end = start + duration;
    m_previousEnd = end;
    sample.SetTime(start, end);
    sample.SetPreroll(false);
    sample.SetMediaTypeChange(std::nullopt);
    sample.SetDiscontinuity(first || discontinuity);
    sample.SetSyncPoint(true);
    f.m_firstPacket = false;
    f.m_discontinuity = false;
    return S_OK;
}

HRESULT CAudioMicrophoneVCamStream::SetFormat(const MediaType* mt)
{
    if (!mt) return S_OK;
    // Only the one format the pin builds is accepted; any other makes SetFormat fail without
    // changing m_mt.
    if (CheckMediaType(*mt) != S_OK) return E_FAIL;
    SetMediaType(*mt);
    if (IsConnected()) {
        // A connected pin is reconnected through the graph so the new type is negotiated with the
        // downstream pin.
        if (FilterGraph* graph = Filter().Graph()) graph->Reconnect(*this);
    }
    return S_OK;
}

HRESULT CAudioMicrophoneVCamStream::GetFormat(MediaType& out)
{
    out = m_mt;
    return S_OK;
}

HRESULT CAudioMicrophoneVCamStream::GetNumberOfCapabilities(int& count, int& size)
{
    count = 1;
    // 52 is the size of the capability block GetStreamCaps writes: a 16-byte GUID followed by nine
    // 32-bit fields.
    size = 52;
    return S_OK;
}

HRESULT CAudioMicrophoneVCamStream::GetStreamCaps(int index, MediaType& mt, std::vector<std::uint8_t>* caps)
{
    if (index < 0) return E_INVALIDARG;
    // Only index 0 exists; any higher index reports S_FALSE with mt and caps untouched.
    if (index > 0) return S_FALSE;
    if (!caps) return E_POINTER;
    HRESULT hr = GetMediaType(0, mt);
    if (FAILED(hr)) return hr;
    const auto wfx = *mt.WaveFormat();
    // AUDIO_STREAM_CONFIG_CAPS: major type, then nine ULONGs.
    caps->assign(52, 0);
    const auto major = GuidBytes(MEDIATYPE_Audio);
    std::memcpy(caps->data(), major.data(), major.size());
    // Fields in order: channels minimum, maximum and step; bits minimum, maximum and step; sample
    // rate minimum, maximum and step. Channels and rate are fixed at the input's own values.
    ByteWriter::Filling(std::span(*caps).subspan(16))
        .u32(wfx.nChannels)
        .u32(wfx.nChannels)
        .u32(1)
        .u32(16)
        .u32(16)
        .u32(16)
        .u32(wfx.nSamplesPerSec)
        .u32(wfx.nSamplesPerSec)
        .u32(11025);
    return S_OK;
}

HRESULT CAudioMicrophoneVCamStream::SuggestAllocatorProperties(const AllocatorProperties& props)
{
    // Capacity becomes the whole suggested allocation: 4 buffers of 4096 bytes with no prefix give
    // 16384 bytes.
    long long size = props.cbBuffer;
    if (props.cBuffers > 0) size *= props.cBuffers;
    if (props.cbPrefix > 0) size += props.cbPrefix;
    // The accumulation buffer has a fixed size, so no capacity larger than it is accepted.
    if (size > CAudioMicrophoneVCam::kBufferBytes) return E_FAIL;
    m_owner.m_capacity = int(size);
    return S_OK;
}

// Leaves props as the caller passed it and reports success.
HRESULT CAudioMicrophoneVCamStream::GetAllocatorProperties(AllocatorProperties&) { return S_OK; }

CAudioMicrophoneVCam::CAudioMicrophoneVCam(HRESULT* phr, CaptureDeviceFactory devices, StatisticsSink statistics)
    : SourceFilter(kClassId), m_devices(std::move(devices)), m_statistics(std::move(statistics)), m_buffer(kBufferBytes)
{
    HRESULT hr = S_OK;
    m_stream =
        static_cast<CAudioMicrophoneVCamStream*>(AddPin(std::make_unique<CAudioMicrophoneVCamStream>(&hr, *this)));
    if (phr) *phr = hr;
}

// Stops the capture thread and the device before any member it uses is destroyed.
CAudioMicrophoneVCam::~CAudioMicrophoneVCam() { StopCapture(); }

HRESULT CAudioMicrophoneVCam::Pause()
{
    // The capture thread is parked before the base pause, so nothing is appended while the graph
    // pauses.
    SetRunning(0);
    return SourceFilter::Pause();
}

HRESULT CAudioMicrophoneVCam::Run(REFERENCE_TIME start)
{
    SetRunning(1);
    return SourceFilter::Run(start);
}

void CAudioMicrophoneVCam::SetRunning(int running)
{
    {
        std::lock_guard lock(m_runLock);
        // Written under m_runLock so the capture thread's predicate wait cannot miss the change
        // between its check and its sleep.
        m_running = running;
    }
    m_runChanged.notify_all();
}

HRESULT CAudioMicrophoneVCam::GetState(unsigned, FilterState& state)
{
    state = State();
    // A paused live source has no data to cue, so Paused is reported with VFW_S_CANT_CUE.
    return state == FilterState::Paused ? VFW_S_CANT_CUE : S_OK;
}

void* CAudioMicrophoneVCam::NonDelegatingQueryInterface(InterfaceId id)
{
    // The three interfaces are implemented by the pin but handed out by the filter; every other id
    // gets nullptr here.
    if (id == InterfaceId::StreamConfig) return static_cast<AMStreamConfig*>(m_stream);
    if (id == InterfaceId::KsPropertySet) return static_cast<KsPropertySet*>(m_stream);
    if (id == InterfaceId::BufferNegotiation) return static_cast<AMBufferNegotiation*>(m_stream);
    return nullptr;
}

CaptureStatistics CAudioMicrophoneVCam::Statistics() const
{
    std::lock_guard lock(m_packetLock);
    return m_stats;
}

int CAudioMicrophoneVCam::FillLevel() const
{
    std::lock_guard lock(m_bufferLock);
    return m_fill;
}

namespace {
// The recorder's log reads why there is no sound from standard output.
void reportNoInput(const std::string& error)
{
    std::printf("No sound input: %s\n", error.c_str());
    std::fflush(stdout);
}

HRESULT queryMixFormat(AudioCaptureDevice& device, MixFormat& mix)
{
    std::string error;
    const HRESULT hr = device.GetMixFormat(mix, error);
    if (FAILED(hr)) reportNoInput(error);
    return hr;
}
}  // namespace

HRESULT CAudioMicrophoneVCam::ReadMixFormat(WaveFormatEx& pcm)
{
    // Each call makes a fresh device from the factory, so the format always reflects the default
    // input at that moment; the device is dropped on return.
    auto device = m_devices ? m_devices() : nullptr;
    if (!device) return E_FAIL;
    MixFormat mix;
    if (const HRESULT hr = queryMixFormat(*device, mix); FAILED(hr)) return hr;
    pcm = Pcm16Format(mix.wave.nSamplesPerSec, mix.wave.nChannels);
    return S_OK;
}

HRESULT CAudioMicrophoneVCam::StartCapture()
{
    // Cleared first so a stop requested after this point is not overwritten by a start still in
    // progress.
    m_stop = 0;
    {
        std::lock_guard lock(m_packetLock);
        m_stats.totalFrames = 0;
    }
    auto device = m_devices ? m_devices() : nullptr;
    if (!device) return E_FAIL;
    MixFormat mix;
    if (const HRESULT hr = queryMixFormat(*device, mix); FAILED(hr)) return hr;
    // The engine mixes in floating point; ask for 16-bit integers instead.
    const bool isFloat =
        mix.wave.wFormatTag == WAVE_FORMAT_IEEE_FLOAT ||
        (mix.wave.wFormatTag == WAVE_FORMAT_EXTENSIBLE && mix.subFormat == KSDATAFORMAT_SUBTYPE_IEEE_FLOAT);
    // A mix format that is not floating point is rejected; the PulseAudio device always reports
    // float.
    if (!isFloat) return E_UNEXPECTED;
    const WaveFormatEx pcm = Pcm16Format(mix.wave.nSamplesPerSec, mix.wave.nChannels);
    // Kept for the capture thread to turn packet frames into bytes.
    m_blockAlign = pcm.nBlockAlign;
    std::string error;
    if (const HRESULT hr = device->Start(pcm, kDeviceBuffer, error); FAILED(hr)) {
        reportNoInput(error);
        return hr;
    }
    // The device is kept only once Start succeeded, which is what StopCapture later checks to
    // decide whether statistics are reported.
    m_device = std::move(device);
    m_firstPacket = true;
    m_discontinuity = true;
    // Started last, after the device and both flags are set, since the thread reads them at once.
    m_captureThread = std::thread([this] { CaptureThread(); });
    return S_OK;
}

void CAudioMicrophoneVCam::CaptureThread()
{
    RaiseThreadPriority();
    bool ran = false, wasPaused = false;
    while (!m_stop.load()) {
        if (!m_running.load()) {
            // wasPaused is set only after a run has been seen, so the pause before the first Run
            // does not flush the device.
            wasPaused = ran;  // the pause before the first run is no gap
            std::unique_lock lock(m_runLock);
            m_runChanged.wait_for(lock, kPausedWait, [&] { return m_running.load() || m_stop.load(); });
            continue;
        }
        ran = true;
        if (wasPaused) {
            // What the device gathered while paused belongs to no recorded
            // time: drop it rather than play the pause into the recording.
            wasPaused = false;
            m_device->Flush();
            m_discontinuity = true;
        }
        std::uint32_t frames = 0;
        // Any device failure ends the capture thread; the streaming thread then waits on, seeing
        // the stop only through its periodic checks.
        if (FAILED(m_device->GetNextPacketSize(frames))) break;
        if (frames == 0) {
            m_device->WaitForData(kPacketWaitMs);
            continue;
        }
        AudioCaptureDevice::Packet packet;
        if (FAILED(m_device->GetBuffer(packet))) break;
        {
            std::lock_guard packetLock(m_packetLock);
            ++m_stats.reads;
            // Only a clean or merely silent packet counts as continuous; any other flag bit, alone
            // or combined, marks a discontinuity. A clean packet still counts one while
            // m_discontinuity is set, such as the first one after a start.
            if (packet.flags == 0 || packet.flags == AUDCLNT_BUFFERFLAGS_SILENT) {
                if (m_discontinuity.load()) ++m_stats.discontinuities;
            } else {
                m_discontinuity = true;
                ++m_stats.discontinuities;
            }
            m_stats.totalFrames += packet.frames;
            const std::size_t bytes = std::size_t(packet.frames) * m_blockAlign;
            std::lock_guard bufferLock(m_bufferLock);
            // The fill only exceeds capacity when the streaming thread has not emptied it in time;
            // the old data is then dropped as an overflow.
            if (m_fill > m_capacity.load()) {
                ++m_stats.overflows;
                m_fill = 0;
                m_discontinuity = true;
            }
            const std::size_t room = m_buffer.size() - std::size_t(m_fill);
            // The copy is bounded by the room left in the 1 MiB buffer, so any part of a packet
            // beyond it is not stored.
            const std::size_t take = std::min(bytes, room);
            std::memcpy(m_buffer.data() + m_fill, packet.data, take);
            m_fill += int(take);
            m_dataAppended.notify_all();
        }
        // Released after the copy and outside both locks; the packet's data pointer is valid only
        // until this call.
        if (FAILED(m_device->ReleaseBuffer(packet.frames))) break;
    }
}

void CAudioMicrophoneVCam::StopCapture()
{
    {
        std::lock_guard lock(m_runLock);
        // Set under m_runLock so a paused capture thread sees it on waking instead of sleeping
        // another period.
        m_stop = 1;
    }
    m_runChanged.notify_all();
    // Ends a WaitForData the capture thread may be in, so the join below does not wait for the
    // packet time-out.
    if (m_device) m_device->Interrupt();
    {
        std::lock_guard lock(m_bufferLock);
        // Notified under the buffer lock so a FillBuffer between its stop check and its wait
        // cannot miss the stop.
        m_dataAppended.notify_all();
    }
    // The thread is joined before the device is stopped, so the device is never stopped while the
    // thread still uses it.
    if (m_captureThread.joinable()) m_captureThread.join();
    const bool started = m_device != nullptr;
    if (m_device) {
        m_device->Stop();
        m_device.reset();
    }
    {
        std::lock_guard lock(m_bufferLock);
        m_fill = 0;
    }
    // Statistics go to the sink only when a device was running, so a stop without a start reports
    // nothing.
    if (started && m_statistics) m_statistics(StatisticsText(Statistics()));
}

}  // namespace slatix::lensix
