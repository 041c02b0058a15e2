/*
 * Turns interleaved 16-bit PCM into encoded audio packets. Open configures the named encoder for
 * planar float at the output rate and channel count. It also builds a resampler from the input
 * format, a FIFO, and one reusable encoder frame of the encoder's fixed frame size. Push resamples
 * input in slices into the FIFO and encodes each full frame. Finish flushes the resampler, pads
 * the last partial frame with silence and drains the encoder. Packets reach the caller's PacketFn
 * through DrainPackets, with pts counted in output samples.
 */
#include "Lensix/writer/audio_encoder.h"

#include <algorithm>

namespace slatix::lensix {

HRESULT AudioEncoder::Open(const std::string& encoder, int inRate, int inChannels, int outRate, int outChannels,
                           int bitrate, int streamIndex, std::string& error)
{
    const AVCodec* codec = avcodec_find_encoder_by_name(encoder.c_str());
    if (!codec) {
        error = "no " + encoder + " encoder";
        return E_FAIL;
    }
    // Input must have 1 to 8 channels, the same range the writer's audio pin accepts.
    if (inRate <= 0 || inChannels <= 0 || inChannels > 8) {
        error = "unusable input format";
        return E_INVALIDARG;
    }
    // Everything is built in locals and moved into the members only at the end, so a failed Open
    // leaves the members as they were.
    ff::CodecContext ctx(avcodec_alloc_context3(codec));
    if (!ctx) return E_OUTOFMEMORY;
    ctx->sample_rate = outRate;
    ctx->sample_fmt = AV_SAMPLE_FMT_FLTP;
    av_channel_layout_default(&ctx->ch_layout, outChannels);
    ctx->bit_rate = bitrate;
    // One tick is one output sample: at 48 kHz with 1024-sample frames, pts advances by 1024 per
    // frame.
    ctx->time_base = AVRational{1, outRate};
    int err = avcodec_open2(ctx.get(), codec, nullptr);
    if (err < 0) {
        error = encoder + ": " + ff::ErrorText(err);
        return E_FAIL;
    }
    // A frame size of 0 means the encoder takes any size, but the FIFO logic below cuts fixed-size
    // frames.
    if (ctx->frame_size <= 0) {
        error = encoder + ": no fixed frame size";
        return E_FAIL;
    }

    AVChannelLayout inLayout;
    av_channel_layout_default(&inLayout, inChannels);
    SwrContext* swr = nullptr;
    // Converts interleaved S16 at the input rate and default layout into the encoder's sample
    // format, rate and layout.
    err = swr_alloc_set_opts2(&swr, &ctx->ch_layout, ctx->sample_fmt, outRate, &inLayout, AV_SAMPLE_FMT_S16, inRate, 0,
                              nullptr);
    av_channel_layout_uninit(&inLayout);
    ff::Swr resampler(swr);
    // err is reassigned inside the test, so the message reports whichever step failed.
    if (err < 0 || (err = swr_init(resampler.get())) < 0) {
        error = "resampler: " + ff::ErrorText(err);
        return E_FAIL;
    }
    // The FIFO starts with room for four frames.
    ff::AudioFifo fifo(av_audio_fifo_alloc(ctx->sample_fmt, outChannels, ctx->frame_size * 4));
    ff::Frame frame = ff::MakeFrame();
    if (!fifo || !frame) return E_OUTOFMEMORY;
    frame->nb_samples = ctx->frame_size;
    frame->format = ctx->sample_fmt;
    frame->sample_rate = outRate;
    av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout);
    // The encoder frame's buffer is allocated once and reused, and EncodeFullFrames makes it
    // writable before each refill.
    if (av_frame_get_buffer(frame.get(), 0) < 0) return E_OUTOFMEMORY;

    m_ctx = std::move(ctx);
    m_swr = std::move(resampler);
    m_fifo = std::move(fifo);
    m_frame = std::move(frame);
    // The resampler output buffer is sized later, in Push.
    m_converted = ff::MakeFrame();
    m_inChannels = inChannels;
    m_streamIndex = streamIndex;
    m_nextPts = 0;
    return S_OK;
}

// Reads m_ctx, so it needs a successful Open; the time base 1/sample_rate matches the pts that
// EncodeFullFrames assigns.
StreamInfo AudioEncoder::Info() const
{
    StreamInfo s;
    s.codecId = int(m_ctx->codec_id);
    s.video = false;
    s.timeBaseNum = 1;
    s.timeBaseDen = m_ctx->sample_rate;
    s.sampleRate = m_ctx->sample_rate;
    s.channels = m_ctx->ch_layout.nb_channels;
    s.blockAlign = m_ctx->block_align;
    s.frameSize = m_ctx->frame_size;
    s.bitRate = m_ctx->bit_rate;
    s.extradata.assign(m_ctx->extradata, m_ctx->extradata + m_ctx->extradata_size);
    return s;
}

HRESULT AudioEncoder::Push(const std::int16_t* samples, std::int64_t frames, const PacketFn& out)
{
    if (!m_ctx) return VFW_E_WRONG_STATE;
    // In slices, so silence needs only a small buffer and no call converts an
    // unbounded amount at once.
    constexpr std::int64_t kSlice = 4096;
    while (frames > 0) {
        // For example, 10000 frames go through as slices of 4096, 4096 and 1808.
        const int n = int(std::min(frames, kSlice));
        const std::int16_t* in = samples;
        if (!in) {
            // A zero-filled buffer of one slice stands in for null input, and the samples pointer
            // is then never advanced.
            m_silence.resize(std::size_t(kSlice) * std::size_t(m_inChannels), 0);
            in = m_silence.data();
        }
        // An upper bound on output for n inputs plus whatever the resampler holds. The buffer
        // grows when it is too small and is never shrunk.
        const int capacity = swr_get_out_samples(m_swr.get(), n);
        if (m_converted->nb_samples < capacity || !m_converted->data[0]) {
            av_frame_unref(m_converted.get());
            m_converted->nb_samples = capacity;
            m_converted->format = m_ctx->sample_fmt;
            av_channel_layout_copy(&m_converted->ch_layout, &m_ctx->ch_layout);
            if (av_frame_get_buffer(m_converted.get(), 0) < 0) return E_OUTOFMEMORY;
        }
        // Interleaved input is one plane, so only data[0] is given.
        const std::uint8_t* inData[1] = {reinterpret_cast<const std::uint8_t*>(in)};
        const int got = swr_convert(m_swr.get(), m_converted->data, capacity, inData, n);
        if (got < 0) return E_FAIL;
        // Only the got samples actually produced are queued, and a short write is reported as out
        // of memory.
        if (got > 0 && av_audio_fifo_write(m_fifo.get(), reinterpret_cast<void**>(m_converted->data), got) < got)
            return E_OUTOFMEMORY;
        if (samples) samples += std::size_t(n) * std::size_t(m_inChannels);
        frames -= n;
        // Encoding after each slice keeps the FIFO to about a frame plus one slice of output.
        HRESULT hr = EncodeFullFrames(out, false);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

HRESULT AudioEncoder::EncodeFullFrames(const PacketFn& out, bool padLast)
{
    const int frameSize = m_ctx->frame_size;
    // Normally only whole frames leave the FIFO; with padLast, the remainder is also sent as a
    // padded frame.
    while (av_audio_fifo_size(m_fifo.get()) >= frameSize || (padLast && av_audio_fifo_size(m_fifo.get()) > 0)) {
        // The encoder may still hold a reference to the previous buffer, and make_writable gives a
        // private one when it does.
        if (av_frame_make_writable(m_frame.get()) < 0) return E_OUTOFMEMORY;
        const int got = av_audio_fifo_read(m_fifo.get(), reinterpret_cast<void**>(m_frame->data), frameSize);
        if (got < frameSize) {
            // The encoder takes whole frames only: pad the last one with silence.
            av_samples_set_silence(m_frame->data, got, frameSize - got, m_frame->ch_layout.nb_channels,
                                   AVSampleFormat(m_frame->format));
        }
        // With a frame size of 1024, frames get pts 0, 1024, 2048 and so on, including padded
        // frames.
        m_frame->pts = m_nextPts;
        m_nextPts += frameSize;
        if (avcodec_send_frame(m_ctx.get(), m_frame.get()) < 0) return E_FAIL;
        HRESULT hr = Drain(out);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

HRESULT AudioEncoder::Finish(const PacketFn& out)
{
    if (!m_ctx) return S_FALSE;
    // Samples still inside the resampler.
    const int capacity = swr_get_out_samples(m_swr.get(), 0);
    if (capacity > 0) {
        av_frame_unref(m_converted.get());
        m_converted->nb_samples = capacity;
        m_converted->format = m_ctx->sample_fmt;
        av_channel_layout_copy(&m_converted->ch_layout, &m_ctx->ch_layout);
        if (av_frame_get_buffer(m_converted.get(), 0) < 0) return E_OUTOFMEMORY;
        // Null input flushes the resampler's buffered samples into the FIFO.
        const int got = swr_convert(m_swr.get(), m_converted->data, capacity, nullptr, 0);
        if (got > 0) av_audio_fifo_write(m_fifo.get(), reinterpret_cast<void**>(m_converted->data), got);
    }
    HRESULT hr = EncodeFullFrames(out, true);
    if (FAILED(hr)) return hr;
    // The null frame puts the encoder into draining mode, so the final Drain collects its
    // remaining packets.
    if (avcodec_send_frame(m_ctx.get(), nullptr) < 0) return E_FAIL;
    return Drain(out);
}

HRESULT AudioEncoder::Drain(const PacketFn& out)
{
    // Every packet is tagged with this encoder's stream index and frame size.
    return DrainPackets(m_ctx.get(), m_packet.get(), m_streamIndex, true, m_ctx->frame_size, out);
}

}  // namespace slatix::lensix
