#pragma once
// The byte stream that carries encoded packets from the recording process to
// the muxing helper (see docs/mux-stream.md). Shared by writer and reader.
// All integers little-endian.

#include <cstddef>
#include <cstdint>

namespace slatix::lensix::muxstream {

// "LXMUX" + format version.
constexpr std::uint8_t kMagic[8] = {'L', 'X', 'M', 'U', 'X', '0', '0', '1'};

constexpr std::uint32_t kMaxStreams = 4;
constexpr std::uint32_t kMaxExtradata = 1u << 20;
constexpr std::uint32_t kMaxPacket = 16u << 20;

// Stream record without its extradata: codec id, kind, time base (2),
// width, height, sample rate, channels, block align, frame size (4 bytes each),
// bit rate (8), extradata size (4).
constexpr std::size_t kStreamRecordSize = 10 * 4 + 8 + 4;

constexpr std::uint8_t kPacketTag = 'P';
constexpr std::uint8_t kEndTag = 'E';
// Packet record after the tag: stream index (1), flags (1), pts, dts, duration (8 each), size (4).
constexpr std::size_t kPacketHeaderSize = 1 + 1 + 3 * 8 + 4;
constexpr std::uint8_t kFlagKey = 0x01;

constexpr std::uint32_t kKindVideo = 0;
constexpr std::uint32_t kKindAudio = 1;

}  // namespace slatix::lensix::muxstream
