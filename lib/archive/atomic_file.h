#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace slatix {

// Replaces `path` with `bytes` so that a crash leaves either the old or the new
// file, never a half-written one: temporary file beside it, fsync, rename, fsync
// of the folder. Returns an empty string on success, otherwise what failed.
std::string WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes);

// Whole file, or nothing when it cannot be read. Files above maxBytes are refused.
std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::string& path,
                                                       std::uint64_t maxBytes = std::uint64_t(1) << 31);

}  // namespace slatix
