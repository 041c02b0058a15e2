#pragma once
// Audio side of the writer: 16-bit interleaved PCM at the microphone's rate
// and channel count in, resampled to the encoder's format, buffered in a FIFO
// and encoded in frames of exactly the encoder's frame size.
//
// Threads: used by the writer's encoder thread only.

#include <string>

#include "Lensix/graph/results.h"
#include "Lensix/writer/ffmpeg_handles.h"
#include "Lensix/writer/video_encoder.h"

namespace slatix::lensix {

class AudioEncoder
{
public:
    HRESULT Open(const std::string& encoder, int inRate, int inChannels, int outRate, int outChannels, int bitrate,
                 int streamIndex, std::string& error);
    StreamInfo Info() const;

    // Frames of interleaved 16-bit samples (null: that many frames of silence).
    HRESULT Push(const std::int16_t* samples, std::int64_t frames, const PacketFn& out);
    // Encodes what is left (the last frame padded with silence) and flushes.
    HRESULT Finish(const PacketFn& out);

    std::int64_t SamplesEncoded() const { return m_nextPts; }
    int InputChannels() const { return m_inChannels; }

private:
    HRESULT EncodeFullFrames(const PacketFn& out, bool padLast);
    HRESULT Drain(const PacketFn& out);

    ff::CodecContext m_ctx;
    ff::Swr m_swr;
    ff::AudioFifo m_fifo;
    ff::Frame m_converted;  // resampler output, reused
    ff::Frame m_frame;      // encoder input, reused
    ff::Packet m_packet = ff::MakePacket();
    std::vector<std::int16_t> m_silence;
    int m_inChannels = 0;
    int m_streamIndex = 0;
    std::int64_t m_nextPts = 0;
};

}  // namespace slatix::lensix
