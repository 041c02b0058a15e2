/*
 * Converts the mux stream between its in-memory form and bytes. The encoders build a header
 * record, the fixed part of a packet record and the end record, and MuxStreamReader reads the same
 * records back from a pull-style byte source, checking each field's range. EncodeMuxPacketHeader's
 * output does not include the packet's payload; the sender writes the payload bytes right after
 * it, which is where Next reads them. ReadHeader must succeed before Next is called, because it
 * stores the stream count that Next checks each packet's index against. Until then the count is 0
 * and every packet record is Bad.
 */
#include "Lensix/writer/mux_stream.h"

#include <cstring>

#include "Lensix/graph/byte_io.h"
#include "Lensix/writer/mux_stream_format.h"

namespace slatix::lensix {

using namespace muxstream;

std::vector<std::uint8_t> EncodeMuxHeader(const std::vector<StreamInfo>& streams)
{
    std::vector<std::uint8_t> out(std::begin(kMagic), std::end(kMagic));
    auto w = ByteWriter::AppendingTo(out);
    w.u32(std::uint32_t(streams.size()));
    for (const StreamInfo& s : streams) {
        // The field order and widths here must match kStreamRecordSize and the reads in
        // ReadHeader. For one stream with 10 bytes of extradata, the header is 8 + 4 + 52 + 10 =
        // 74 bytes.
        w.u32(std::uint32_t(s.codecId))
            .u32(s.video ? kKindVideo : kKindAudio)
            .i32(s.timeBaseNum)
            .i32(s.timeBaseDen)
            .i32(s.width)
            .i32(s.height)
            .i32(s.sampleRate)
            .i32(s.channels)
            .i32(s.blockAlign)
            .i32(s.frameSize)
            .i64(s.bitRate)
            .u32(std::uint32_t(s.extradata.size()))
            .bytes(s.extradata);
    }
    return out;
}

std::vector<std::uint8_t> EncodeMuxPacketHeader(const EncodedPacket& p)
{
    std::vector<std::uint8_t> out;
    // The tag byte plus the 30-byte fixed part, so the vector is allocated only once.
    out.reserve(1 + kPacketHeaderSize);
    ByteWriter::AppendingTo(out)
        .u8(kPacketTag)
        .u8(std::uint8_t(p.stream))
        .u8(p.key ? kFlagKey : 0)
        .i64(p.pts)
        .i64(p.dts)
        .i64(p.duration)
        .u32(std::uint32_t(p.data.size()));
    return out;
}

std::vector<std::uint8_t> EncodeMuxEnd() { return {kEndTag}; }

MuxStreamReader::MuxStreamReader(ReadFn read) : m_read(std::move(read)) {}

// This loops because read may return fewer bytes than asked for. Both 0 (end of input) and a
// negative value (error) give false, so callers see the two cases alike.
bool MuxStreamReader::ReadExact(std::uint8_t* out, std::size_t n)
{
    while (n > 0) {
        long got = m_read(out, n);
        if (got <= 0) return false;
        out += got;
        n -= std::size_t(got);
    }
    return true;
}

bool MuxStreamReader::ReadHeader(std::vector<StreamInfo>& streams, std::string& error)
{
    std::uint8_t magic[sizeof kMagic];
    if (!ReadExact(magic, sizeof magic) || std::memcmp(magic, kMagic, sizeof magic) != 0) {
        error = "not a mux stream";
        return false;
    }
    std::uint8_t countBytes[4];
    if (!ReadExact(countBytes, 4)) {
        error = "truncated header";
        return false;
    }
    // The count is read on its own first, because it decides how many fixed-size records follow.
    const std::uint32_t count = ByteReader(countBytes).u32();
    if (count == 0 || count > kMaxStreams) {
        error = "stream count out of range";
        return false;
    }
    // streams is cleared only after the magic and the count pass. If a later record fails, it
    // holds the records read so far.
    streams.clear();
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint8_t rec[kStreamRecordSize];
        if (!ReadExact(rec, sizeof rec)) {
            error = "truncated stream record";
            return false;
        }
        ByteReader r(rec);
        StreamInfo s;
        s.codecId = int(r.u32());
        const std::uint32_t kind = r.u32();
        s.video = kind == kKindVideo;
        s.timeBaseNum = r.i32();
        s.timeBaseDen = r.i32();
        s.width = r.i32();
        s.height = r.i32();
        s.sampleRate = r.i32();
        s.channels = r.i32();
        s.blockAlign = r.i32();
        s.frameSize = r.i32();
        s.bitRate = r.i64();
        const std::uint32_t extra = r.u32();
        // Rejects any kind beyond audio, a time base that is not positive, or oversized extradata.
        // Video needs a positive size; audio needs a positive rate and channel count. Checking
        // before the resize caps the allocation at kMaxExtradata (1 MiB).
        if (kind > kKindAudio || s.timeBaseNum <= 0 || s.timeBaseDen <= 0 || extra > kMaxExtradata ||
            (s.video && (s.width <= 0 || s.height <= 0)) || (!s.video && (s.sampleRate <= 0 || s.channels <= 0))) {
            error = "stream record out of range";
            return false;
        }
        s.extradata.resize(extra);
        if (!ReadExact(s.extradata.data(), extra)) {
            error = "truncated extradata";
            return false;
        }
        streams.push_back(std::move(s));
    }
    // Set only once every record has been read, so a failed header leaves the reader with count 0.
    m_streamCount = count;
    return true;
}

MuxStreamReader::Result MuxStreamReader::Next(EncodedPacket& packet, std::vector<std::uint8_t>& data,
                                              std::string& error)
{
    std::uint8_t tag = 0;
    // Input that ends before a tag, even cleanly between records, gives Truncated, not End; only
    // the end record gives End.
    if (!ReadExact(&tag, 1)) return Result::Truncated;
    if (tag == kEndTag) return Result::End;
    if (tag != kPacketTag) {
        error = "unknown record";
        return Result::Bad;
    }
    std::uint8_t head[kPacketHeaderSize];
    if (!ReadExact(head, sizeof head)) return Result::Truncated;
    ByteReader r(head);
    packet.stream = r.u8();
    packet.key = (r.u8() & kFlagKey) != 0;
    packet.pts = r.i64();
    packet.dts = r.i64();
    packet.duration = r.i64();
    const std::uint32_t size = r.u32();
    // The size is checked before the resize, so one packet can allocate at most kMaxPacket (16
    // MiB).
    if (std::size_t(packet.stream) >= m_streamCount || size > kMaxPacket || packet.duration < 0) {
        error = "packet record out of range";
        return Result::Bad;
    }
    data.resize(size);
    if (!ReadExact(data.data(), size)) return Result::Truncated;
    // packet.data is a view into the caller's data vector. It stays valid only until that vector
    // is changed, for example resized by the next call.
    packet.data = data;
    return Result::Packet;
}

}  // namespace slatix::lensix
