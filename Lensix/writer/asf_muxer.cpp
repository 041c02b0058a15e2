/*
 * Writes encoded packets into a container file through libavformat. Open picks mp4 when any stream
 * is H.264 or AAC and asf otherwise. It then adds one output stream per StreamInfo in order, opens
 * the file and writes the header, and only then stores the context, so IsOpen is true only for a
 * fully opened file. Write drops packets whose DTS does not advance, rescales the rest into the
 * stream's final time base and passes them to the interleaving writer. Finish writes the trailer
 * and releases the context, and the destructor calls it for a file left open.
 */
#include "Lensix/writer/asf_muxer.h"

#include <cstring>

namespace slatix::lensix {

namespace ff {
// Turns a negative libav error code into readable text for the error strings built below.
std::string ErrorText(int err)
{
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(err, buf, sizeof buf);
    return buf;
}
}  // namespace ff

AsfMuxer::~AsfMuxer()
{
    std::string ignored;
    // A destructor cannot report failure, so the trailer's error text is discarded.
    if (m_ctx) Finish(ignored);
}

const char* AsfMuxer::ContainerFor(const std::vector<StreamInfo>& streams)
{
    for (const StreamInfo& s : streams) {
        // A single H.264 or AAC stream is enough to select mp4, whatever the other streams carry.
        if (s.codecId == AV_CODEC_ID_H264 || s.codecId == AV_CODEC_ID_AAC) return "mp4";
    }
    return "asf";
}

HRESULT AsfMuxer::Open(const std::string& path, const std::vector<StreamInfo>& streams, std::string& error)
{
    // Kept so that Write and Finish can name the container in their error text.
    m_container = ContainerFor(streams);
    const std::string& container = m_container;
    AVFormatContext* raw = nullptr;
    int err = avformat_alloc_output_context2(&raw, nullptr, container.c_str(), path.c_str());
    if (err < 0 || !raw) {
        error = container + " muxer: " + ff::ErrorText(err);
        return E_FAIL;
    }
    // The context stays in this local handle until the header is written; m_ctx is assigned only
    // on full success.
    ff::OutputContext ctx(raw);
    for (const StreamInfo& s : streams) {
        AVStream* st = avformat_new_stream(ctx.get(), nullptr);
        if (!st) {
            error = "asf muxer: cannot add a stream";
            return E_OUTOFMEMORY;
        }
        AVCodecParameters* par = st->codecpar;
        par->codec_type = s.video ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_AUDIO;
        par->codec_id = AVCodecID(s.codecId);
        par->bit_rate = s.bitRate;
        if (s.video) {
            par->width = s.width;
            par->height = s.height;
            par->format = AV_PIX_FMT_YUV420P;
        } else {
            par->sample_rate = s.sampleRate;
            // The channel count alone chooses the layout, through libav's default layout for that
            // count.
            av_channel_layout_default(&par->ch_layout, s.channels);
            par->block_align = s.blockAlign;
            par->frame_size = s.frameSize;
            par->format = AV_SAMPLE_FMT_FLTP;
        }
        if (!s.extradata.empty()) {
            // libav readers may read past the end of extradata, so the buffer gets the required
            // zeroed padding.
            par->extradata = static_cast<std::uint8_t*>(av_mallocz(s.extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
            if (!par->extradata) return E_OUTOFMEMORY;
            std::memcpy(par->extradata, s.extradata.data(), s.extradata.size());
            par->extradata_size = int(s.extradata.size());
        }
        // avformat_write_header may replace the stream's time base, so the requested one is kept
        // in m_timeBases for rescaling packets in Write.
        st->time_base = AVRational{s.timeBaseNum, s.timeBaseDen};
        m_timeBases.push_back(st->time_base);
    }
    // The file is opened only after every stream has been configured, and the AVIO handle belongs
    // to the context.
    err = avio_open(&ctx->pb, path.c_str(), AVIO_FLAG_WRITE);
    if (err < 0) {
        error = "cannot create " + path + ": " + ff::ErrorText(err);
        return E_FAIL;
    }
    ff::Dictionary options;
    // The index goes before the media when the file is finished, so a shared
    // recording starts playing before it has fully downloaded.
    if (container == "mp4") av_dict_set(options.Address(), "movflags", "+faststart", 0);
    err = avformat_write_header(ctx.get(), options.Address());
    if (err < 0) {
        error = container + " header: " + ff::ErrorText(err);
        return E_FAIL;
    }
    // There is one last-DTS slot per stream, and AV_NOPTS_VALUE means nothing has been written on
    // that stream yet.
    m_lastDts.assign(streams.size(), AV_NOPTS_VALUE);
    m_ctx = std::move(ctx);
    return S_OK;
}

HRESULT AsfMuxer::Write(const EncodedPacket& p, std::string& error)
{
    // Packets are refused before Open and after Finish.
    if (!m_ctx) return VFW_E_WRONG_STATE;
    if (p.stream < 0 || std::size_t(p.stream) >= m_timeBases.size()) return E_INVALIDARG;
    // The muxer refuses time that goes backwards; such a packet is dropped, not fatal.
    if (m_lastDts[std::size_t(p.stream)] != AV_NOPTS_VALUE && p.dts <= m_lastDts[std::size_t(p.stream)]) return S_FALSE;
    // An equal DTS is also dropped: after DTS 100, a second packet with DTS 100 returns S_FALSE.
    m_lastDts[std::size_t(p.stream)] = p.dts;

    // The one packet is reused, and unref frees the previous payload before the new allocation.
    AVPacket* pkt = m_packet.get();
    av_packet_unref(pkt);
    if (av_new_packet(pkt, int(p.data.size())) < 0) return E_OUTOFMEMORY;
    std::memcpy(pkt->data, p.data.data(), p.data.size());
    pkt->stream_index = p.stream;
    pkt->pts = p.pts;
    pkt->dts = p.dts;
    pkt->duration = p.duration;
    if (p.key) pkt->flags |= AV_PKT_FLAG_KEY;
    // Converts pts, dts and duration from the Open-time base to the muxer's base: with 1/48000 to
    // 1/1000, pts 48000 becomes 1000.
    av_packet_rescale_ts(pkt, m_timeBases[std::size_t(p.stream)], m_ctx->streams[p.stream]->time_base);
    // The interleaving writer may hold packets back until the other streams catch up, and it takes
    // over the packet's payload.
    const int err = av_interleaved_write_frame(m_ctx.get(), pkt);
    if (err < 0) {
        error = m_container + " packet: " + ff::ErrorText(err);
        return E_FAIL;
    }
    return S_OK;
}

HRESULT AsfMuxer::Finish(std::string& error)
{
    // A second call, or a call after a failed Open, does nothing and returns S_FALSE.
    if (!m_ctx) return S_FALSE;
    const int err = av_write_trailer(m_ctx.get());
    // The context is dropped even when the trailer fails, so the destructor never tries a second
    // time.
    m_ctx.reset();
    if (err < 0) {
        error = m_container + " trailer: " + ff::ErrorText(err);
        return E_FAIL;
    }
    return S_OK;
}

}  // namespace slatix::lensix
