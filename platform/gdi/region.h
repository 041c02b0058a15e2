#pragma once
// An area kept the way GDI+ keeps a Region: a binary tree of combine operations
// over rectangles, paths, the empty and the infinite region. The tree (not just the
// area) is what files and messages carry, so it is kept as built and written back
// in the byte layout GDI+ Region::GetData produces.
//
// Value type. Copies share their (immutable) path leaves; Combine costs the size
// of the added operand, not of the tree; no operation recurses over the tree, so
// deep trees from long erasing are safe. Not thread-safe for concurrent mutation.

#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QTransform>
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/gdi/gdi_path.h"

namespace slatix {

enum class CombineMode : std::uint32_t {
    Replace = 0,
    Intersect = 1,
    Union = 2,
    Xor = 3,
    Exclude = 4,     // this minus other
    Complement = 5,  // other minus this
};

class Region
{
public:
    // The empty region (GDI+'s default constructor makes an infinite one; an
    // erased area starts empty, so empty is the useful default here).
    Region();
    static Region Infinite();
    static Region FromRect(const QRectF& r);
    static Region FromPath(const GdiPath& p);

    // True when the region covers no area: an empty node, but also e.g. a union of
    // empties or two disjoint rectangles intersected. Computes the area when the
    // tree alone does not tell.
    bool IsEmpty() const;
    // True when the tree reduces to the infinite region (e.g. infinite ∪ anything).
    bool IsInfinite() const;
    void MakeEmpty();
    void MakeInfinite();

    // Replace copies other; every other mode makes a new root with this tree on the
    // left and other's on the right, as GDI+ does (no simplification).
    void Combine(const Region& other, CombineMode mode);
    void Combine(const QRectF& r, CombineMode mode);
    void Combine(const GdiPath& p, CombineMode mode);
    void Union(const Region& o) { Combine(o, CombineMode::Union); }
    void Intersect(const Region& o) { Combine(o, CombineMode::Intersect); }
    void Exclude(const Region& o) { Combine(o, CombineMode::Exclude); }

    // Maps every leaf. Rectangles stay rectangles under translations, scalings and
    // quarter turns; under any other transform they become path leaves.
    void Transform(const QTransform& m);
    void Translate(float dx, float dy);

    // The area as a path, for clipping and hit tests; the infinite region stands in
    // as infiniteBounds (GDI+'s own infinite extent by default). Keep the path's own
    // fill rule: a single leaf comes back with winding fill, anything that needed a
    // set operation with the odd-even fill that QPainterPath's set operations give.
    QPainterPath ToPath(const QRectF& infiniteBounds = kInfiniteBounds) const;
    // Bounds of the area; kInfiniteBounds when infinite, an empty QRectF when empty.
    QRectF GetBounds() const;
    // Point in the area. Rectangles include their left and top edges only, paths
    // follow QPainterPath::contains with winding fill.
    bool IsVisible(const QPointF& p) const;

    // The bytes GDI+ Region::GetData returns: size word (bytes after the checksum),
    // checksum word, then the EMF+ region object. See docs/region-data.md.
    std::vector<std::uint8_t> GetData() const;
    // nullopt for malformed, truncated or oversized data (over 64 MiB), a foreign
    // version signature, unknown node types, or paths with relative points or
    // run-length coded types. Bounds-checked throughout; no recursion, no
    // allocation from a count the data cannot back. The checksum word is not
    // verified; non-finite coordinates are kept as they are.
    static std::optional<Region> FromData(std::span<const std::uint8_t> bytes);

    // Structural equality: the same tree with the same rectangles and path points,
    // coordinates compared by their bits (how the points were encoded in data does
    // not matter).
    friend bool operator==(const Region& a, const Region& b);

    static constexpr QRectF kInfiniteBounds{-4194304.0, -4194304.0, 8388608.0, 8388608.0};

private:
    struct PathLeaf
    {
        GdiPath path;
        std::uint32_t version;
        bool compressed;  // read as 16-bit points; written so again while they fit
    };
    // One node of the tree in prefix order (a combine node, then its left subtree,
    // then its right subtree) — the order the data holds them in.
    struct Node
    {
        std::uint32_t type;
        std::array<float, 4> rect{};  // x, y, width, height of a rectangle leaf
        std::shared_ptr<const PathLeaf> path;
    };
    enum class Kind { Empty, Infinite, Area };

    static Region fromNode(Node node);
    Kind classify() const;

    // A deque, so that Combine puts the new root in front without moving the tree.
    std::deque<Node> m_nodes;
    std::uint32_t m_version;
};

}  // namespace slatix
