#pragma once
// Writer and reader of the mux stream (docs/mux-stream.md).

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace slatix::lensix {

struct StreamInfo
{
    int codecId = 0;  // AVCodecID
    bool video = false;
    int timeBaseNum = 1;
    int timeBaseDen = 1;
    int width = 0;
    int height = 0;
    int sampleRate = 0;
    int channels = 0;
    int blockAlign = 0;
    int frameSize = 0;
    std::int64_t bitRate = 0;
    std::vector<std::uint8_t> extradata;
    friend bool operator==(const StreamInfo&, const StreamInfo&) = default;
};

struct EncodedPacket
{
    int stream = 0;
    bool key = false;
    std::int64_t pts = 0;
    std::int64_t dts = 0;
    std::int64_t duration = 0;
    std::span<const std::uint8_t> data;
};

// Encodes records into bytes.
std::vector<std::uint8_t> EncodeMuxHeader(const std::vector<StreamInfo>& streams);
std::vector<std::uint8_t> EncodeMuxPacketHeader(const EncodedPacket& packet);
std::vector<std::uint8_t> EncodeMuxEnd();

// Reads records from a byte source: read(buffer, n) fills up to n bytes and
// returns how many (0 at the end of input, negative on error).
class MuxStreamReader
{
public:
    using ReadFn = std::function<long(std::uint8_t* buffer, std::size_t n)>;
    enum class Result { Packet, End, Truncated, Bad };

    explicit MuxStreamReader(ReadFn read);

    // False for a stream that does not start with a valid header.
    bool ReadHeader(std::vector<StreamInfo>& streams, std::string& error);
    // Packet: `packet` and `data` hold the next packet. End: the end record.
    // Truncated: input ended (possibly inside a record). Bad: a field is out of range.
    Result Next(EncodedPacket& packet, std::vector<std::uint8_t>& data, std::string& error);

private:
    bool ReadExact(std::uint8_t* out, std::size_t n);
    ReadFn m_read;
    std::size_t m_streamCount = 0;
};

}  // namespace slatix::lensix
