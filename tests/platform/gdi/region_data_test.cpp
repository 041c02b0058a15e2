/*
 * Tests reading and writing the serialised region format, using fixtures built byte by byte with
 * the Bytes builder. withPrefix adds a size word and a CRC-32 in front of a body that starts with
 * a version word and a node count. After that comes the node tree in prefix order: a combine word
 * is followed by its left and then its right subtree, and the leaves are rects, paths, empty or
 * infinite. The tests check exact round trips and what each fixture covers, then reject damaged
 * input. Random and mutated input must never crash, and anything FromData accepts must write back
 * to bytes that read as the same region.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <QByteArray>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "platform/gdi/region.h"

namespace slatix {
namespace {

// kVersion is the version word in the region header and in each path object; the xor fixture also
// uses a second accepted value.
constexpr std::uint32_t kVersion = 0xDBC01002;
// Combine node types; the malformed cases show that 0 and 6 around this range are refused.
constexpr std::uint32_t kAnd = 1, kUnion = 2, kXor = 3, kExclude = 4, kComplement = 5;
// Leaf node types; the next value, 0x10000004, is refused as an unknown leaf.
constexpr std::uint32_t kRect = 0x10000000, kPath = 0x10000001, kEmpty = 0x10000002, kInfinite = 0x10000003;

// Little-endian byte builder for hand-made fixtures.
struct Bytes
{
    // Bytes are appended in the order the builder methods are called, so a fixture reads in the
    // same order as its layout.
    std::vector<std::uint8_t> v;
    Bytes& u32(std::uint32_t x)
    {
        for (int i = 0; i < 4; ++i) v.push_back(std::uint8_t(x >> (8 * i)));
        return *this;
    }
    // Floats are written as their raw IEEE bits, so NaN and infinity pass through unchanged.
    Bytes& f32(float x) { return u32(std::bit_cast<std::uint32_t>(x)); }
    Bytes& i16(std::int16_t x)
    {
        // The cast to uint16 first gives the two's-complement bits, so -300 is written as D4 FE.
        v.push_back(std::uint8_t(std::uint16_t(x)));
        v.push_back(std::uint8_t(std::uint16_t(x) >> 8));
        return *this;
    }
    Bytes& u8(std::uint8_t x)
    {
        v.push_back(x);
        return *this;
    }
    // A rect leaf is its type word followed by x, y, width and height, 20 bytes in all.
    Bytes& rect(float x, float y, float w, float h) { return u32(kRect).f32(x).f32(y).f32(w).f32(h); }
    Bytes& append(const Bytes& o)
    {
        v.insert(v.end(), o.v.begin(), o.v.end());
        return *this;
    }
};

// The size word counts the bytes after the checksum word; the checksum is CRC-32
// over those same bytes.
std::vector<std::uint8_t> withPrefix(const Bytes& body)
{
    // For a 12-byte body the size word is 12; zlib's crc32 seeded with 0 gives the standard
    // CRC-32.
    const auto crc = std::uint32_t(crc32(0, body.v.data(), uInt(body.v.size())));
    Bytes out;
    out.u32(std::uint32_t(body.v.size())).u32(crc).append(body);
    return out.v;
}

// A path node: type word, length word, then the EmfPlusPath object with its
// types padded to a multiple of 4.
Bytes floatPathNode(const std::vector<std::pair<float, float>>& pts, const std::vector<std::uint8_t>& types)
{
    // Padding brings the types up to a multiple of 4: 3 types need 1 pad byte, 5 need 3, and 4 or
    // 0 need none.
    const std::size_t pad = (4 - types.size() % 4) % 4;
    Bytes b;
    // The length counts the three header words (12 bytes), 8 bytes per float point, the types and
    // the padding; the triangle gives 12 + 24 + 3 + 1 = 40.
    b.u32(kPath).u32(std::uint32_t(12 + 8 * pts.size() + types.size() + pad));
    b.u32(kVersion).u32(std::uint32_t(pts.size())).u32(0);
    for (auto [x, y] : pts) b.f32(x).f32(y);
    for (auto t : types) b.u8(t);
    for (std::size_t i = 0; i < pad; ++i) b.u8(0);
    return b;
}

Bytes shortPathNode(const std::vector<std::pair<std::int16_t, std::int16_t>>& pts,
                    const std::vector<std::uint8_t>& types)
{
    const std::size_t pad = (4 - types.size() % 4) % 4;
    Bytes b;
    b.u32(kPath).u32(std::uint32_t(12 + 4 * pts.size() + types.size() + pad));
    // The 0x4000 flag marks 16-bit points, so each point takes 4 bytes; the square gives 12 + 20 +
    // 5 + 3 = 40.
    b.u32(kVersion).u32(std::uint32_t(pts.size())).u32(0x4000);
    for (auto [x, y] : pts) b.i16(x).i16(y);
    for (auto t : types) b.u8(t);
    for (std::size_t i = 0; i < pad; ++i) b.u8(0);
    return b;
}

// Fractional coordinates make the triangle need floats; a short path could not hold them.
Bytes triangleNode() { return floatPathNode({{0, 0}, {80.5f, 0}, {0, 60.25f}}, {0x00, 0x01, 0x81}); }
// Every coordinate of the square fits in int16, so it is written in the short form.
Bytes squareNode() { return shortPathNode({{100, 0}, {200, 0}, {200, 100}, {100, 100}, {100, 0}}, {0, 1, 1, 1, 0x81}); }

struct Fixture
{
    const char* name;
    Bytes body;  // version onwards
};

std::vector<Fixture> fixtures()
{
    // The node count is the number of nodes minus one; the union fixture has exclude, union, rect,
    // square and rect, which is 5 nodes and a count of 4.
    std::vector<Fixture> f;
    f.push_back({"infinite", Bytes().u32(kVersion).u32(0).u32(kInfinite)});
    f.push_back({"empty", Bytes().u32(kVersion).u32(0).u32(kEmpty)});
    f.push_back({"rect", Bytes().u32(kVersion).u32(0).rect(10.5f, -20, 30, 40)});
    f.push_back({"float path", Bytes().u32(kVersion).u32(0).append(triangleNode())});
    f.push_back({"short path", Bytes().u32(kVersion).u32(0).append(squareNode())});
    // (A ∪ square) − C
    f.push_back({"exclude of union", Bytes()
                                         .u32(kVersion)
                                         .u32(4)
                                         .u32(kExclude)
                                         .u32(kUnion)
                                         .rect(0, 0, 100, 100)
                                         .append(squareNode())
                                         .rect(50, 25, 100, 50)});
    // (∞ ∩ A) xor (B − ∅), written by graphics version 1
    f.push_back({"xor, and, complement", Bytes()
                                             .u32(0xDBC01001)
                                             .u32(6)
                                             .u32(kXor)
                                             .u32(kAnd)
                                             .u32(kInfinite)
                                             .rect(0, 0, 100, 100)
                                             .u32(kComplement)
                                             .u32(kEmpty)
                                             .rect(50, 50, 100, 100)});
    // An empty path and a path whose types fill whole words (no padding).
    f.push_back({"paths without padding",
                 Bytes()
                     .u32(kVersion)
                     .u32(2)
                     .u32(kUnion)
                     .append(floatPathNode({}, {}))
                     .append(floatPathNode({{1, 2}, {3, 4}, {5, 6}, {7, 8}}, {0x00, 0x03, 0x23, 0x83}))});
    return f;
}

TEST(RegionDataTest, InfiniteRegionBytesAreTheDocumentedOnes)
{
    const std::vector<std::uint8_t> expected = {0x0C, 0x00, 0x00, 0x00, 0xF4, 0xF2, 0xF7, 0xD8, 0x02, 0x10,
                                                0xC0, 0xDB, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x10};
    // The infinite and default regions are compared with fixed bytes; a default-constructed Region
    // is the empty region.
    EXPECT_EQ(Region::Infinite().GetData(), expected);
    const std::vector<std::uint8_t> empty = {0x0C, 0x00, 0x00, 0x00, 0x91, 0x95, 0x4B, 0x60, 0x02, 0x10,
                                             0xC0, 0xDB, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x10};
    EXPECT_EQ(Region().GetData(), empty);
}

TEST(RegionDataTest, HandBuiltFixturesRoundTripByteForByte)
{
    for (const Fixture& f : fixtures()) {
        // Each fixture must read, then write back exactly the same bytes, checksum included.
        const std::vector<std::uint8_t> data = withPrefix(f.body);
        const std::optional<Region> r = Region::FromData(data);
        ASSERT_TRUE(r.has_value()) << f.name;
        EXPECT_EQ(r->GetData(), data) << f.name;
    }
}

TEST(RegionDataTest, FixturesMeanWhatTheLayoutSays)
{
    const std::vector<Fixture> all = fixtures();
    auto parse = [&](const char* name) {
        for (const Fixture& f : all) {
            // Dereferencing is unguarded: a fixture that failed to parse would be undefined here,
            // which the round-trip test would already have reported.
            if (std::string(f.name) == name) return *Region::FromData(withPrefix(f.body));
        }
        // An unknown fixture name is reported, and an empty region is returned so the loop can go
        // on.
        ADD_FAILURE() << name;
        return Region();
    };
    struct Probe
    {
        const char* fixture;
        QPointF at;
        bool inside;
    } probes[] = {
        {"rect", {11, -19}, true},
        {"rect", {40.4, 19.9}, true},
        {"rect", {41, 0}, false},
        {"float path", {10, 10}, true},
        {"float path", {70, 50}, false},
        {"short path", {150, 50}, true},
        {"short path", {90, 50}, false},
        {"exclude of union", {25, 50}, true},    // A, outside C
        {"exclude of union", {75, 50}, false},   // A, inside C
        {"exclude of union", {125, 50}, false},  // square, inside C
        {"exclude of union", {175, 50}, true},   // square, outside C
        {"exclude of union", {125, 90}, true},   // square, below C
        {"exclude of union", {250, 50}, false},
        {"xor, and, complement", {25, 25}, true},
        {"xor, and, complement", {75, 75}, false},
        {"xor, and, complement", {125, 125}, true},
        {"xor, and, complement", {125, 25}, false},
        {"infinite", {-3e6, 3e6}, true},
        {"empty", {0, 0}, false},
    };
    for (const Probe& p : probes) {
        const Region r = parse(p.fixture);
        EXPECT_EQ(r.IsVisible(p.at), p.inside) << p.fixture << " at " << p.at.x() << "," << p.at.y();
        // Both the direct hit test and the converted path are checked, so the two must agree on
        // every probe.
        EXPECT_EQ(r.ToPath().contains(p.at), p.inside) << p.fixture << " path at " << p.at.x() << "," << p.at.y();
    }
}

TEST(RegionDataTest, RegionsBuiltHereReadBackUnchanged)
{
    GdiPath ellipse;
    ellipse.AddEllipse(QRectF(3.3, 4.4, 55.5, 66.6));
    GdiPath marked = GdiPath::FromPoints({{1, 1, 0x00}, {2, 9, 0x21}, {9, 2, 0x01}, {3, 3, 0xA1}});
    // Each combine step takes a different kind of operand (region, path, rect) so that all of them
    // are written; combining with the infinite and the empty region checks that trivial operands
    // also round-trip.
    Region r = Region::FromRect(QRectF(1, 2, 3, 4));
    r.Union(Region::FromPath(ellipse));
    r.Combine(marked, CombineMode::Xor);
    r.Combine(QRectF(-5, -5, 1000, 2), CombineMode::Complement);
    r.Transform(QTransform().rotate(30).scale(1.5, 0.75));
    r.Intersect(Region::Infinite());
    r.Exclude(Region());

    const std::vector<std::uint8_t> data = r.GetData();
    const std::optional<Region> back = Region::FromData(data);
    ASSERT_TRUE(back.has_value());
    // Equal bytes are not enough; the region read back must also compare equal to the one that was
    // built.
    EXPECT_TRUE(*back == r);
    EXPECT_EQ(back->GetData(), data);
}

TEST(RegionDataTest, ShortPointsStayShortWhileTheyFit)
{
    const Region r = *Region::FromData(withPrefix(Bytes().u32(kVersion).u32(0).append(squareNode())));
    // The flags word comes after the 16-byte header (size, CRC, version, count) and the path's
    // type, length, version and count words, at offset 32; its byte at +1 holds the 0x40 of
    // 0x4000.
    constexpr std::size_t kFlagsAt = 16 + 4 + 4 + 4 + 4;  // header, type, length, version, count
    Region moved = r;
    // Moving the square to x -200..-100 still fits in int16, so the short form and the total size
    // stay the same.
    moved.Translate(-300, 7);
    std::vector<std::uint8_t> data = moved.GetData();
    EXPECT_EQ(data[kFlagsAt + 1], 0x40);
    EXPECT_EQ(data.size(), r.GetData().size());

    Region half = r;
    // A half-pixel shift cannot be stored in int16, so the writer switches to floats and the
    // 0x4000 flag is cleared.
    half.Translate(0.5f, 0);
    data = half.GetData();
    EXPECT_EQ(data[kFlagsAt + 1], 0x00);  // written as floats now
    const std::optional<Region> back = Region::FromData(data);
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE(*back == half);
    EXPECT_TRUE(back->IsVisible(QPointF(100.6, 50)));
    // After the shift the left edge is at 100.5, so 100.6 is inside and 100.4 outside.
    EXPECT_FALSE(back->IsVisible(QPointF(100.4, 50)));

    Region far = r;
    // x = 40100 and above exceeds 32767, so floats are needed even though the values are whole
    // numbers.
    far.Translate(40000, 0);  // beyond 16 bits
    EXPECT_EQ(far.GetData()[kFlagsAt + 1], 0x00);
    EXPECT_TRUE(*Region::FromData(far.GetData()) == far);
}

TEST(RegionDataTest, EveryTruncationIsRejected)
{
    for (const Fixture& f : fixtures()) {
        const std::vector<std::uint8_t> data = withPrefix(f.body);
        // Every prefix shorter than the whole blob is tried, down to zero bytes.
        for (std::size_t n = 0; n < data.size(); ++n) {
            const std::span<const std::uint8_t> cut(data.data(), n);
            EXPECT_FALSE(Region::FromData(cut).has_value()) << f.name << " cut to " << n;
            // Also when the size word is made to agree with the cut.
            if (n > 8) {
                Bytes shorter;
                // Cutting the body and rebuilding the prefix gives a matching size and CRC, so
                // only the body structure can reveal the cut.
                shorter.v.assign(f.body.v.begin(), f.body.v.begin() + long(n - 8));
                EXPECT_FALSE(Region::FromData(withPrefix(shorter)).has_value()) << f.name << " body cut to " << n;
            }
        }
    }
}

TEST(RegionDataTest, MalformedDataIsRejected)
{
    const Bytes rectBody = Bytes().u32(kVersion).u32(0).rect(1, 2, 3, 4);
    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> data;
    };
    // patchedPrefix overwrites only the size word and leaves the CRC for the real body, so size
    // checks are tested apart from the body.
    auto patchedPrefix = [](const Bytes& body, std::uint32_t size) {
        std::vector<std::uint8_t> d = withPrefix(body);
        for (int i = 0; i < 4; ++i) d[i] = std::uint8_t(size >> (8 * i));
        return d;
    };
    const Case cases[] = {
        {"node count too high", withPrefix(Bytes().u32(kVersion).u32(1).rect(1, 2, 3, 4))},
        {"node count too low", withPrefix(Bytes().u32(kVersion).u32(0).u32(kUnion).u32(kEmpty).u32(kEmpty))},
        {"node count huge", withPrefix(Bytes().u32(kVersion).u32(0xFFFFFFFF).u32(kEmpty))},
        {"unknown leaf type", withPrefix(Bytes().u32(kVersion).u32(0).u32(0x10000004))},
        {"combine type 0", withPrefix(Bytes().u32(kVersion).u32(2).u32(0).u32(kEmpty).u32(kEmpty))},
        {"combine type 6", withPrefix(Bytes().u32(kVersion).u32(2).u32(6).u32(kEmpty).u32(kEmpty))},
        {"foreign version", withPrefix(Bytes().u32(0x12345678).u32(0).u32(kEmpty))},
        {"trailing bytes inside size", withPrefix(Bytes().u32(kVersion).u32(0).u32(kEmpty).u32(0))},
        {"size beyond data", patchedPrefix(rectBody, 40)},
        {"size over the limit", patchedPrefix(rectBody, 0x7FFFFFFF)},
    };
    for (const Case& c : cases) EXPECT_FALSE(Region::FromData(c.data).has_value()) << c.name;

    // Damage to the path object itself, word by word from the node start.
    const Bytes path = triangleNode();
    struct PathCase
    {
        const char* name;
        std::size_t word;
        std::uint32_t value;
    } pathCases[] = {
        {"path length below its header", 1, 8},  {"path length past the region", 1, 4000},
        {"foreign path version", 2, 0xDBC11002}, {"point count past the path", 3, 4},
        {"point count huge", 3, 0x40000000},     {"run-length types", 4, 0x1000},
        {"relative points", 4, 0x0800},
    };
    for (const PathCase& c : pathCases) {
        Bytes node = path;
        // Word 0 of a node is its type, 1 its length, 2 the path version, 3 the point count and 4
        // the flags; the chosen word is overwritten in little-endian order.
        for (int i = 0; i < 4; ++i) node.v[c.word * 4 + i] = std::uint8_t(c.value >> (8 * i));
        EXPECT_FALSE(Region::FromData(withPrefix(Bytes().u32(kVersion).u32(0).append(node))).has_value()) << c.name;
    }
    // More spare bytes after the types than padding can explain.
    Bytes padded = triangleNode();
    // Byte 4 is the low byte of the length word; adding 4 and appending a zero word keeps the
    // length consistent but leaves 5 spare bytes after the types, more than the 3 padding can ever
    // need.
    padded.v[4] = std::uint8_t(padded.v[4] + 4);
    padded.u32(0);
    EXPECT_FALSE(Region::FromData(withPrefix(Bytes().u32(kVersion).u32(0).append(padded))).has_value());
}

TEST(RegionDataTest, NonFiniteCoordinatesAreCarriedNotRefused)
{
    // What a region holds can always be written, so reading must not refuse it:
    // one unreadable entity would end the reading of a whole board.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<std::uint8_t> data = withPrefix(
        Bytes().u32(kVersion).u32(2).u32(kUnion).rect(1, nan, 3, 4).append(floatPathNode({{0, 0}, {inf, 1}}, {0, 1})));
    const std::optional<Region> r = Region::FromData(data);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->GetData(), data);
    // A NaN edge gives the rect no area, so the union does not cover (2,2).
    EXPECT_FALSE(r->IsVisible(QPointF(2, 2)));
}

// Whatever FromData accepts must write back to data it reads as the same region.
void expectStable(std::span<const std::uint8_t> data)
{
    const std::optional<Region> r = Region::FromData(data);
    // Rejected input is fine; only accepted input must be stable.
    if (!r) return;
    const std::vector<std::uint8_t> again = r->GetData();
    const std::optional<Region> back = Region::FromData(again);
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE(*back == *r);
    EXPECT_EQ(back->GetData(), again);
    // The results are ignored; these calls only check that querying a parsed region does not
    // crash.
    r->IsVisible(QPointF(1, 1));
    r->IsEmpty();
}

TEST(RegionDataTest, RandomBytesNeverCrash)
{
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int i = 0; i < 20000; ++i) {
        Bytes body;
        // Odd iterations are pure noise and even ones use a valid-looking header, so both the
        // prefix checks and the deeper readers are reached.
        if (i % 2) {
            // Raw noise.
            for (int k = int(rng() % 120); k > 0; --k) body.u8(std::uint8_t(byte(rng)));
        } else {
            // A believable header over a random stream of node words, so the tree
            // and path readers are reached and sometimes satisfied.
            const std::uint32_t words[] = {kAnd,  kUnion, kXor,      kExclude, kComplement, kRect,
                                           kPath, kEmpty, kInfinite, 7,        0x10000004};
            body.u32(kVersion).u32(std::uint32_t(rng() % 6));
            for (int k = int(rng() % 8); k > 0; --k) {
                const std::uint32_t w = words[rng() % std::size(words)];
                body.u32(w);
                // Three times in four a rect gets its four floats; otherwise the next word runs
                // straight on, which gives a truncated leaf.
                if (w == kRect && rng() % 4) body.f32(float(byte(rng))).f32(1).f32(float(byte(rng))).f32(2);
                if (w == kPath && rng() % 4) {
                    const std::uint32_t n = rng() % 4;
                    // The length adds 0 to 4 random bytes to 12 + 9n, so it only sometimes agrees
                    // with the bytes that follow; the 16-bit flag is set one time in three.
                    body.u32(12 + 9 * n + (rng() % 5)).u32(kVersion).u32(n).u32(rng() % 3 ? 0 : 0x4000);
                    for (std::uint32_t p = 0; p < 9 * n; ++p) body.u8(std::uint8_t(p % 3 ? 0 : byte(rng) % 4));
                }
            }
        }
        const std::vector<std::uint8_t> data =
            i % 4 == 3 ? body.v : withPrefix(body);  // some without the size and checksum words
        expectStable(data);
    }
}

TEST(RegionDataTest, MutatedFixturesNeverCrash)
{
    std::mt19937 rng(11);
    const std::uint32_t interesting[] = {0,     1,      2,         5,      6,          kRect,
                                         kPath, kEmpty, kInfinite, 0x4000, 0xFFFFFFFF, 0x7FFFFFFF};
    for (const Fixture& f : fixtures()) {
        const std::vector<std::uint8_t> data = withPrefix(f.body);
        std::uniform_int_distribution<std::size_t> pos(0, data.size() - 1);
        for (int i = 0; i < 3000; ++i) {
            std::vector<std::uint8_t> m = data;
            if (i % 2) {
                // Masking with ~3 aligns the write to a 4-byte boundary, so whole words of the
                // layout are replaced; the bounds check cuts writes at the end.
                const std::size_t at = pos(rng) & ~std::size_t(3);
                const std::uint32_t v = interesting[rng() % std::size(interesting)];
                for (std::size_t k = 0; k < 4 && at + k < m.size(); ++k) m[at + k] = std::uint8_t(v >> (8 * k));
            } else {
                // Mutations leave the CRC stale, so most are refused early; the aim is only that
                // nothing crashes.
                for (int k = 0; k < 3; ++k) m[pos(rng)] = std::uint8_t(rng());
            }
            expectStable(m);
        }
    }
}

TEST(RegionDataTest, DeepChainsParseWithoutRecursion)
{
    // ((…((∅ ∪ ∅) ∪ ∅)…) ∪ ∅) ∪ rect, two hundred thousand unions deep.
    constexpr std::uint32_t kDepth = 200000;
    Bytes b;
    // The tree holds 200000 unions and 200001 leaves, so the count is 2 × 200000, one less than
    // the node total.
    b.u32(kVersion).u32(2 * kDepth);
    // In prefix order every union comes first; the innermost one takes two empties, each outer one
    // takes the next empty as its right operand, and the outermost takes the rect.
    for (std::uint32_t i = 0; i < kDepth; ++i) b.u32(kUnion);
    for (std::uint32_t i = 0; i < kDepth; ++i) b.u32(kEmpty);
    b.rect(0, 0, 10, 10);
    const std::vector<std::uint8_t> data = withPrefix(b);
    // A reader that recursed once per node would need 200000 nested calls here.
    const std::optional<Region> r = Region::FromData(data);
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(r->IsVisible(QPointF(5, 5)));
    EXPECT_FALSE(r->IsVisible(QPointF(15, 5)));
    EXPECT_FALSE(r->IsEmpty());
    // The empty leaves add nothing, so the bounds are exactly those of the rect.
    EXPECT_EQ(r->GetBounds(), QRectF(0, 0, 10, 10));
    EXPECT_EQ(r->GetData(), data);
}

// Found by fuzzing: an intersection whose parts came out of path leaves that
// Qt's clipper could not take crashed inside Qt instead of giving an area.
TEST(RegionDataTest, DamagedPathLeavesCombineWithoutCrashing)
{
    const QByteArray bytes = QByteArray::fromBase64(
        "1AAAAOwa6RgCEMDbBAAAAAEAAAABAAAAAAAAEIUAAAADAAAAAAC+APDfAEEBAAAQlAAAAAIQwNsPAAAAAAAAAAAAAAAAAAAAAADM"
        "QQAAHgEAAAAFAAAAAAAAEIUAAAAAAAAAAABCIADwAEGUAAAAAhDA2w8AAAAAAAAAAAAAAAAAAAAAAMxBAAAgQgAAyEEAAEEBAAAQ"
        "lAABAAA/AMlDAwAAAAAAQgAAAgAAEMhFAABBAQAAEJQAAQAAPwDJQwMAAAAAAAAAABAAAAAQ/wUCAABAQQD/////////////////"
        "//////9BJYC4QP9A");
    const std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
    // The damaged bytes must still be accepted; the check that follows is that turning them into a
    // path returns an empty result rather than failing inside Qt.
    const std::optional<Region> r = Region::FromData(data);
    ASSERT_TRUE(r.has_value());
    // The rectangle is 1.7e-38 wide and the path's coordinates are denormals:
    // nothing a pixel can show, so no area.
    EXPECT_TRUE(r->ToPath().isEmpty());
}

}  // namespace
}  // namespace slatix
