/*
 * Colour packing and unpacking plus point and rectangle arithmetic; rectangles treat right and
 * bottom as exclusive edges, as contains and intersects show.
 */
#pragma once
// Plain value types that the board's files and messages are laid out in.

#include <algorithm>
#include <cstdint>

namespace slatix {

using COLORREF = std::uint32_t;  // 0x00BBGGRR
using HWND = std::uintptr_t;     // a window of the board's own; 0 = none

// Red lands in the low byte: RGB(0x12, 0x34, 0x56) is 0x00563412.
constexpr COLORREF RGB(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    return COLORREF(r) | (COLORREF(g) << 8) | (COLORREF(b) << 16);
}
constexpr std::uint8_t GetRValue(COLORREF c) { return std::uint8_t(c & 0xFF); }
constexpr std::uint8_t GetGValue(COLORREF c) { return std::uint8_t((c >> 8) & 0xFF); }
constexpr std::uint8_t GetBValue(COLORREF c) { return std::uint8_t((c >> 16) & 0xFF); }

// ARGB as drawn: alpha in the top byte, then red, green, blue.
constexpr std::uint32_t ToArgb(COLORREF c, int alpha)
{
    // Alpha is clamped first, so ToArgb(RGB(0x12, 0x34, 0x56), 300) gives 0xFF123456 and a
    // negative alpha gives 0x00 in the top byte.
    return (std::uint32_t(std::clamp(alpha, 0, 255)) << 24) | (std::uint32_t(GetRValue(c)) << 16) |
           (std::uint32_t(GetGValue(c)) << 8) | std::uint32_t(GetBValue(c));
}

struct POINT
{
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const POINT&, const POINT&) = default;
};

struct RECT
{
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    // Negative when the edges are inverted; normalized() puts them in order.
    std::int32_t width() const { return right - left; }
    std::int32_t height() const { return bottom - top; }
    // Only the all-zero rectangle is null, while isEmpty also holds for inverted ones such as {5,
    // 0, 2, 4}.
    bool isNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    bool isEmpty() const { return right <= left || bottom <= top; }
    bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    RECT inflated(int d) const { return {left - d, top - d, right + d, bottom + d}; }
    RECT normalized() const
    {
        return {std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
    }
    RECT offset(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
    bool intersects(const RECT& o) const
    {
        // Strict comparison, so rectangles that only share an edge, like {0, 0, 2, 2} and {2, 0,
        // 4, 2}, do not intersect.
        return std::max(left, o.left) < std::min(right, o.right) && std::max(top, o.top) < std::min(bottom, o.bottom);
    }
    RECT united(const RECT& o) const
    {
        // An empty side is ignored rather than widening the result, so two empty rectangles give
        // o.
        if (isEmpty()) return o;
        if (o.isEmpty()) return *this;
        return {std::min(left, o.left), std::min(top, o.top), std::max(right, o.right), std::max(bottom, o.bottom)};
    }
    friend bool operator==(const RECT&, const RECT&) = default;
};

}  // namespace slatix
