#pragma once
// Video side of the writer: converts uncompressed bottom-up RGB frames to
// YUV 4:2:0 at the encoder's size, and encodes them.
//
// Threads: Convert runs on the streaming thread that delivers the frame,
// Encode on the writer's encoder thread; the two share nothing but the frames
// they pass (Convert hands out a frame that Encode consumes).

#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Lensix/graph/media_sample.h"
#include "Lensix/graph/media_type.h"
#include "Lensix/graph/results.h"
#include "Lensix/writer/ffmpeg_handles.h"
#include "Lensix/writer/mux_stream.h"

namespace slatix::lensix {

using PacketFn = std::function<HRESULT(const EncodedPacket&)>;

// Hands every packet the encoder has ready to `out`, stamped with `stream`.
// Audio packets are all key packets; a packet without a duration gets
// `defaultDuration`. Adds the packets handed over to *count when given.
HRESULT DrainPackets(AVCodecContext* ctx, AVPacket* packet, int stream, bool allKeys, std::int64_t defaultDuration,
                     const PacketFn& out, int* count = nullptr);

// Whole frames per second for a frame duration (666666 → 15, 333333 → 30).
int FramesPerSecond(REFERENCE_TIME frameDuration);

class FrameConverter
{
public:
    // Output frames are YUV420P of this size (even). With a larger
    // `codedHeight` (the encoder's, see VideoEncoder::CodedHeight) they are
    // that high, the rows below the picture repeating its last row, and
    // crop_bottom says how many rows are not picture. `lumaStride` (even, at
    // least the width) sets the luma rows' length, the chroma's is half of
    // it; 0: the width aligned to 64 bytes.
    FrameConverter(int outWidth, int outHeight, int codedHeight = 0, int lumaStride = 0);
    ~FrameConverter();
    FrameConverter(const FrameConverter&) = delete;
    FrameConverter& operator=(const FrameConverter&) = delete;

    // Converts one frame laid out as `in` describes (32- or 24-bit, rows
    // bottom-up when the height is positive). Nothing when the buffer is too
    // short for the header's size or the format is not RGB.
    //
    // With `changes` that follow the frame converted last (same layout, no
    // scaling), only what changed is converted into a copy of the last result
    // (32-bit pixels: the changed columns of the changed rows; other layouts:
    // bands of whole rows), and a frame that did not change at all is the last
    // result again (shared, not copied). The frames handed out are never
    // written to afterwards. *same (when given) says whether the result is
    // the picture handed out last, unchanged, and *changedShare the share of
    // its area that differs from it (1 when converted whole).
    ff::Frame Convert(const std::uint8_t* data, std::size_t size, const BitmapInfoHeader& in,
                      const std::optional<ChangedArea>& changes = std::nullopt, bool* same = nullptr,
                      double* changedShare = nullptr);

    // Rows are converted in bands of this many (a multiple of the chroma's 2).
    static constexpr int kBandRows = 16;
    // Earlier results kept to bring up to date while the last one is in use.
    // The encoder thread may hold many frames at once (its queue, the one it
    // encodes, the one it keeps for the stop); when none was free, every
    // changed frame cost a whole copy. The history of changed rows reaches
    // back far enough for the oldest of them.
    static constexpr std::size_t kEarlier = 20;
    static constexpr std::size_t kHistory = 2 * kEarlier;

    // What the conversions cost so far, for traces and tests.
    struct Counts
    {
        int whole = 0;          // frames converted whole (no earlier frame to build on)
        int same = 0;           // frames with no change: the last result again
        int copied = 0;         // changed frames for which a whole picture was copied first
        std::int64_t rows = 0;  // picture rows converted, whole frames included
    };
    const Counts& Stats() const { return m_counts; }

private:
    ff::Frame NewFrame();
    void ForgetChain();
    // Puts a result handed out earlier among the ones to update later.
    void Keep(ff::Frame frame, std::uint64_t sequence);
    struct Reuse
    {
        std::size_t index;  // in m_earlier
        ChangedArea area;   // changed since it was made
    };
    // The earlier result that is free and can be brought up to date, if any.
    std::optional<Reuse> FreeEarlier() const;
    // Whether the history of changed rows reaches back to just after frame `sequence`.
    bool HistoryReaches(std::uint64_t sequence) const;
    // The bounding box of what changed after frame `sequence` up to the last
    // one; nothing when the history does not reach back that far.
    std::optional<ChangedArea> AreaChangedSince(std::uint64_t sequence) const;
    // The 32-bit layout converts the area's columns only; others whole rows.
    bool ConvertBands(const std::uint8_t* first, std::ptrdiff_t stride, int width, int height, const ChangedArea& area);
    SwsContext* BandScaler(int width, int rows, AVPixelFormat src);

    int m_outWidth;
    int m_outHeight;
    int m_codedHeight;
    int m_lumaStride;
    ff::Sws m_sws;
    BitmapInfoHeader m_for;  // the input the scaler was made for
    AVBufferPool* m_pool = nullptr;
    std::size_t m_poolSize = 0;
    ff::Frame m_last;                         // the last result; read-only while shared
    std::optional<std::uint64_t> m_sequence;  // of the frame m_last holds
    struct Earlier
    {
        ff::Frame frame;
        std::uint64_t sequence = 0;  // of the frame it holds
    };
    std::vector<Earlier> m_earlier;
    std::deque<ChangedArea> m_history;  // what each of the last frames changed
    ff::Sws m_bandSws;                  // kBandRows high
    ff::Sws m_tailSws;                  // the rows below the last whole band
    Counts m_counts;
};

class VideoEncoder
{
public:
    // Opens `encoder` (an FFmpeg encoder name) at width × height, time base
    // 1/fps with fps from the frame duration, the given bit rate and a key
    // frame at least every `keySpacing`.
    // Packets come out tagged with `streamIndex`.
    HRESULT Open(const std::string& encoder, int width, int height, REFERENCE_TIME frameDuration, int bitrate,
                 REFERENCE_TIME keySpacing, int streamIndex, std::string& error);
    StreamInfo Info() const;
    int Width() const { return m_ctx ? m_ctx->width : 0; }
    int Height() const { return m_ctx ? m_height : 0; }
    // The height the encoder works at: the picture's, or whole macroblock
    // rows for encoders that would otherwise copy every frame to get them.
    // Frames of the picture's height are accepted too (and copied here).
    int CodedHeight() const { return m_ctx ? m_ctx->height : 0; }
    // The luma row length at which frames of the coded height are encoded in
    // place rather than copied by the encoder; 0 when not known.
    int InPlaceStride() const { return m_inPlaceStride; }
    int Fps() const { return m_fps; }

    // `frame` null flushes the encoder. Its pts is in frames (units of 1/fps).
    // `same` says the picture is the one given last. A still screen is
    // encoded until the encoder settles on a packet, the same bytes twice in
    // a row for the same picture: a picture with nothing left to improve.
    // Later frames of that still run repeat that packet without encoding, and
    // once the run has lasted a whole key frame interval from a key frame,
    // later intervals repeat that one packet by packet.
    //
    // `changedShare` is the share of the picture's area that differs from the
    // picture given before it (1 when not known). A wmv2 picture that changed
    // in a small area only (kSmallChange at most) is coded without the motion
    // search: on a board being written on nothing moves, and the search costs
    // a tenth to a fifth of the encode and finds no better match than staying
    // in place. Scrolls, slides and videos change large areas and keep it.
    HRESULT Encode(AVFrame* frame, const PacketFn& out, bool same = false, double changedShare = 1.0);
    static constexpr double kSmallChange = 1.0 / 16;
    int PacketsOut() const { return m_packets; }
    int PacketsRepeated() const { return m_repeated; }
    // Pictures coded without the motion search.
    int FramesWithoutSearch() const { return m_withoutSearch; }

private:
    HRESULT Drain(const PacketFn& out);
    // A frame of the picture's height copied to the coded height.
    ff::Frame WholeRows(const AVFrame* picture) const;
    HRESULT EncodeFrame(AVFrame* frame, const PacketFn& out, bool same, bool key, double changedShare);
    HRESULT Repeat(std::span<const std::uint8_t> packet, bool key, std::int64_t pts, const PacketFn& out);
    void Record(std::span<const std::uint8_t> packet, bool key);
    void EndStillRun();

    ff::CodecContext m_ctx;
    ff::Packet m_packet = ff::MakePacket();
    int m_height = 0;  // of the picture; m_ctx->height may be more
    int m_inPlaceStride = 0;
    int m_fps = 0;
    int m_streamIndex = 0;
    int m_packets = 0;
    int m_repeated = 0;
    bool m_canRepeat = false;  // packets come out as frames go in (no look-ahead)
    bool m_canSkipSearch = false;
    int m_searchCompare = 0;  // the encoder's own motion comparison, for pictures that keep the search
    int m_withoutSearch = 0;
    int m_sinceKey = 0;  // frames out since the last key frame
    // The still run: its last packet, the packet it settled on (empty until
    // then), and the packets since its key frame, the first of them key.
    std::vector<std::uint8_t> m_candidate;
    std::vector<std::uint8_t> m_settled;
    std::vector<std::vector<std::uint8_t>> m_group;
    int m_groupSettledAt = -1;  // index in m_group from which the picture no longer changes
    int m_replayed = -2;        // index in m_group of the packet repeated last; -2: not repeating
};

}  // namespace slatix::lensix
