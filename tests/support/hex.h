/*
 * Byte helpers for wire tests: hex text to bytes and back, and repeatable pseudo-random byte runs.
 */
#pragma once
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace slatix::wire::test {

// "20 07 00" -> bytes; spaces are ignored.
inline std::vector<std::uint8_t> FromHex(const std::string& text)
{
    std::vector<std::uint8_t> out;
    std::string digits;
    for (char c : text)
        if (c != ' ') digits.push_back(c);
    // Digits are read in pairs. An odd last digit is dropped, and a non-hex pair makes std::stoul
    // throw.
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back(std::uint8_t(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return out;
}

inline std::string ToHex(std::span<const std::uint8_t> bytes)
{
    std::string out;
    char b[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(b, sizeof b, i ? " %02X" : "%02X", bytes[i]);
        out += b;
    }
    return out;
}

inline std::vector<std::uint8_t> Pattern(std::size_t n, std::uint32_t seed = 1)
{
    std::vector<std::uint8_t> v(n);
    for (auto& b : v) {
        // A linear congruential step: the same seed and size always give the same bytes.
        seed = seed * 1103515245u + 12345u;
        b = std::uint8_t(seed >> 16);
    }
    return v;
}

}  // namespace slatix::wire::test
