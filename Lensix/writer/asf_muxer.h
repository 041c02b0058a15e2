#pragma once
// Writes encoded packets into an ASF file with FFmpeg's asf muxer, or into an
// MP4 file when the streams are H.264 and AAC (the codecs say which file the
// recorder asked for, so the mux stream needs no field of its own). The file is
// complete (header sizes, index) only after Finish.

#include <string>
#include <vector>

#include "Lensix/graph/results.h"
#include "Lensix/writer/ffmpeg_handles.h"
#include "Lensix/writer/mux_stream.h"

namespace slatix::lensix {

class AsfMuxer
{
public:
    AsfMuxer() = default;
    ~AsfMuxer();
    AsfMuxer(const AsfMuxer&) = delete;
    AsfMuxer& operator=(const AsfMuxer&) = delete;

    // "mp4" for H.264 or AAC streams, otherwise "asf".
    static const char* ContainerFor(const std::vector<StreamInfo>& streams);
    // Creates the file and writes the header; stream i gets ASF stream number i + 1.
    HRESULT Open(const std::string& path, const std::vector<StreamInfo>& streams, std::string& error);
    // Packet times are in the stream's own time base.
    HRESULT Write(const EncodedPacket& packet, std::string& error);
    // Flushes the interleaving queue, writes the trailer and closes the file.
    HRESULT Finish(std::string& error);
    bool IsOpen() const { return m_ctx != nullptr; }

private:
    ff::OutputContext m_ctx;
    std::string m_container = "asf";
    std::vector<AVRational> m_timeBases;
    std::vector<std::int64_t> m_lastDts;
    ff::Packet m_packet = ff::MakePacket();
};

}  // namespace slatix::lensix
