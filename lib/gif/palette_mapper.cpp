#include "lib/gif/palette_mapper.h"

#include <algorithm>
#include <vector>

namespace slatix {

PaletteSearch::PaletteSearch(const GifPalette& palette, int used) : m_used(std::clamp(used, 1, 256))
{
    for (int i = 0; i < m_used; ++i) {
        const Rgb& c = palette[std::size_t(i)];
        m_entries[std::size_t(i)] = Entry{c.g, c.r, c.b, std::uint8_t(i)};
    }
    std::sort(m_entries.begin(), m_entries.begin() + m_used, [](const Entry& a, const Entry& b) { return a.g < b.g; });
}

std::uint8_t PaletteSearch::Nearest(int r, int g, int b) const
{
    const auto first = m_entries.begin(), last = m_entries.begin() + m_used;
    const auto start = std::lower_bound(first, last, g, [](const Entry& e, int v) { return e.g < v; });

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
// would otherwise push streaks across the rest of the row. Arithmetic rather
// than a table, as this sits on the chain from one pixel to the next.
inline int limitError(int e)
{
    if (e > 16) return (e + 16) >> 1;
    if (e < -16) return -((16 - e) >> 1);
    return e;
}

inline int clampByte(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// Nearest entries are looked up once per cell of colour values and cached: a
// dithered photo touches a few ten thousand cells, far fewer than its pixels.
// Green gets the finest cells, as the eye is most sensitive to it.
constexpr int kRedBits = 5, kGreenBits = 6, kBlueBits = 5;

// One cache word holds the entry's index and its colour, so the hot loop needs
// a single dependent load. All ones means "not looked up yet"; the one real
// entry with that value (index 255, white) is then merely looked up again.
constexpr std::uint32_t kUnknown = ~0u;

inline std::uint32_t cellOf(int r, int g, int b)
{
    return (std::uint32_t(r >> (8 - kRedBits)) << (kGreenBits + kBlueBits)) |
           (std::uint32_t(g >> (8 - kGreenBits)) << kBlueBits) | std::uint32_t(b >> (8 - kBlueBits));
}

inline int cellCentre(int v, int bits)
{
    const int shift = 8 - bits;
    return ((v >> shift) << shift) | ((1 << shift) >> 1);
}

// Floyd–Steinberg, row by row in alternating directions. Errors are kept 16 times too large
// (the weights are sixteenths), three channels per pixel, with one spare pixel
// at each end so the neighbours of the first and last pixel need no test.
class Ditherer
{
public:
    Ditherer(const std::uint32_t* pixels, std::uint8_t* indices, int width)
        : m_pixels(pixels),
          m_indices(indices),
          m_width(width),
          m_rowLen((std::size_t(width) + 2) * 3),
          m_errors(2 * m_rowLen, 0),
          m_cur(m_errors.data()),
          m_next(m_errors.data() + m_rowLen)
    {
    }

    void BeginRow(int y)
    {
        std::swap(m_cur, m_next);
        std::fill(m_next, m_next + m_rowLen, 0);
        m_row = m_pixels + std::size_t(y) * std::size_t(m_width);
        m_out = m_indices + std::size_t(y) * std::size_t(m_width);
        m_carryR = m_carryG = m_carryB = 0;
    }

    // `step` is +1 on rows walked left to right, -1 on the others.
    void Pixel(int x, int step, std::vector<std::uint32_t>& cache, const PaletteSearch& search,
               const GifPalette& palette)
    {
        const std::uint32_t c = m_row[x];
        const std::ptrdiff_t at = std::ptrdiff_t(x + 1) * 3;
        const int r = clampByte(int((c >> 16) & 0xFF) + ((m_cur[at] + m_carryR + 8) >> 4));
        const int g = clampByte(int((c >> 8) & 0xFF) + ((m_cur[at + 1] + m_carryG + 8) >> 4));
        const int b = clampByte(int(c & 0xFF) + ((m_cur[at + 2] + m_carryB + 8) >> 4));

        std::uint32_t& slot = cache[cellOf(r, g, b)];
        std::uint32_t entry = slot;
        if (entry == kUnknown) {
            const std::uint8_t index =
                search.Nearest(cellCentre(r, kRedBits), cellCentre(g, kGreenBits), cellCentre(b, kBlueBits));
            const Rgb& p = palette[index];
            entry = (std::uint32_t(index) << 24) | (std::uint32_t(p.r) << 16) | (std::uint32_t(p.g) << 8) | p.b;
            slot = entry;
        }
        m_out[x] = std::uint8_t(entry >> 24);

        const int er = limitError(r - int((entry >> 16) & 0xFF));
        const int eg = limitError(g - int((entry >> 8) & 0xFF));
        const int eb = limitError(b - int(entry & 0xFF));
        m_carryR = er * 7;
        m_carryG = eg * 7;
        m_carryB = eb * 7;
        const std::ptrdiff_t behind = at - 3 * step, ahead = at + 3 * step;
        m_next[behind] += er * 3;
        m_next[behind + 1] += eg * 3;
        m_next[behind + 2] += eb * 3;
        m_next[at] += er * 5;
        m_next[at + 1] += eg * 5;
        m_next[at + 2] += eb * 5;
        m_next[ahead] += er;
        m_next[ahead + 1] += eg;
        m_next[ahead + 2] += eb;
    }

private:
    const std::uint32_t* m_pixels;
    std::uint8_t* m_indices;
    int m_width;
    std::size_t m_rowLen;
    std::vector<std::int32_t> m_errors;
    std::int32_t* m_cur;
    std::int32_t* m_next;
    const std::uint32_t* m_row = nullptr;
    std::uint8_t* m_out = nullptr;
    int m_carryR = 0, m_carryG = 0, m_carryB = 0;
};

}  // namespace

void DitherToPalette(std::span<const std::uint32_t> pixels, int width, int height, const GifPalette& palette, int used,
                     std::span<std::uint8_t> indices)
{
    const PaletteSearch search(palette, used);
    std::vector<std::uint32_t> cache(std::size_t(1) << (kRedBits + kGreenBits + kBlueBits), kUnknown);

    Ditherer ditherer(pixels.data(), indices.data(), width);
    for (int y = 0; y < height; ++y) {
        ditherer.BeginRow(y);
        const bool leftToRight = (y & 1) == 0;
        const int step = leftToRight ? 1 : -1;
        for (int n = 0, x = leftToRight ? 0 : width - 1; n < width; ++n, x += step) {
            ditherer.Pixel(x, step, cache, search, palette);
        }
    }
}

}  // namespace slatix
