/*
 * Implements the capture device on the PulseAudio threaded main loop, behind the polled packet
 * interface the microphone source uses. GetMixFormat reads the default source's channels and rate
 * and reports them as 32-bit float; Start opens a 16-bit record stream on the default source and
 * waits until it is ready. GetNextPacketSize copies one fragment from the stream into m_pending,
 * GetBuffer hands that copy out with discontinuity flags gathered from holes and overflows, and
 * ReleaseBuffer empties it. The stream's read callback and Interrupt both wake WaitForData through
 * a flag guarded by m_dataMutex, and every stream call outside Run holds the loop's lock.
 */
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "Lensix/audio/capture_device.h"
#include "Lensix/audio/pulse_context.h"

namespace slatix::lensix {

namespace {

// One owner for a record stream.
struct StreamDeleter
{
    void operator()(pa_stream* s) const
    {
        // Disconnects before dropping the reference, so destroying the owner also ends the
        // recording.
        pa_stream_disconnect(s);
        pa_stream_unref(s);
    }
};
using Stream = std::unique_ptr<pa_stream, StreamDeleter>;

class PulseCaptureDevice : public AudioCaptureDevice
{
public:
    ~PulseCaptureDevice() override { Stop(); }

    HRESULT GetMixFormat(MixFormat& out, std::string& error) override
    {
        if (!EnsureConnected(error)) return E_FAIL;
        std::string source;
        m_context.Run([&]() {
            return pa_context_get_server_info(
                m_context.Context(),
                [](pa_context*, const pa_server_info* info, void* userdata) {
                    auto* self = static_cast<PulseCaptureDevice*>(userdata);
                    // Stored in a member because the callback only gets this object as its user
                    // data.
                    if (info && info->default_source_name) self->m_defaultSource = info->default_source_name;
                    self->m_context.Signal();
                },
                this);
        });
        source = m_defaultSource;
        if (source.empty()) {
            error = "the sound server has no default input";
            return E_FAIL;
        }
        m_haveSourceFormat = false;
        m_context.Run([&]() {
            return pa_context_get_source_info_by_name(
                m_context.Context(), source.c_str(),
                [](pa_context*, const pa_source_info* info, int eol, void* userdata) {
                    auto* self = static_cast<PulseCaptureDevice*>(userdata);
                    // The end-of-list call and a failed lookup leave m_haveSourceFormat false,
                    // which the check below reports as an unreadable input.
                    if (eol == 0 && info) {
                        self->m_sourceFormat = info->sample_spec;
                        self->m_haveSourceFormat = true;
                    }
                    self->m_context.Signal();
                },
                this);
        });
        if (!m_haveSourceFormat) {
            error = "the default input \"" + source + "\" cannot be read";
            return E_FAIL;
        }
        // The server mixes in floating point whatever the device's own format,
        // and converts to what a client asks for.
        out = {};
        out.wave.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
        out.wave.nChannels = m_sourceFormat.channels;
        out.wave.nSamplesPerSec = m_sourceFormat.rate;
        out.wave.wBitsPerSample = 32;
        // Four bytes per channel for 32-bit float: 2 channels at 48000 Hz give a block of 8 bytes
        // and 384000 bytes a second.
        out.wave.nBlockAlign = std::uint16_t(m_sourceFormat.channels * 4);
        out.wave.nAvgBytesPerSec = out.wave.nBlockAlign * m_sourceFormat.rate;
        return S_OK;
    }

    HRESULT Start(const WaveFormatEx& format, REFERENCE_TIME /*bufferDuration*/, std::string& error) override
    {
        // Only 16-bit PCM with at least one channel is accepted; the rate and channel count are
        // taken from format as given.
        if (format.wFormatTag != WAVE_FORMAT_PCM || format.wBitsPerSample != 16 || format.nChannels == 0) {
            error = "only 16-bit PCM is captured";
            return E_INVALIDARG;
        }
        if (!EnsureConnected(error)) return E_FAIL;
        const pa_sample_spec recordFormat{PA_SAMPLE_S16LE, format.nSamplesPerSec, std::uint8_t(format.nChannels)};
        m_blockAlign = format.nBlockAlign;
        // Held for the whole set-up because pa_threaded_mainloop_wait below needs the loop's lock
        // and releases it while waiting.
        PulseContext::Lock lock(m_context);
        Stream stream(pa_stream_new(m_context.Context(), "Lensix microphone", &recordFormat, nullptr));
        if (!stream) {
            error = "cannot create a record stream: " + m_context.LastError();
            return E_FAIL;
        }
        pa_stream_set_state_callback(
            stream.get(),
            [](pa_stream*, void* loop) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0); },
            m_context.Loop());
        // Data arriving wakes a capture thread waiting in WaitForData.
        pa_stream_set_read_callback(
            stream.get(),
            [](pa_stream*, std::size_t, void* self) { static_cast<PulseCaptureDevice*>(self)->NotifyData(); }, this);
        pa_stream_set_overflow_callback(
            stream.get(), [](pa_stream*, void* self) { static_cast<PulseCaptureDevice*>(self)->m_overflowed = true; },
            this);
        pa_buffer_attr attr;
        // The server's maximum rather than the buffer asked for: some sources (the sine test source, network sources)
        // hand over a second or more at once, and a client queue shorter than one such burst would drop most of it.
        attr.maxlength = std::uint32_t(-1);
        // A fragment of about 10 ms, rounded down to whole frames: 22050 Hz mono gives 44100 / 100
        // = 441 bytes, cut to 440.
        attr.fragsize = std::uint32_t(format.nAvgBytesPerSec / 100) / m_blockAlign * m_blockAlign;  // 10 ms
        // uint32 -1 leaves these values to the server.
        attr.tlength = attr.prebuf = attr.minreq = std::uint32_t(-1);
        if (pa_stream_connect_record(stream.get(), nullptr, &attr, PA_STREAM_ADJUST_LATENCY) < 0) {
            error = "cannot record from the default input: " + m_context.LastError();
            return E_FAIL;
        }
        for (;;) {
            const pa_stream_state_t state = pa_stream_get_state(stream.get());
            if (state == PA_STREAM_READY) break;
            // Any state other than the connecting ones or READY ends the set-up with the server's
            // last error.
            if (!PA_STREAM_IS_GOOD(state)) {
                error = "the record stream failed: " + m_context.LastError();
                return E_FAIL;
            }
            pa_threaded_mainloop_wait(m_context.Loop());
        }
        m_stream = std::move(stream);
        m_overflowed = false;
        return S_OK;
    }

    HRESULT GetNextPacketSize(std::uint32_t& frames) override
    {
        frames = 0;
        PulseContext::Lock lock(m_context);
        if (!m_stream || !PA_STREAM_IS_GOOD(pa_stream_get_state(m_stream.get()))) return E_FAIL;
        if (m_pending.empty()) {
            // Holes (data lost by the server) are dropped and mark the next packet.
            for (;;) {
                const void* data = nullptr;
                std::size_t bytes = 0;
                // Each peek returns the next fragment; bytes 0 means the stream has nothing
                // readable now.
                if (pa_stream_peek(m_stream.get(), &data, &bytes) < 0) return E_FAIL;
                if (bytes == 0) break;
                // A fragment with a length but no data is a hole: it is dropped and flagged, and
                // the next fragment is read.
                if (!data) {
                    pa_stream_drop(m_stream.get());
                    m_hole = true;
                    continue;
                }
                // Copied so the server's fragment can be dropped right away and the lock released
                // before the caller uses the data.
                m_pending.assign(static_cast<const std::uint8_t*>(data),
                                 static_cast<const std::uint8_t*>(data) + bytes);
                pa_stream_drop(m_stream.get());
                break;
            }
        }
        // Counts whole frames; a fragment that were not a whole number of frames would leave its
        // last bytes uncounted.
        frames = std::uint32_t(m_pending.size() / m_blockAlign);
        return S_OK;
    }

    HRESULT GetBuffer(Packet& packet) override
    {
        std::uint32_t frames = 0;
        // Fetches a packet itself when GetNextPacketSize was not called first, and fails when none
        // is ready.
        if (m_pending.empty() && (FAILED(GetNextPacketSize(frames)) || frames == 0)) return E_FAIL;
        packet.data = m_pending.data();
        packet.frames = std::uint32_t(m_pending.size() / m_blockAlign);
        // With a hole pending, the overflow flag is not read because of the short-circuit, so an
        // overflow is reported on the following packet.
        packet.flags = (m_hole || m_overflowed.exchange(false)) ? AUDCLNT_BUFFERFLAGS_DATA_DISCONTINUITY : 0;
        m_hole = false;
        return S_OK;
    }

    HRESULT ReleaseBuffer(std::uint32_t) override
    {
        // The frame count is ignored: the whole packet is always released.
        m_pending.clear();
        return S_OK;
    }

    HRESULT Flush() override
    {
        m_pending.clear();
        // S_FALSE without a stream; the pending copy is dropped either way.
        if (!m_stream) return S_FALSE;
        const bool ok = m_context.Run([&]() {
            return pa_stream_flush(
                m_stream.get(),
                [](pa_stream*, int, void* self) { static_cast<PulseCaptureDevice*>(self)->m_context.Signal(); }, this);
        });
        return ok ? S_OK : E_FAIL;
    }

    void WaitForData(int timeoutMs) override
    {
        std::unique_lock lock(m_dataMutex);
        // Returns at once when data was signalled since the last wait, including a call to
        // Interrupt made before this wait.
        m_dataCv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_dataReady; });
        // Cleared after each wait so one notification wakes one wait.
        m_dataReady = false;
    }

    void Interrupt() override { NotifyData(); }

    void Stop() override
    {
        if (!m_stream) return;
        PulseContext::Lock lock(m_context);
        // The deleter disconnects the stream, which needs the loop's lock held.
        m_stream.reset();
    }

private:
    void NotifyData()
    {
        std::lock_guard lock(m_dataMutex);
        // Set under m_dataMutex so a waiter between its check and its sleep cannot miss it.
        m_dataReady = true;
        m_dataCv.notify_all();
    }

    // Reuses an open connection, so GetMixFormat and Start on one device share one context.
    bool EnsureConnected(std::string& error) { return m_context.IsConnected() || m_context.Connect("Lensix", error); }

    PulseContext m_context;
    Stream m_stream;  // destroyed under the loop's lock, before the context
    std::string m_defaultSource;
    pa_sample_spec m_sourceFormat{};  // the default source's own sample format, channels and rate
    bool m_haveSourceFormat = false;
    std::uint16_t m_blockAlign = 1;
    // The current packet, copied out of the stream; empty between ReleaseBuffer and the next
    // fetch.
    std::vector<std::uint8_t> m_pending;
    // Set by a dropped hole and cleared when GetBuffer flags the next packet.
    bool m_hole = false;
    std::atomic<bool> m_overflowed{false};
    std::mutex m_dataMutex;
    std::condition_variable m_dataCv;
    bool m_dataReady = false;  // guarded by m_dataMutex
};

}  // namespace

// Each call makes an independent device with its own server connection.
std::unique_ptr<AudioCaptureDevice> MakePulseCaptureDevice() { return std::make_unique<PulseCaptureDevice>(); }

}  // namespace slatix::lensix
