#include "Lensix/writer/video_encoder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Lensix/writer/rgb_to_yuv.h"

extern "C" {
#include <libavutil/imgutils.h>
}

namespace slatix::lensix {

int FramesPerSecond(REFERENCE_TIME frameDuration)
{
    if (frameDuration <= 0) return 15;
    const long long fps = std::llround(double(kUnitsPerSecond) / double(frameDuration));
    return int(std::clamp<long long>(fps, 1, 1000));
}

namespace {
// The MPEG-4 family of encoders works on whole 16-row macroblocks and, when
// the picture is not, copies every frame into a picture of its own with the
// last row repeated below. Handed frames that already are, it works on them
// in place and puts out the same bytes. Only for these encoders: their
// streams do not carry the picture's size (the container does), so the
// stream does not change; an H.264 stream would declare the larger size.
bool CodesWholeMacroblockRows(const std::string& encoder, int width)
{
    return (encoder == "wmv1" || encoder == "wmv2") && width % 16 == 0;
}

// Lays a YUV 4:2:0 frame of width × height over `buffer` (the frame takes it
// over): luma rows of `lumaStride` bytes, then the two chroma planes.
void LayPlanes(AVFrame* frame, AVBufferRef* buffer, int width, int height, int lumaStride, int chromaStride)
{
    frame->buf[0] = buffer;
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    frame->data[0] = buffer->data;
    frame->data[1] = frame->data[0] + std::ptrdiff_t(lumaStride) * height;
    frame->data[2] = frame->data[1] + std::ptrdiff_t(chromaStride) * (height / 2);
    frame->linesize[0] = lumaStride;
    frame->linesize[1] = chromaStride;
    frame->linesize[2] = chromaStride;
}

// The row length at which `codec` takes a caller's frame as it is instead of
// copying it into a picture of its own (the length of its own pictures' rows,
// which the library does not tell): tried on a probe encoder one macroblock
// row high, which keeps a reference to a frame it took in place. 0 when
// none of the likely lengths is taken.
int ProbeInPlaceStride(const AVCodec* codec, int width, int bitrate)
{
    std::vector<int> candidates;
    for (const int edges : {0, 32, 64}) {
        for (const int align : {16, 32, 64, 128, 256}) {
            const int stride = FFALIGN(width + edges, align);
            if (stride % 64 == 0 && std::find(candidates.begin(), candidates.end(), stride) == candidates.end())
                candidates.push_back(stride);
        }
    }
    std::sort(candidates.begin(), candidates.end());
    constexpr int kRows = 16;
    for (const int stride : candidates) {
        ff::CodecContext probe(avcodec_alloc_context3(codec));
        if (!probe) return 0;
        probe->width = width;
        probe->height = kRows;
        probe->pix_fmt = AV_PIX_FMT_YUV420P;
        probe->time_base = AVRational{1, 25};
        probe->bit_rate = bitrate;
        probe->max_b_frames = 0;
        probe->thread_count = 1;
        if (avcodec_open2(probe.get(), codec, nullptr) < 0) return 0;
        ff::Packet packet = ff::MakePacket();
        bool taken = false;
        for (int n = 0; n < 2 && !taken; ++n) {  // the first frame is always copied
            const std::size_t luma = std::size_t(stride) * kRows;
            AVBufferRef* buffer = av_buffer_allocz(luma + luma / 2 + AV_INPUT_BUFFER_PADDING_SIZE);
            if (!buffer) return 0;
            ff::Frame frame = ff::MakeFrame();
            if (!frame) {
                av_buffer_unref(&buffer);
                return 0;
            }
            LayPlanes(frame.get(), buffer, width, kRows, stride, stride / 2);
            frame->pts = n;
            if (avcodec_send_frame(probe.get(), frame.get()) < 0) break;
            while (avcodec_receive_packet(probe.get(), packet.get()) == 0) av_packet_unref(packet.get());
            taken = av_buffer_get_ref_count(frame->buf[0]) > 1;
        }
        if (taken) return stride;
    }
    return 0;
}

// The rows from `pictureHeight` to the frame's height repeat the picture's last row.
void RepeatLastRow(AVFrame* frame, int pictureHeight)
{
    for (int plane = 0; plane < 3; ++plane) {
        const int shift = plane == 0 ? 0 : 1;
        const std::ptrdiff_t stride = frame->linesize[plane];
        const int last = (pictureHeight >> shift) - 1;
        const std::uint8_t* from = frame->data[plane] + stride * last;
        for (int row = last + 1; row < frame->height >> shift; ++row)
            std::memcpy(frame->data[plane] + stride * row, from, std::size_t(frame->width >> shift));
    }
}
}  // namespace

FrameConverter::FrameConverter(int outWidth, int outHeight, int codedHeight, int lumaStride)
    : m_outWidth(outWidth),
      m_outHeight(outHeight),
      m_codedHeight(std::max(outHeight, codedHeight)),
      m_lumaStride(lumaStride >= outWidth && lumaStride % 2 == 0 ? lumaStride : 0)
{
}

FrameConverter::~FrameConverter()
{
    ForgetChain();
    // Buffers still held by frames handed out free themselves when those go.
    av_buffer_pool_uninit(&m_pool);
}

// Frames come from a pool: a fresh frame buffer for every picture costs page
// faults on every frame, a reused one costs nothing.
ff::Frame FrameConverter::NewFrame()
{
    constexpr int kAlign = 64;
    const int lumaStride = m_lumaStride ? m_lumaStride : FFALIGN(m_outWidth, kAlign);
    const int chromaStride = m_lumaStride ? m_lumaStride / 2 : FFALIGN(m_outWidth / 2, kAlign);
    const std::size_t luma = std::size_t(lumaStride) * std::size_t(m_codedHeight);
    const std::size_t chroma = std::size_t(chromaStride) * std::size_t(m_codedHeight / 2);
    // Encoders may read a little past the last plane.
    const std::size_t need = luma + 2 * chroma + AV_INPUT_BUFFER_PADDING_SIZE;
    if (!m_pool || m_poolSize != need) {
        av_buffer_pool_uninit(&m_pool);
        // Zeroed: the encoder may read the ends of rows longer than the picture.
        m_pool = av_buffer_pool_init(need, av_buffer_allocz);
        m_poolSize = need;
        if (!m_pool) return nullptr;
    }
    ff::Frame frame = ff::MakeFrame();
    if (!frame) return nullptr;
    AVBufferRef* buffer = av_buffer_pool_get(m_pool);
    if (!buffer) return nullptr;
    LayPlanes(frame.get(), buffer, m_outWidth, m_codedHeight, lumaStride, chromaStride);
    frame->crop_bottom = std::size_t(m_codedHeight - m_outHeight);
    return frame;
}

SwsContext* FrameConverter::BandScaler(int width, int rows, AVPixelFormat src)
{
    ff::Sws& slot = rows == kBandRows ? m_bandSws : m_tailSws;
    if (!slot) {
        slot.reset(
            sws_getContext(width, rows, src, width, rows, AV_PIX_FMT_YUV420P, SWS_POINT, nullptr, nullptr, nullptr));
    }
    return slot.get();
}

bool FrameConverter::ConvertBands(const std::uint8_t* first, std::ptrdiff_t stride, int width, int height,
                                  const ChangedArea& area)
{
    const int top = area.top, bottom = area.bottom;
    const AVPixelFormat src = m_for.biBitCount == 32 ? AV_PIX_FMT_BGR0 : AV_PIX_FMT_BGR24;
    AVFrame* out = m_last.get();
    if (src == AV_PIX_FMT_BGR0) {
        // Whole pairs of rows and of columns, for the chroma each 2 x 2 block shares. The area is
        // within the picture: Convert clamps what it is given, and unions of it stay inside.
        const int left = area.left & ~1;
        const int right = std::min(width, (area.right + 1) & ~1);
        if (left >= right) return true;
        std::uint8_t* const planes[3] = {out->data[0] + left, out->data[1] + left / 2, out->data[2] + left / 2};
        BgrxToYuv420(first + std::ptrdiff_t(left) * 4, stride, right - left, top & ~1,
                     std::min(height, (bottom + 1) & ~1), planes, out->linesize);
        return true;
    }
    if (top == 0 && bottom == height) {  // a screen that changed everywhere: one call, not one per band
        const std::uint8_t* const in[1] = {first};
        const int inStride[1] = {int(stride)};
        sws_scale(m_sws.get(), in, inStride, 0, height, out->data, out->linesize);
        return true;
    }
    for (int row = top / kBandRows * kBandRows; row < bottom; row += kBandRows) {
        const int rows = std::min(kBandRows, height - row);
        SwsContext* sws = BandScaler(width, rows, src);
        if (!sws) return false;
        const std::uint8_t* const in[1] = {first + stride * row};
        const int inStride[1] = {int(stride)};
        std::uint8_t* const planes[3] = {out->data[0] + std::ptrdiff_t(out->linesize[0]) * row,
                                         out->data[1] + std::ptrdiff_t(out->linesize[1]) * (row / 2),
                                         out->data[2] + std::ptrdiff_t(out->linesize[2]) * (row / 2)};
        sws_scale(sws, in, inStride, 0, rows, planes, out->linesize);
    }
    return true;
}

ff::Frame FrameConverter::Convert(const std::uint8_t* data, std::size_t size, const BitmapInfoHeader& in,
                                  const std::optional<ChangedArea>& changes, bool* same, double* changedShare)
{
    if (same) *same = false;
    if (changedShare) *changedShare = 1.0;
    const int bpp = in.biBitCount;
    if ((bpp != 32 && bpp != 24) || in.biCompression != 0 || in.biWidth <= 0 || in.biHeight == 0) return nullptr;
    const int width = in.biWidth;
    const int height = std::abs(in.biHeight);
    const int stride = int(DibImageSize(width, 1, bpp));
    if (std::size_t(stride) * std::size_t(height) > size) return nullptr;
    // Bottom-up rows: start at the last row and walk upwards.
    const std::uint8_t* first = in.biHeight > 0 ? data + std::size_t(stride) * std::size_t(height - 1) : data;
    const std::ptrdiff_t rowStep = in.biHeight > 0 ? -stride : stride;
    const bool sameSize = width == m_outWidth && height == m_outHeight;

    if (changes && sameSize && m_last && m_sequence && *m_sequence + 1 == changes->sequence && m_for == in) {
        const int top = std::clamp(changes->top, 0, height);
        const int bottom = std::clamp(changes->bottom, top, height);
        const int left = std::clamp(changes->left, 0, width);
        const int right = std::clamp(changes->right, left, width);
        const bool changed = top < bottom && left < right;
        // Nothing changed is kept as no rows, so unions of the history skip it.
        const ChangedArea area = changed ? ChangedArea{changes->sequence, top, bottom, left, right}
                                         : ChangedArea{changes->sequence, 0, 0, 0, 0};
        m_history.push_back(area);
        if (m_history.size() > kHistory) m_history.pop_front();
        if (changed) {
            // Frames handed out stay as they were. While the last one is still
            // in use, the newest earlier result that is free (as a rule there
            // is one) is brought up to date instead: every row changed since
            // it was the last. Only when none is free is the last one copied.
            ChangedArea convert = area;
            if (!av_frame_is_writable(m_last.get())) {
                ff::Frame next;
                const bool everywhere = top == 0 && bottom == height && left == 0 && right == width;
                if (const auto reuse = FreeEarlier()) {
                    next = std::move(m_earlier[reuse->index].frame);
                    m_earlier.erase(m_earlier.begin() + std::ptrdiff_t(reuse->index));
                    if (!everywhere) convert = reuse->area;  // otherwise whatever it holds is overwritten
                } else if (everywhere) {
                    // Every row is converted anyway: a fresh frame, not a copy of the last.
                    next = NewFrame();
                } else {
                    next = NewFrame();
                    if (next && av_frame_copy(next.get(), m_last.get()) < 0) next.reset();
                    ++m_counts.copied;
                }
                if (!next) return nullptr;
                Keep(std::move(m_last), *m_sequence);
                m_last = std::move(next);
            }
            if (!ConvertBands(first, rowStep, width, height, convert)) return nullptr;
            if (convert.bottom >= height) RepeatLastRow(m_last.get(), height);
            m_counts.rows += convert.bottom - convert.top;
        } else {
            ++m_counts.same;
        }
        m_sequence = changes->sequence;
        if (same) *same = !changed;
        if (changedShare)
            *changedShare = double(area.bottom - area.top) * double(area.right - area.left) / (double(width) * height);
        return ff::Frame(av_frame_clone(m_last.get()));
    }

    if (!m_sws || !(m_for == in)) {
        const AVPixelFormat src = bpp == 32 ? AV_PIX_FMT_BGR0 : AV_PIX_FMT_BGR24;
        // Same size: a plain colour conversion; otherwise a bilinear scale.
        const int flags = sameSize ? SWS_POINT : SWS_BILINEAR;
        m_sws.reset(sws_getContext(width, height, src, m_outWidth, m_outHeight, AV_PIX_FMT_YUV420P, flags, nullptr,
                                   nullptr, nullptr));
        m_bandSws.reset();
        m_tailSws.reset();
        ForgetChain();
        if (!m_sws) return nullptr;
        m_for = in;
    }
    ff::Frame frame = NewFrame();
    if (!frame) return nullptr;
    if (bpp == 32 && sameSize) {
        BgrxToYuv420(first, rowStep, width, 0, height, frame->data, frame->linesize);
    } else {
        const std::uint8_t* const src[1] = {first};
        const int srcStride[1] = {int(rowStep)};
        sws_scale(m_sws.get(), src, srcStride, 0, height, frame->data, frame->linesize);
    }
    RepeatLastRow(frame.get(), m_outHeight);
    ++m_counts.whole;
    m_counts.rows += height;
    ForgetChain();
    if (changes && sameSize) {
        m_last.reset(av_frame_clone(frame.get()));
        m_sequence = changes->sequence;
    }
    return frame;
}

void FrameConverter::ForgetChain()
{
    m_last.reset();
    m_sequence.reset();
    m_earlier.clear();
    m_history.clear();
}

void FrameConverter::Keep(ff::Frame frame, std::uint64_t sequence)
{
    // One the history no longer reaches back to can never be brought up to date.
    std::erase_if(m_earlier, [&](const Earlier& e) { return !HistoryReaches(e.sequence); });
    if (m_earlier.size() >= kEarlier) m_earlier.erase(m_earlier.begin());  // the oldest
    m_earlier.push_back({std::move(frame), sequence});
}

std::optional<FrameConverter::Reuse> FrameConverter::FreeEarlier() const
{
    // The newest free one has the fewest rows to catch up on.
    for (std::size_t i = m_earlier.size(); i-- > 0;) {
        if (!av_frame_is_writable(m_earlier[i].frame.get())) continue;
        if (const auto area = AreaChangedSince(m_earlier[i].sequence)) return Reuse{i, *area};
    }
    return std::nullopt;
}

bool FrameConverter::HistoryReaches(std::uint64_t sequence) const
{
    // It must reach back to the frame right after `sequence`.
    return !m_history.empty() && m_history.front().sequence <= sequence + 1;
}

std::optional<ChangedArea> FrameConverter::AreaChangedSince(std::uint64_t sequence) const
{
    if (!HistoryReaches(sequence)) return std::nullopt;
    ChangedArea all{m_history.back().sequence, 0, 0, 0, 0};
    for (const ChangedArea& h : m_history) {
        if (h.sequence <= sequence || h.top >= h.bottom) continue;
        if (all.top >= all.bottom) {
            all = {all.sequence, h.top, h.bottom, h.left, h.right};
        } else {
            all = {all.sequence, std::min(all.top, h.top), std::max(all.bottom, h.bottom), std::min(all.left, h.left),
                   std::max(all.right, h.right)};
        }
    }
    return all;
}

HRESULT VideoEncoder::Open(const std::string& encoder, int width, int height, REFERENCE_TIME frameDuration, int bitrate,
                           REFERENCE_TIME keySpacing, int streamIndex, std::string& error)
{
    m_streamIndex = streamIndex;
    const AVCodec* codec = avcodec_find_encoder_by_name(encoder.c_str());
    if (!codec) {
        error = "no " + encoder + " encoder";
        return E_FAIL;
    }
    ff::CodecContext ctx(avcodec_alloc_context3(codec));
    if (!ctx) return E_OUTOFMEMORY;
    m_fps = FramesPerSecond(frameDuration);
    m_height = height;
    ctx->width = width;
    ctx->height = CodesWholeMacroblockRows(encoder, width) ? FFALIGN(height, 16) : height;
    ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    // The Windows Media encoders need exactly one tick per frame.
    ctx->time_base = AVRational{1, m_fps};
    ctx->framerate = AVRational{m_fps, 1};
    ctx->gop_size = int(std::max<REFERENCE_TIME>(1, keySpacing * m_fps / kUnitsPerSecond));
    ctx->max_b_frames = 0;
    ff::Dictionary options;
    if (codec->id == AV_CODEC_ID_H264) {
        // A lesson is mostly a still board: constant quality spends bits only on
        // what moves, and the bit rate becomes the ceiling for busy scenes.
        ctx->rc_max_rate = bitrate;
        ctx->rc_buffer_size = bitrate * 2;
        // MP4 keeps the parameter sets in the header, not in every key frame.
        ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        // One thread cannot keep up with a full-HD screen at this preset.
        ctx->thread_count = 0;
        av_dict_set(options.Address(), "preset", "veryfast", 0);
        av_dict_set(options.Address(), "crf", "23", 0);
    } else {
        ctx->bit_rate = bitrate;
        ctx->thread_count = 1;
    }
    const int err = avcodec_open2(ctx.get(), codec, options.Address());
    if (err < 0) {
        error = encoder + ": " + ff::ErrorText(err);
        return E_FAIL;
    }
    if (CodesWholeMacroblockRows(encoder, width)) m_inPlaceStride = ProbeInPlaceStride(codec, width, bitrate);
    m_ctx = std::move(ctx);
    m_canRepeat = (codec->capabilities & AV_CODEC_CAP_DELAY) == 0;
    // The wmv2 encoder takes its comparison afresh for every picture, so it
    // can change between pictures (a library that did not would only cost the
    // search again).
    m_canSkipSearch = codec->id == AV_CODEC_ID_WMV2;
    m_searchCompare = m_ctx->me_cmp;
    return S_OK;
}

StreamInfo VideoEncoder::Info() const
{
    StreamInfo s;
    s.codecId = int(m_ctx->codec_id);
    s.video = true;
    s.timeBaseNum = m_ctx->time_base.num;
    s.timeBaseDen = m_ctx->time_base.den;
    s.width = m_ctx->width;
    s.height = m_height;
    s.bitRate = m_ctx->bit_rate;
    s.extradata.assign(m_ctx->extradata, m_ctx->extradata + m_ctx->extradata_size);
    return s;
}

HRESULT VideoEncoder::Encode(AVFrame* frame, const PacketFn& out, bool same, double changedShare)
{
    if (same) changedShare = 0;
    if (!m_ctx) return VFW_E_WRONG_STATE;
    if (!m_canRepeat || !frame) same = false;
    // The encoder counts key frame spacing in the frames it sees, and a
    // repeated packet is not one of them: the key frame is asked for here.
    const bool keyDue = frame && m_canRepeat && m_sinceKey + 1 >= m_ctx->gop_size;
    if (!same) {
        // A change that comes while a repeated group is still showing pictures
        // the encoder has since improved on would be coded against a picture
        // the decoder does not have: it starts a key frame instead.
        const bool stale = frame && m_replayed >= 0 && m_replayed < m_groupSettledAt;
        EndStillRun();
        return EncodeFrame(frame, out, false, keyDue || stale, changedShare);
    }
    // A still screen through a whole key frame interval: the next intervals
    // repeat it packet by packet, and decode to the same pictures.
    if (keyDue && int(m_group.size()) == m_ctx->gop_size && m_groupSettledAt >= 0)
        m_replayed = -1;
    else if (keyDue)
        m_replayed = -2;
    if (m_replayed >= -1) {
        const int next = m_replayed + 1;
        if (next < int(m_group.size())) {
            m_replayed = next;
            return Repeat(m_group[std::size_t(next)], next == 0, frame->pts, out);
        }
        m_replayed = -2;
    }
    if (!keyDue && !m_settled.empty()) {
        if (!m_group.empty() && m_groupSettledAt < 0) m_groupSettledAt = int(m_group.size()) - 1;
        Record(m_settled, false);
        return Repeat(m_settled, false, frame->pts, out);
    }
    return EncodeFrame(frame, out, true, keyDue, changedShare);
}

void VideoEncoder::EndStillRun()
{
    m_candidate.clear();
    m_settled.clear();
    m_group.clear();
    m_groupSettledAt = -1;
    m_replayed = -2;
}

void VideoEncoder::Record(std::span<const std::uint8_t> packet, bool key)
{
    if (key) {
        m_group.clear();
        m_groupSettledAt = -1;
    } else if (m_group.empty() || int(m_group.size()) >= m_ctx->gop_size) {
        return;
    }
    m_group.emplace_back(packet.begin(), packet.end());
}

HRESULT VideoEncoder::Repeat(std::span<const std::uint8_t> packet, bool key, std::int64_t pts, const PacketFn& out)
{
    EncodedPacket p;
    p.stream = m_streamIndex;
    p.key = key;
    p.pts = p.dts = pts;
    p.duration = 1;
    p.data = packet;
    ++m_packets;
    ++m_repeated;
    m_sinceKey = key ? 0 : m_sinceKey + 1;
    return out(p);
}

HRESULT VideoEncoder::EncodeFrame(AVFrame* frame, const PacketFn& out, bool same, bool key, double changedShare)
{
    if (frame && m_canSkipSearch) {
        // Every candidate compares equal: the search keeps its first, no motion.
        const bool skip = !key && changedShare <= kSmallChange;
        m_ctx->me_cmp = skip ? FF_CMP_ZERO : m_searchCompare;
        if (skip) ++m_withoutSearch;
    }
    ff::Frame whole;
    if (frame && frame->height != m_ctx->height) {
        if (frame->height != m_height || frame->width != m_ctx->width) return E_INVALIDARG;
        whole = WholeRows(frame);
        if (!whole) return E_OUTOFMEMORY;
        frame = whole.get();
    }
    if (key) frame->pict_type = AV_PICTURE_TYPE_I;
    const int err = avcodec_send_frame(m_ctx.get(), frame);
    if (key) frame->pict_type = AV_PICTURE_TYPE_NONE;
    if (err < 0 && err != AVERROR_EOF) return E_FAIL;
    return Drain([&](const EncodedPacket& p) {
        m_sinceKey = p.key ? 0 : m_sinceKey + 1;
        if (same) {
            // A key frame starts the picture over: it is improved on and settles again.
            if (p.key) m_settled.clear();
            Record(p.data, p.key);
            // The same bytes twice for the same picture: nothing is left to
            // improve, and the packet changes nothing on the decoder's side.
            if (!p.key && m_candidate.size() == p.data.size() &&
                std::equal(p.data.begin(), p.data.end(), m_candidate.begin())) {
                m_settled = m_candidate;
                if (!m_group.empty() && m_groupSettledAt < 0) m_groupSettledAt = int(m_group.size()) - 1;
            }
            m_candidate.assign(p.data.begin(), p.data.end());
        }
        return out(p);
    });
}

ff::Frame VideoEncoder::WholeRows(const AVFrame* picture) const
{
    ff::Frame frame = ff::MakeFrame();
    if (!frame) return nullptr;
    frame->format = picture->format;
    frame->width = m_ctx->width;
    frame->height = m_ctx->height;
    if (av_frame_get_buffer(frame.get(), 0) < 0 || av_frame_copy_props(frame.get(), picture) < 0) return nullptr;
    av_image_copy(frame->data, frame->linesize, const_cast<const std::uint8_t**>(picture->data), picture->linesize,
                  AVPixelFormat(picture->format), picture->width, picture->height);
    RepeatLastRow(frame.get(), m_height);
    return frame;
}

HRESULT VideoEncoder::Drain(const PacketFn& out)
{
    return DrainPackets(m_ctx.get(), m_packet.get(), m_streamIndex, false, 1, out, &m_packets);
}

HRESULT DrainPackets(AVCodecContext* ctx, AVPacket* packet, int stream, bool allKeys, std::int64_t defaultDuration,
                     const PacketFn& out, int* count)
{
    for (;;) {
        const int err = avcodec_receive_packet(ctx, packet);
        if (err == AVERROR(EAGAIN) || err == AVERROR_EOF) return S_OK;
        if (err < 0) return E_FAIL;
        EncodedPacket p;
        p.stream = stream;
        p.key = allKeys || (packet->flags & AV_PKT_FLAG_KEY) != 0;
        p.pts = packet->pts;
        p.dts = packet->dts == AV_NOPTS_VALUE ? packet->pts : packet->dts;
        p.duration = packet->duration > 0 ? packet->duration : defaultDuration;
        p.data = {packet->data, std::size_t(packet->size)};
        if (count) ++*count;
        const HRESULT hr = out(p);
        av_packet_unref(packet);
        if (FAILED(hr)) return hr;
    }
}

}  // namespace slatix::lensix
