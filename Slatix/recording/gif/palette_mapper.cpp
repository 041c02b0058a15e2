/*
 * Reduces 32-bit pixels to indices into a palette of up to 256 colours, using serpentine
 * Floyd–Steinberg dithering. PaletteSearch holds the palette sorted by green and finds the entry
 * of least squared RGB distance by scanning outward from the pixel's green. DitherToPalette adds
 * the carried error to each pixel and looks up the nearest entry once per colour cell. It then
 * writes that entry's index and spreads the damped error to the next pixel and to the row below.
 */
#include "Slatix/recording/gif/palette_mapper.h"

#include <algorithm>
#include <vector>

namespace slatix {

// used is clamped to 1–256, so a zero or negative count still searches the first entry. Each entry
// keeps its palette index because the sort reorders the entries.
PaletteSearch::PaletteSearch(const GifPalette& palette, int used) : m_used(std::clamp(used, 1, 256))
{
    for (int i = 0; i < m_used; ++i) {
        const Rgb& c = palette[std::size_t(i)];
        m_entries[std::size_t(i)] = Entry{c.g, c.r, c.b, std::uint8_t(i)};
    }
    std::sort(m_entries.begin(), m_entries.begin() + m_used,
              [](const Entry& a, const Entry& b) { return a.g < b.g; });
}

std::uint8_t PaletteSearch::Nearest(int r, int g, int b) const
{
    const auto first = m_entries.begin(), last = m_entries.begin() + m_used;
    // Entries from start onwards have green of at least g, and those before it have less. Each
    // scan stops once the green difference squared alone reaches best, since every further entry
    // in that direction is at least as far away in green. For g 100, greens 90, 102 and 130, and a
    // best of 40 after 102, neither 130 (900) nor 90 (100) gets examined.
    const auto start = std::lower_bound(first, last, g, [](const Entry& e, int v) { return e.g < v; });

    // Starting at the largest int makes the first entry considered win, and with at least one
    // entry one of the scans always considers something. Strict < keeps the earlier find on equal
    // distance.
    int best = 0x7FFFFFFF;
    std::uint8_t bestIndex = 0;
    auto consider = [&](const Entry& e) {
        const int dr = e.r - r, dg = e.g - g, db = e.b - b;
        const int d = dr * dr + dg * dg + db * db;
        if (d < best) {
            best = d;
            bestIndex = e.index;
        }
    };
    for (auto it = start; it != last && (it->g - g) * (it->g - g) < best; ++it) consider(*it);
    for (auto it = start; it != first && (std::prev(it)->g - g) * (std::prev(it)->g - g) < best; --it) {
        consider(*std::prev(it));
    }
    return bestIndex;
}

namespace {

// Diffused error is damped above 16 levels: a colour far outside the palette
// would otherwise push streaks across the rest of the row.
constexpr std::array<std::int16_t, 511> kErrorLimit = [] {
    std::array<std::int16_t, 511> t{};
    for (int e = -255; e <= 255; ++e) {
        const int m = e < 0 ? -e : e;
        // Magnitudes up to 16 pass unchanged, and larger ones keep only half of the excess: 40
        // becomes 16 + 24 / 2 = 28, and -40 becomes -28.
        const int limited = m <= 16 ? m : 16 + (m - 16) / 2;
        t[std::size_t(e + 255)] = std::int16_t(e < 0 ? -limited : limited);
    }
    return t;
}();

inline int limitError(int e)
{
    // e must lie in -255…255. Quantisation errors do, since both the clamped pixel and the palette
    // channel are bytes.
    return kErrorLimit[std::size_t(e + 255)];
}

inline int clampByte(int v)
{
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

// Nearest entries are looked up once per cell of 4 × 4 × 4 colour values: a
// dithered photo touches a few ten thousand cells, far fewer than its pixels.
constexpr int kCellBits = 6;
// With 6 bits per channel, a cell spans 4 values and its centre sits at offset 2; the cache
// therefore has 2^18 slots.
constexpr int kCellShift = 8 - kCellBits;
constexpr int kCellCentre = 1 << (kCellShift - 1);

}  // namespace

void DitherToPalette(std::span<const std::uint32_t> pixels, int width, int height, const GifPalette& palette,
                     int used, std::span<std::uint8_t> indices)
{
    const PaletteSearch search(palette, used);
    // The cache has one slot per cell, with -1 meaning the cell has not been looked up yet.
    std::vector<std::int16_t> cache(std::size_t(1) << (3 * kCellBits), -1);

    // Errors are kept 16 times too large (the Floyd–Steinberg weights are
    // sixteenths), three channels per pixel, with one spare pixel at each end
    // so the neighbours of the first and last pixel need no test.
    const std::size_t rowLen = (std::size_t(width) + 2) * 3;
    std::vector<std::int32_t> errorsA(rowLen, 0), errorsB(rowLen, 0);
    std::int32_t* cur = errorsA.data();
    std::int32_t* next = errorsB.data();

    for (int y = 0; y < height; ++y) {
        // The row below starts empty each time. After the row is done, the swap makes it the
        // current row and recycles the old one.
        std::fill(next, next + rowLen, 0);
        // Even rows run left to right and odd rows right to left, and step turns the whole error
        // pattern round with the direction.
        const bool leftToRight = (y & 1) == 0;
        const int step = leftToRight ? 1 : -1;
        int x = leftToRight ? 0 : width - 1;
        const std::uint32_t* row = pixels.data() + std::size_t(y) * std::size_t(width);
        std::uint8_t* out = indices.data() + std::size_t(y) * std::size_t(width);
        // The carry holds the 7/16 share for the next pixel in scan order. Zeroing it for each row
        // keeps a row's last error from reaching the next row's first pixel.
        int carryR = 0, carryG = 0, carryB = 0;

        for (int n = 0; n < width; ++n, x += step) {
            const std::uint32_t c = row[x];
            const std::ptrdiff_t at = std::ptrdiff_t(x + 1) * 3;
            // Red is taken from bits 16–23, green from 8–15 and blue from 0–7, with the top byte
            // ignored. Adding 8 before the shift rounds the sixteenths: a summed error of 24 gives
            // 2, and -24 gives -1.
            const int r = clampByte(int((c >> 16) & 0xFF) + ((cur[at] + carryR + 8) >> 4));
            const int g = clampByte(int((c >> 8) & 0xFF) + ((cur[at + 1] + carryG + 8) >> 4));
            const int b = clampByte(int(c & 0xFF) + ((cur[at + 2] + carryB + 8) >> 4));

            const std::size_t cell = std::size_t(((r >> kCellShift) << (2 * kCellBits)) |
                                                 ((g >> kCellShift) << kCellBits) | (b >> kCellShift));
            int index = cache[cell];
            if (index < 0) {
                // The lookup uses the cell's centre rather than the pixel, so every colour in a
                // cell gets the same index. For example, r 201 falls in cell 50 and is searched as
                // 202.
                index = search.Nearest((r & ~((1 << kCellShift) - 1)) | kCellCentre,
                                       (g & ~((1 << kCellShift) - 1)) | kCellCentre,
                                       (b & ~((1 << kCellShift) - 1)) | kCellCentre);
                cache[cell] = std::int16_t(index);
            }
            // out is indexed by x, so a reversed row still stores its indices in image order.
            out[x] = std::uint8_t(index);

            const Rgb& p = palette[std::size_t(index)];
            const int er = limitError(r - p.r), eg = limitError(g - p.g), eb = limitError(b - p.b);
            // The weights are 7 to the next pixel, then 3 behind, 5 below and 1 ahead on the next
            // row, sixteen in all. At a row's ends the behind or ahead share lands in a spare slot
            // that is never read.
            carryR = er * 7;
            carryG = eg * 7;
            carryB = eb * 7;
            const std::ptrdiff_t behind = at - 3 * step, ahead = at + 3 * step;
            next[behind] += er * 3;
            next[behind + 1] += eg * 3;
            next[behind + 2] += eb * 3;
            next[at] += er * 5;
            next[at + 1] += eg * 5;
            next[at + 2] += eb * 5;
            next[ahead] += er;
            next[ahead + 1] += eg;
            next[ahead + 2] += eb;
        }
        std::swap(cur, next);
    }
}

}  // namespace slatix
