/*
 * Round-trips a two-stream header, one packet and the end record through MuxStreamReader, fed by a
 * callback over an in-memory buffer. The checks cover three things: what is written reads back as
 * equal, a stream cut short at any byte is reported as truncated or as a failed header and never
 * yields a packet, and out-of-range counts or sizes are refused.
 */
#include "Lensix/writer/mux_stream.h"

#include <gtest/gtest.h>

#include <cstring>

#include "Lensix/writer/mux_stream_format.h"

namespace slatix::lensix {
namespace {

MuxStreamReader ReaderOver(const std::vector<std::uint8_t>& bytes, std::size_t& pos, std::size_t chunk = 7)
{
    // Each call hands out at most `chunk` bytes (7 by default), so every field of the header and
    // packet arrives split over several reads. Once `pos` reaches the end it returns 0. `bytes`
    // and `pos` are captured by reference and must outlive the reader.
    return MuxStreamReader([&bytes, &pos, chunk](std::uint8_t* out, std::size_t n) -> long {
        const std::size_t take = std::min({n, chunk, bytes.size() - pos});
        if (take > 0) std::memcpy(out, bytes.data() + pos, take);
        pos += take;
        return long(take);
    });
}

std::vector<StreamInfo> TwoStreams()
{
    StreamInfo audio;
    audio.codecId = 86024;
    audio.timeBaseDen = 32000;
    audio.sampleRate = 32000;
    audio.channels = 2;
    audio.blockAlign = 2229;
    audio.frameSize = 2048;
    audio.bitRate = 48000;
    audio.extradata = {1, 2, 3, 4, 5, 6};
    StreamInfo video;
    video.codecId = 18;
    video.video = true;
    video.timeBaseDen = 15;
    video.width = 1196;
    video.height = 768;
    video.bitRate = 500000;
    return {audio, video};
}

// Header, then one packet (stream 1, key, pts 3, duration 1) whose header is followed by its
// payload, then the end record.
std::vector<std::uint8_t> SampleStream(const std::vector<std::uint8_t>& payload)
{
    auto bytes = EncodeMuxHeader(TwoStreams());
    EncodedPacket p{1, true, 3, 3, 1, payload};
    auto head = EncodeMuxPacketHeader(p);
    bytes.insert(bytes.end(), head.begin(), head.end());
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    auto end = EncodeMuxEnd();
    bytes.insert(bytes.end(), end.begin(), end.end());
    return bytes;
}

TEST(MuxStreamTest, HeaderAndPacketsRoundTrip)
{
    const std::vector<std::uint8_t> payload = {9, 8, 7, 6, 5};
    const auto bytes = SampleStream(payload);
    std::size_t pos = 0;
    auto reader = ReaderOver(bytes, pos);
    std::vector<StreamInfo> streams;
    std::string error;
    ASSERT_TRUE(reader.ReadHeader(streams, error)) << error;
    EXPECT_EQ(streams, TwoStreams());
    EncodedPacket p;
    std::vector<std::uint8_t> data;
    ASSERT_EQ(reader.Next(p, data, error), MuxStreamReader::Result::Packet);
    EXPECT_EQ(p.stream, 1);
    EXPECT_TRUE(p.key);
    EXPECT_EQ(p.pts, 3);
    EXPECT_EQ(p.duration, 1);
    EXPECT_EQ(data, payload);
    EXPECT_EQ(reader.Next(p, data, error), MuxStreamReader::Result::End);
}

TEST(MuxStreamTest, EveryCutOffPrefixEndsAsTruncatedOrBadHeaderNeverAsAPacket)
{
    const auto bytes = SampleStream({1, 2, 3, 4, 5, 6, 7, 8});
    const std::size_t headerSize = EncodeMuxHeader(TwoStreams()).size();
    // Cuts run up to two bytes short of the whole stream, so the end record is never complete. A
    // read header must therefore be followed by Truncated, whether the packet itself was cut or
    // not.
    for (std::size_t cut = 0; cut + 1 < bytes.size(); ++cut) {
        const std::vector<std::uint8_t> prefix(bytes.begin(), bytes.begin() + long(cut));
        std::size_t pos = 0;
        auto reader = ReaderOver(prefix, pos);
        std::vector<StreamInfo> streams;
        std::string error;
        const bool header = reader.ReadHeader(streams, error);
        EXPECT_EQ(header, cut >= headerSize) << "cut " << cut;
        if (!header) continue;
        EncodedPacket p;
        std::vector<std::uint8_t> data;
        EXPECT_EQ(reader.Next(p, data, error), MuxStreamReader::Result::Truncated) << "cut " << cut;
    }
}

TEST(MuxStreamTest, OutOfRangeFieldsAreRefusedBeforeAllocating)
{
    using namespace muxstream;
    const auto good = SampleStream({1});
    // The stream count follows the magic directly. The last four bytes of the first stream record
    // are taken as its extradata length.
    const std::size_t streamCountAt = sizeof kMagic;
    const std::size_t firstExtraAt = streamCountAt + 4 + kStreamRecordSize - 4;
    // Packet record offsets: byte 0 is the record type, byte 1 the stream index, and 1 + 2 + 24
    // bytes in is the payload length.
    const std::size_t packetAt = EncodeMuxHeader(TwoStreams()).size();
    struct Case
    {
        const char* what;
        std::size_t at;
        int width;  // bytes of the field
        std::uint32_t value;
        bool inHeader;
    } cases[] = {
        {"no streams", streamCountAt, 4, 0, true},
        {"too many streams", streamCountAt, 4, kMaxStreams + 1, true},
        {"huge extradata", firstExtraAt, 4, kMaxExtradata + 1, true},
        {"unknown record", packetAt, 1, 'X', false},
        {"stream index past the last", packetAt + 1, 1, 2, false},
        {"huge packet", packetAt + 1 + 2 + 24, 4, kMaxPacket + 1, false},
    };
    for (const auto& c : cases) {
        auto bytes = good;
        // Overwrites the field little-endian, lowest byte first.
        for (int i = 0; i < c.width; ++i) bytes[c.at + std::size_t(i)] = std::uint8_t(c.value >> (8 * i));
        std::size_t pos = 0;
        // A 1 MiB chunk lets each read take all it asks for, so only the bad field decides the
        // result.
        auto reader = ReaderOver(bytes, pos, 1 << 20);
        std::vector<StreamInfo> streams;
        std::string error;
        const bool header = reader.ReadHeader(streams, error);
        if (c.inHeader) {
            EXPECT_FALSE(header) << c.what;
            continue;
        }
        ASSERT_TRUE(header) << c.what;
        EncodedPacket p;
        std::vector<std::uint8_t> data;
        EXPECT_EQ(reader.Next(p, data, error), MuxStreamReader::Result::Bad) << c.what;
        // A huge length must be refused before `data` is sized to it, so its capacity stays below
        // 1 MiB.
        EXPECT_LT(data.capacity(), std::size_t(1) << 20) << c.what;
    }
}

}  // namespace
}  // namespace slatix::lensix
