#pragma once
// CRC-32C (Castagnoli), the checksum of command-log records.

#include <cstdint>
#include <span>

namespace slatix::server {

std::uint32_t Crc32c(std::span<const std::uint8_t> bytes, std::uint32_t crc = 0);

}  // namespace slatix::server
