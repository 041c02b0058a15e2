#pragma once
// A small GIF reader for the tests, written from the file format alone and
// sharing nothing with the writer, so a fault in the writer cannot hide itself.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace slatix::test {

struct DecodedGif
{
    std::string signature;
    int screenWidth = 0;
    int screenHeight = 0;
    std::uint8_t screenFlags = 0;
    std::uint8_t background = 0;
    std::uint8_t aspect = 0;
    std::vector<std::uint8_t> palette;  // 3 bytes per entry
    int left = 0, top = 0, width = 0, height = 0;
    std::uint8_t imageFlags = 0;
    int minCodeSize = 0;
    std::vector<int> subBlockSizes;
    std::vector<int> codes;  // every code read, clear and end codes included
    int clearCodes = 0;
    std::vector<std::uint8_t> indices;  // width × height
};

// nullopt with `error` set on anything malformed: truncation, unknown blocks,
// codes not yet defined, missing end code or trailer, bytes after the trailer.
std::optional<DecodedGif> DecodeGif(std::span<const std::uint8_t> file, std::string& error);

}  // namespace slatix::test
