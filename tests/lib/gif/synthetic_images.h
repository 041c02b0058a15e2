/*
 * BgraImage holds the pixels and clamps every channel on Set, TestRandom supplies a seedable
 * xorshift32 sequence, and each generator draws all its random choices from one TestRandom in a
 * fixed order. Because the loops consume numbers in the same sequence every time, a given size and
 * seed always yields the same bytes. MakeScreenshotLike embeds a MakePhotoLike thumbnail seeded
 * with its own seed plus one.
 */
#pragma once
// Deterministic pictures for the GIF tests and benchmarks, 32-bit BGRA, top row
// first, packed rows.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace slatix::test {

struct BgraImage
{
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bytes;  // width × height × 4

    // Writes pixel (x, y) at byte offset (y × width + x) × 4 as B G R A with alpha 255;
    // out-of-range channel values are clamped, so callers may add noise freely, but x and y must
    // lie inside the picture.
    void Set(int x, int y, int r, int g, int b)
    {
        std::uint8_t* p = bytes.data() + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4;
        p[0] = std::uint8_t(std::clamp(b, 0, 255));
        p[1] = std::uint8_t(std::clamp(g, 0, 255));
        p[2] = std::uint8_t(std::clamp(r, 0, 255));
        p[3] = 255;
    }
};

// xorshift32: the same numbers on every machine.
class TestRandom
{
public:
    // A zero seed is replaced by 1 because xorshift never leaves the all-zero state.
    explicit TestRandom(std::uint32_t seed) : m_state(seed ? seed : 1) {}
    std::uint32_t Next()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return m_state;
    }
    // Inclusive at both ends and requires hi ≥ lo: Range(-3, 3) takes Next() % 7, which is 0 to 6,
    // and adds −3.
    int Range(int lo, int hi) { return lo + int(Next() % std::uint32_t(hi - lo + 1)); }

private:
    std::uint32_t m_state;
};

// Sky-like gradients, sensor-like noise, and shaded discs and boxes with hard edges.
inline BgraImage MakePhotoLike(int width, int height, std::uint32_t seed = 12345)
{
    BgraImage img{width, height, std::vector<std::uint8_t>(std::size_t(width) * std::size_t(height) * 4)};
    TestRandom rnd(seed);
    for (int y = 0; y < height; ++y) {
        // fy and fx run from 0 to just under 1, giving a vertical gradient in red and blue and a
        // horizontal one in green; the sine ripple and the ±10 noise are added to all three
        // channels alike.
        const double fy = double(y) / height;
        for (int x = 0; x < width; ++x) {
            const double fx = double(x) / width;
            const double wave = std::sin(fx * 9.0 + fy * 4.0) * 18.0;
            const int noise = rnd.Range(-10, 10);
            img.Set(x, y, int(40 + 150 * fy + wave) + noise, int(90 + 110 * fx - 40 * fy) + noise,
                    int(200 - 120 * fy + wave * 0.5) + noise);
        }
    }
    struct Shape
    {
        int cx, cy, radius, r, g, b;
        bool disc;
    };
    std::vector<Shape> shapes;
    shapes.reserve(24);
    for (int i = 0; i < 24; ++i) {
        // The radius lies between width/40 + 1 and width/8 + 2, which is 49 to 242 for width 1920.
        // Shapes with i % 3 != 0 are discs, so two in three; the rest are squares.
        shapes.push_back({rnd.Range(0, width - 1), rnd.Range(0, height - 1), rnd.Range(width / 40 + 1, width / 8 + 2),
                          rnd.Range(0, 255), rnd.Range(0, 255), rnd.Range(0, 255), (i % 3) != 0});
    }
    for (const Shape& s : shapes) {
        // The bounding box is clipped to the picture and excludes centre + radius itself.
        for (int y = std::max(0, s.cy - s.radius); y < std::min(height, s.cy + s.radius); ++y) {
            for (int x = std::max(0, s.cx - s.radius); x < std::min(width, s.cx + s.radius); ++x) {
                const int dx = x - s.cx, dy = y - s.cy;
                if (s.disc && dx * dx + dy * dy > s.radius * s.radius) continue;
                // Lit from the top left, so every shape is a gradient of its own.
                const double shade = 0.6 + 0.4 * (double(-dx - dy) / (2.0 * s.radius) + 0.5);
                const int noise = rnd.Range(-6, 6);
                img.Set(x, y, int(s.r * shade) + noise, int(s.g * shade) + noise, int(s.b * shade) + noise);
            }
        }
    }
    return img;
}

// A desktop: flat window backgrounds, title bars with gradients, lines of small
// anti-aliased "glyphs", buttons, and a photo thumbnail.
inline BgraImage MakeScreenshotLike(int width, int height, std::uint32_t seed = 777)
{
    BgraImage img{width, height, std::vector<std::uint8_t>(std::size_t(width) * std::size_t(height) * 4)};
    TestRandom rnd(seed);
    for (int y = 0; y < height; ++y) {
        // The background is blue-grey, with green rising from 72 at the top row to 111 at the
        // bottom, since y × 40 / height stays below 40.
        for (int x = 0; x < width; ++x) img.Set(x, y, 32, 72 + y * 40 / height, 120);
    }
    auto fill = [&](int x0, int y0, int x1, int y1, int r, int g, int b) {
        for (int y = std::max(0, y0); y < std::min(height, y1); ++y) {
            for (int x = std::max(0, x0); x < std::min(width, x1); ++x) img.Set(x, y, r, g, b);
        }
    };
    for (int w = 0; w < 4; ++w) {
        // Each of the four windows sits a fifth of the width and a ninth of the height further on
        // than the last. Its far corner is kept 10 pixels from the right edge and 40 above the
        // bottom, where the task bar goes.
        const int x0 = 40 + w * width / 5, y0 = 30 + w * height / 9;
        const int x1 = std::min(width - 10, x0 + width / 2), y1 = std::min(height - 40, y0 + height / 2);
        fill(x0, y0, x1, y1, 246, 246, 246);
        // A 28-pixel title bar whose red grows across the window and whose green grows down the
        // bar.
        for (int y = y0; y < y0 + 28 && y < y1; ++y) {
            for (int x = x0; x < x1; ++x) img.Set(x, y, 60 + (x - x0) * 80 / (x1 - x0), 100 + (y - y0), 180);
        }
        for (int line = y0 + 40; line + 12 < y1 - 30; line += 18) {
            for (int gx = x0 + 12; gx + 8 < x1 - 12; gx += 9) {
                if (rnd.Range(0, 6) == 0) continue;  // spaces between words
                const std::uint32_t shape = rnd.Next();
                for (int py = 0; py < 12; ++py) {
                    for (int px = 0; px < 7; ++px) {
                        // Each glyph is a 7 × 12 cell; bit (py × 7 + px) mod 32 of one random word
                        // decides whether a pixel is inked, so the 84 cells reuse the word's 32
                        // bits.
                        if (!((shape >> ((py * 7 + px) % 32)) & 1)) continue;
                        // Edge pixels grey, as anti-aliased text is.
                        const int v = (px == 0 || px == 6 || py == 0 || py == 11) ? 150 : 20;
                        img.Set(gx + px, line + py, v, v, v + 10);
                    }
                }
            }
        }
        // Two buttons, each 26 pixels tall, at the window's bottom right: a light grey one and a
        // blue one.
        fill(x1 - 180, y1 - 34, x1 - 100, y1 - 8, 225, 225, 228);
        fill(x1 - 90, y1 - 34, x1 - 10, y1 - 8, 0, 120, 215);
    }
    const int tw = width / 5, th = height / 5;
    BgraImage photo = MakePhotoLike(tw, th, seed + 1);
    for (int y = 0; y < th; ++y) {
        for (int x = 0; x < tw; ++x) {
            const std::uint8_t* p = photo.bytes.data() + (std::size_t(y) * std::size_t(tw) + std::size_t(x)) * 4;
            // The thumbnail's bytes are B G R, so p[2], p[1] and p[0] pass red, green and blue to
            // Set; it sits 20 pixels from the right edge and 60 from the bottom.
            img.Set(width - tw - 20 + x, height - th - 60 + y, p[2], p[1], p[0]);
        }
    }
    // Drawn last, so it covers whatever windows or thumbnail reached the bottom 40 rows.
    fill(0, height - 40, width, height, 20, 24, 32);  // task bar
    return img;
}

}  // namespace slatix::test
