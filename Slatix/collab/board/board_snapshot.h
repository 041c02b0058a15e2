#pragma once
// Whole boards as they travel between boards and through the file server:
// the document layout, compressed. Loading checks the whole board before the
// one on screen is replaced, so a damaged one changes nothing.
// UI thread only, like the engine.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace slatix {

class CElectronicPenCore;
class DownloadList;

// What a received board may inflate to: far beyond any lesson, far below what
// a hostile stream could make us allocate otherwise.
constexpr std::size_t kMaxBoardBytes = std::size_t(256) << 20;

// The board with its pictures, compressed; empty when it cannot be compressed.
std::vector<std::uint8_t> CompressedBoard(CElectronicPenCore& core);

// Replaces the board with a received one and enters its pictures that came
// without their file in the download list (try count 1). Empty on success,
// otherwise why nothing was loaded; the board is then as it was.
std::string LoadCompressedBoard(CElectronicPenCore& core, DownloadList& downloads,
                                std::span<const std::uint8_t> compressed);

}  // namespace slatix
