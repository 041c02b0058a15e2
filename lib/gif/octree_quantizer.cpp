#include "lib/gif/octree_quantizer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <queue>
#include <vector>

namespace slatix {

namespace {

constexpr int kLevelBits = 6;  // octree depth = bits kept per channel
constexpr int kLeafCount = 1 << (3 * kLevelBits);
constexpr int kPaletteLimit = 256;
// Bin sums are 32-bit: 16.8 M pixels of value 255 would overflow one. Larger
// pictures are sampled on every n-th row, which changes the palette very little.
constexpr std::size_t kMaxCountedPixels = 16'000'000;

// Bit i of a 6-bit value moved to bit 3i, to interleave R, G, B into an octree path.
constexpr std::array<std::uint32_t, 64> kSpread = [] {
    std::array<std::uint32_t, 64> t{};
    for (std::uint32_t v = 0; v < 64; ++v) {
        for (int i = 0; i < kLevelBits; ++i) t[v] |= ((v >> i) & 1u) << (3 * i);
    }
    return t;
}();

// Octree path of a colour: from the top, three bits (R, G, B) per level.
inline std::uint32_t leafOf(std::uint32_t rgb)
{
    return (kSpread[(rgb >> 18) & 63] << 2) | (kSpread[(rgb >> 10) & 63] << 1) | kSpread[(rgb >> 2) & 63];
}

struct Bin
{
    std::uint32_t count = 0;
    std::uint32_t r = 0;
    std::uint32_t g = 0;
    std::uint32_t b = 0;
};

struct Node
{
    std::uint64_t count = 0;
    std::uint64_t r = 0;
    std::uint64_t g = 0;
    std::uint64_t b = 0;
    std::uint8_t childMask = 0;
    std::uint8_t unmergedChildren = 0;  // children that are still inner nodes
    bool merged = false;                // now a leaf standing for its whole subtree
};

struct Sums
{
    double n = 0, r = 0, g = 0, b = 0;
    double spread() const { return n > 0 ? (r * r + g * g + b * b) / n : 0.0; }
};

// Inner levels 0..5 stored one after the other; level d holds 8^d nodes.
constexpr std::size_t levelStart(int depth) { return ((std::size_t(1) << (3 * depth)) - 1) / 7; }

struct Candidate
{
    double cost;
    int depth;
    std::uint32_t id;
    bool operator>(const Candidate& o) const { return cost > o.cost; }
};

class Octree
{
public:
    explicit Octree(std::span<const std::uint32_t> pixels) : m_bins(kLeafCount), m_nodes(levelStart(kLevelBits))
    {
        count(pixels);
        build();
    }

    int Reduce(GifPalette& palette)
    {
        if (m_leaves > kPaletteLimit) mergeCheapest();
        int used = 0;
        collect(0, 0, palette, used);
        return used;
    }

private:
    Node& node(int depth, std::uint32_t id) { return m_nodes[levelStart(depth) + id]; }

    void count(std::span<const std::uint32_t> pixels)
    {
        std::size_t step = 1;
        if (pixels.size() > kMaxCountedPixels) step = (pixels.size() + kMaxCountedPixels - 1) / kMaxCountedPixels;
        // Runs of one colour (flat areas of screenshots) are counted in a
        // register: adding to the same bin pixel after pixel would wait on
        // the previous store every time.
        std::uint32_t colour = pixels[0], run = 0;
        for (std::size_t i = 0; i < pixels.size(); i += step) {
            const std::uint32_t c = pixels[i];
            if (c == colour) {
                ++run;
                continue;
            }
            add(colour, run);
            colour = c;
            run = 1;
        }
        add(colour, run);
    }

    void add(std::uint32_t colour, std::uint32_t times)
    {
        Bin& bin = m_bins[leafOf(colour)];
        bin.count += times;
        bin.r += ((colour >> 16) & 0xFF) * times;
        bin.g += ((colour >> 8) & 0xFF) * times;
        bin.b += (colour & 0xFF) * times;
    }

    void build()
    {
        for (std::uint32_t leaf = 0; leaf < std::uint32_t(kLeafCount); ++leaf) {
            const Bin& bin = m_bins[leaf];
            if (bin.count == 0) continue;
            ++m_leaves;
            for (int depth = kLevelBits - 1; depth >= 0; --depth) {
                Node& n = node(depth, leaf >> (3 * (kLevelBits - depth)));
                n.count += bin.count;
                n.r += bin.r;
                n.g += bin.g;
                n.b += bin.b;
                n.childMask |= std::uint8_t(1u << ((leaf >> (3 * (kLevelBits - 1 - depth))) & 7));
            }
        }
        for (int depth = 0; depth < kLevelBits - 1; ++depth) {
            const std::size_t first = levelStart(depth), last = levelStart(depth + 1);
            for (std::size_t i = first; i < last; ++i) {
                m_nodes[i].unmergedChildren = std::uint8_t(std::popcount(m_nodes[i].childMask));
            }
        }
    }

    Sums sumsOf(int depth, std::uint32_t id) const
    {
        if (depth == kLevelBits) {
            const Bin& b = m_bins[id];
            return {double(b.count), double(b.r), double(b.g), double(b.b)};
        }
        const Node& n = m_nodes[levelStart(depth) + id];
        return {double(n.count), double(n.r), double(n.g), double(n.b)};
    }

    // Squared colour error that folding all children of the node into their mean adds.
    double mergeCost(int depth, std::uint32_t id) const
    {
        const Node& n = m_nodes[levelStart(depth) + id];
        double children = 0;
        for (std::uint32_t k = 0; k < 8; ++k) {
            if (n.childMask & (1u << k)) children += sumsOf(depth + 1, (id << 3) | k).spread();
        }
        return children - sumsOf(depth, id).spread();
    }

    void mergeCheapest()
    {
        std::priority_queue<Candidate, std::vector<Candidate>, std::greater<>> queue;
        const int lowest = kLevelBits - 1;
        for (std::uint32_t id = 0; id < (1u << (3 * lowest)); ++id) {
            if (node(lowest, id).count > 0) queue.push({mergeCost(lowest, id), lowest, id});
        }
        while (m_leaves > kPaletteLimit && !queue.empty()) {
            const Candidate c = queue.top();
            queue.pop();
            Node& n = node(c.depth, c.id);
            n.merged = true;
            m_leaves -= std::popcount(n.childMask) - 1;
            if (c.depth == 0) break;
            Node& parent = node(c.depth - 1, c.id >> 3);
            if (--parent.unmergedChildren == 0) {
                queue.push({mergeCost(c.depth - 1, c.id >> 3), c.depth - 1, c.id >> 3});
            }
        }
    }

    void collect(int depth, std::uint32_t id, GifPalette& palette, int& used) const
    {
        const Sums s = sumsOf(depth, id);
        if (s.n == 0) return;
        if (depth == kLevelBits || m_nodes[levelStart(depth) + id].merged) {
            if (used == kPaletteLimit) return;  // cannot happen once merging is done; keeps the index in range
            auto mean = [&](double sum) { return std::uint8_t(std::clamp(int(sum / s.n + 0.5), 0, 255)); };
            palette[std::size_t(used++)] = Rgb{mean(s.r), mean(s.g), mean(s.b)};
            return;
        }
        const std::uint8_t mask = m_nodes[levelStart(depth) + id].childMask;
        for (std::uint32_t k = 0; k < 8; ++k) {
            if (mask & (1u << k)) collect(depth + 1, (id << 3) | k, palette, used);
        }
    }

    std::vector<Bin> m_bins;    // the leaves, by octree path
    std::vector<Node> m_nodes;  // inner levels
    int m_leaves = 0;
};

inline std::uint32_t slotOf(std::uint32_t rgb, std::uint32_t mask) { return ((rgb * 0x9E3779B1u) >> 16) & mask; }

}  // namespace

bool MapExactColours(std::span<const std::uint32_t> pixels, GifPalette& palette, std::span<std::uint8_t> indices)
{
    // 1024 slots for at most 257 keys keeps probes short. Keys carry bit 24 so
    // that black differs from an empty slot.
    constexpr std::uint32_t kSlots = 1024, kMask = kSlots - 1, kUsed = 1u << 24;
    std::array<std::uint32_t, kSlots> keys{};
    std::array<std::uint8_t, kSlots> values{};
    int used = 0;
    palette.fill(Rgb{});

    std::uint32_t last = ~0u;
    std::uint8_t lastIndex = 0;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const std::uint32_t c = pixels[i] & 0xFFFFFF;
        if (c != last) {
            const std::uint32_t key = c | kUsed;
            std::uint32_t slot = slotOf(c, kMask);
            while (keys[slot] != 0 && keys[slot] != key) slot = (slot + 1) & kMask;
            if (keys[slot] == 0) {
                if (used == kPaletteLimit) return false;
                keys[slot] = key;
                values[slot] = std::uint8_t(used);
                palette[std::size_t(used++)] = Rgb{std::uint8_t(c >> 16), std::uint8_t(c >> 8), std::uint8_t(c)};
            }
            last = c;
            lastIndex = values[slot];
        }
        indices[i] = lastIndex;
    }
    return true;
}

int BuildOctreePalette(std::span<const std::uint32_t> pixels, GifPalette& palette)
{
    palette.fill(Rgb{});
    if (pixels.empty()) return 1;
    Octree tree(pixels);
    return tree.Reduce(palette);
}

}  // namespace slatix
