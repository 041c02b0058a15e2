/*
 * Region keeps a set expression as nodes in prefix order: a combine node, then its left operand's
 * nodes, then its right operand's. Combine only prepends an operator and appends the other
 * region's nodes, so combining never evaluates geometry. Three walks evaluate the nodes backwards
 * with a stack: classify decides Empty, Infinite or Area without geometry, ToPath builds a
 * QPainterPath with lazy unions, and IsVisible tests a single point. Path leaves are immutable and
 * held through shared_ptr, so copies of a region share them; Transform and Translate replace a
 * leaf with a changed copy.
 */
#include "platform/gdi/region.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

#include "platform/gdi/region_format.h"

namespace slatix {

namespace rf = region_format;

namespace {

// Equality is by the stored bits, so that a tree equals its own copy even when a
// coordinate is NaN.
bool sameBits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

// Coordinates past this (or not finite) come only from damaged data; the path
// clipper misbehaves on them, so such shapes count as empty.
constexpr float kMaxCoordinate = 1 << 24;

// A value counts as bounded when it is finite and within ±2^24.
bool bounded(float v) { return std::isfinite(v) && std::fabs(v) <= kMaxCoordinate; }

// Nothing an eraser draws is finer than this. Damaged data can hold coordinates
// and extents far below it (denormals among them), on which the path clipper
// has crashed; they are taken as zero before any set operation sees them.
constexpr float kFinest = 1.0f / 65536;

// For example, 1e−6 becomes 0, while kFinest itself is kept.
float snapped(float v) { return std::fabs(v) < kFinest ? 0.0f : v; }

// Both edges must stay bounded and both sizes must reach kFinest, so a negative, NaN or
// microscopic width or height counts as no area.
bool rectHasArea(const std::array<float, 4>& r)
{
    return bounded(r[0]) && bounded(r[1]) && bounded(r[2]) && bounded(r[3]) && bounded(r[0] + r[2]) &&
           bounded(r[1] + r[3]) && r[2] >= kFinest && r[3] >= kFinest;
}

// A leaf path fit for the set operations: bounded, with tiny coordinates taken
// as zero, and reaching across some width and some height (else it encloses
// nothing); empty otherwise.
QPainterPath leafArea(QPainterPath p)
{
    // Every element, including curve control points, is snapped before the bounds check.
    for (int i = 0; i < p.elementCount(); ++i) {
        const QPainterPath::Element e = p.elementAt(i);
        p.setElementPositionAt(i, snapped(float(e.x)), snapped(float(e.y)));
    }
    // The control-point rectangle contains the curve, so checking it bounds every coordinate of
    // the path.
    const QRectF b = p.controlPointRect();
    const bool fit = bounded(float(b.left())) && bounded(float(b.top())) && bounded(float(b.right())) &&
                     bounded(float(b.bottom())) && b.width() > 0 && b.height() > 0;
    return fit ? p : QPainterPath();
}

// Translations, scalings and quarter turns keep an axis-aligned rectangle axis-aligned.
bool keepsAxisAligned(const QTransform& m)
{
    // Perspective transforms are excluded. A quarter turn has m11 = m22 = 0, and a scale or
    // translation has m12 = m21 = 0.
    if (m.isAffine() == false) return false;
    return (m.m12() == 0 && m.m21() == 0) || (m.m11() == 0 && m.m22() == 0);
}

// Set operations on QPainterPath answer with odd-even paths whose subpaths do not
// nest by orientation; their fill rule must be kept, never switched to winding.

// A value on the evaluation stack: empty, infinite, or an area held as a list of
// paths whose union it is. Unions stay lazy so a long chain of them (one per erase)
// is merged pairwise at the end instead of growing one path step by step.
struct AreaValue
{
    // Parts are used only when kind is Area.
    enum class Kind { Empty, Infinite, Area } kind = Kind::Empty;
    std::vector<QPainterPath> parts;
};

// Parts are merged in pairwise rounds. For example, five parts become three, then two, then one,
// so each path joins about log2(n) unions instead of n.
QPainterPath unite(std::vector<QPainterPath> parts)
{
    if (parts.empty()) return QPainterPath();
    while (parts.size() > 1) {
        std::vector<QPainterPath> next;
        next.reserve((parts.size() + 1) / 2);
        for (std::size_t i = 0; i + 1 < parts.size(); i += 2) next.push_back(parts[i].united(parts[i + 1]));
        // An odd part out is carried unchanged into the next round.
        if (parts.size() % 2) next.push_back(std::move(parts.back()));
        parts = std::move(next);
    }
    return parts.front();
}

AreaValue area(QPainterPath p)
{
    AreaValue v;
    v.kind = AreaValue::Kind::Area;
    v.parts.push_back(std::move(p));
    return v;
}

QPainterPath rectPath(const QRectF& r)
{
    QPainterPath p;
    p.setFillRule(Qt::WindingFill);
    p.addRect(r);
    return p;
}

// Removing the infinite area leaves nothing. An infinite minuend is replaced by the rectangle of
// infiniteBounds.
AreaValue subtract(AreaValue a, AreaValue b, const QRectF& infiniteBounds)
{
    using K = AreaValue::Kind;
    if (a.kind == K::Empty || b.kind == K::Infinite) return {};
    if (b.kind == K::Empty) return a;
    const QPainterPath minuend = a.kind == K::Infinite ? rectPath(infiniteBounds) : unite(std::move(a.parts));
    return area(minuend.subtracted(unite(std::move(b.parts))));
}

AreaValue combine(std::uint32_t op, AreaValue a, AreaValue b, const QRectF& infiniteBounds)
{
    using K = AreaValue::Kind;
    switch (op) {
        case rf::kNodeAnd:
            // Infinite is the identity for intersection, and Empty absorbs it.
            if (a.kind == K::Empty || b.kind == K::Empty) return {};
            if (a.kind == K::Infinite) return b;
            if (b.kind == K::Infinite) return a;
            return area(unite(std::move(a.parts)).intersected(unite(std::move(b.parts))));
        case rf::kNodeUnion:
            // Union stays lazy: it only concatenates the part lists, and unite runs once when a
            // concrete path is needed.
            if (a.kind == K::Infinite || b.kind == K::Infinite) return AreaValue{K::Infinite, {}};
            if (a.kind == K::Empty) return b;
            if (b.kind == K::Empty) return a;
            a.parts.insert(a.parts.end(), std::make_move_iterator(b.parts.begin()),
                           std::make_move_iterator(b.parts.end()));
            return a;
        case rf::kNodeXor: {
            if (a.kind == K::Empty) return b;
            if (b.kind == K::Empty) return a;
            // With one operand infinite, the result is the bounds rectangle minus the other
            // operand; with both infinite, nothing remains.
            if (a.kind == K::Infinite && b.kind == K::Infinite) return {};
            const QPainterPath pa = a.kind == K::Infinite ? rectPath(infiniteBounds) : unite(std::move(a.parts));
            const QPainterPath pb = b.kind == K::Infinite ? rectPath(infiniteBounds) : unite(std::move(b.parts));
            // Symmetric difference is computed as the union minus the intersection.
            return area(pa.united(pb).subtracted(pa.intersected(pb)));
        }
        case rf::kNodeExclude:
            return subtract(std::move(a), std::move(b), infiniteBounds);
        case rf::kNodeComplement:
            // Complement is the right operand minus the left one.
            return subtract(std::move(b), std::move(a), infiniteBounds);
    }
    // An operator value that matches no case gives an empty area.
    return {};
}

}  // namespace

// A region always holds at least one node; the Make methods and Combine keep it that way.
Region::Region() : m_nodes{Node{rf::kNodeEmpty, {}, nullptr}}, m_version(rf::kVersion) {}

Region Region::fromNode(Node node)
{
    Region r;
    r.m_nodes.front() = std::move(node);
    return r;
}

Region Region::Infinite() { return fromNode(Node{rf::kNodeInfinite, {}, nullptr}); }

Region Region::FromRect(const QRectF& r)
{
    return fromNode(Node{rf::kNodeRect,
                         {static_cast<float>(r.x()), static_cast<float>(r.y()), static_cast<float>(r.width()),
                          static_cast<float>(r.height())},
                         nullptr});
}

Region Region::FromPath(const GdiPath& p)
{
    // The leaf is created with the current format version.
    return fromNode(Node{rf::kNodePath, {}, std::make_shared<const PathLeaf>(PathLeaf{p, rf::kVersion, false})});
}

void Region::MakeEmpty() { m_nodes.assign(1, Node{rf::kNodeEmpty, {}, nullptr}); }

void Region::MakeInfinite() { m_nodes.assign(1, Node{rf::kNodeInfinite, {}, nullptr}); }

void Region::Combine(const Region& other, CombineMode mode)
{
    if (mode == CombineMode::Replace) {
        // Replace copies other's node list, sharing its path leaves.
        m_nodes = other.m_nodes;
        return;
    }
    const auto op = static_cast<std::uint32_t>(mode);
    // The mode's numeric value becomes the node type, so modes that are not combine nodes leave
    // the region unchanged.
    if (!rf::IsCombineNode(op)) return;
    if (&other == this) {
        // Combine changes *this while it reads other: it needs its own copy.
        const Region copy = other;  // NOLINT(performance-unnecessary-copy-initialization)
        Combine(copy, mode);
        return;
    }
    // The old tree becomes the left operand and other's nodes the right, matching the order
    // classify, ToPath and IsVisible pop them.
    m_nodes.push_front(Node{op, {}, nullptr});
    m_nodes.insert(m_nodes.end(), other.m_nodes.begin(), other.m_nodes.end());
}

void Region::Combine(const QRectF& r, CombineMode mode) { Combine(FromRect(r), mode); }

void Region::Combine(const GdiPath& p, CombineMode mode) { Combine(FromPath(p), mode); }

void Region::Transform(const QTransform& m)
{
    const bool axisAligned = keepsAxisAligned(m);
    for (Node& n : m_nodes) {
        if (n.type == rf::kNodeRect) {
            const QRectF r(n.rect[0], n.rect[1], n.rect[2], n.rect[3]);
            if (axisAligned) {
                // Two opposite corners are enough for an axis-aligned result; normalising handles
                // flips. For example, scaling x by −1 maps (0,0,10,5) to (−10,0,10,5).
                const QRectF mapped = QRectF(m.map(r.topLeft()), m.map(r.bottomRight())).normalized();
                n.rect = {static_cast<float>(mapped.x()), static_cast<float>(mapped.y()),
                          static_cast<float>(mapped.width()), static_cast<float>(mapped.height())};
                continue;
            }
            // Rotations and shears turn the rectangle into a four-point path leaf that carries the
            // region's version.
            GdiPath p;
            p.AddRectangle(r);
            p.Transform(m);
            n = Node{rf::kNodePath, {}, std::make_shared<const PathLeaf>(PathLeaf{std::move(p), m_version, false})};
        } else if (n.type == rf::kNodePath) {
            // Other regions may share the leaf, so a changed copy replaces it here rather than
            // changing it in place.
            PathLeaf leaf = *n.path;
            leaf.path.Transform(m);
            n.path = std::make_shared<const PathLeaf>(std::move(leaf));
        }
    }
}

void Region::Translate(float dx, float dy)
{
    for (Node& n : m_nodes) {
        if (n.type == rf::kNodeRect) {
            n.rect[0] += dx;
            n.rect[1] += dy;
        } else if (n.type == rf::kNodePath) {
            PathLeaf leaf = *n.path;
            leaf.path.Translate(dx, dy);
            n.path = std::make_shared<const PathLeaf>(std::move(leaf));
        }
    }
}

// The nodes are in prefix order, so walking them backwards meets every child
// before its parent: a stack replaces recursion. A combine node pops its left
// operand first (pushed last), then its right.
Region::Kind Region::classify() const
{
    std::vector<Kind> stack;
    stack.reserve(m_nodes.size());
    for (auto it = m_nodes.rbegin(); it != m_nodes.rend(); ++it) {
        switch (it->type) {
            case rf::kNodeEmpty:
                stack.push_back(Kind::Empty);
                break;
            case rf::kNodeInfinite:
                stack.push_back(Kind::Infinite);
                break;
            case rf::kNodeRect:
                // A rectangle judged by rectHasArea as having no area counts as empty here and in
                // ToPath alike.
                stack.push_back(rectHasArea(it->rect) ? Kind::Area : Kind::Empty);
                break;
            case rf::kNodePath:
                stack.push_back(it->path->path.IsEmpty() ? Kind::Empty : Kind::Area);
                break;
            default: {
                // The left operand was pushed last, so it is popped first.
                const Kind a = stack.back();
                stack.pop_back();
                const Kind b = stack.back();
                stack.pop_back();
                // Area is the default when the kinds alone cannot decide. For example, two
                // disjoint rectangles under And stay Area, which is why IsEmpty goes on to build
                // the path.
                Kind r = Kind::Area;
                switch (it->type) {
                    case rf::kNodeAnd:
                        if (a == Kind::Empty || b == Kind::Empty)
                            r = Kind::Empty;
                        else if (a == Kind::Infinite)
                            r = b;
                        else if (b == Kind::Infinite)
                            r = a;
                        break;
                    case rf::kNodeUnion:
                        if (a == Kind::Infinite || b == Kind::Infinite)
                            r = Kind::Infinite;
                        else if (a == Kind::Empty)
                            r = b;
                        else if (b == Kind::Empty)
                            r = a;
                        break;
                    case rf::kNodeXor:
                        if (a == Kind::Empty)
                            r = b;
                        else if (b == Kind::Empty)
                            r = a;
                        else if (a == Kind::Infinite && b == Kind::Infinite)
                            r = Kind::Empty;
                        break;
                    case rf::kNodeExclude:
                        if (a == Kind::Empty || b == Kind::Infinite)
                            r = Kind::Empty;
                        else if (b == Kind::Empty)
                            r = a;
                        break;
                    case rf::kNodeComplement:
                        if (b == Kind::Empty || a == Kind::Infinite)
                            r = Kind::Empty;
                        else if (a == Kind::Empty)
                            r = b;
                        break;
                }
                stack.push_back(r);
            }
        }
    }
    return stack.back();
}

bool Region::IsEmpty() const
{
    switch (classify()) {
        case Kind::Empty:
            return true;
        case Kind::Infinite:
            return false;
        case Kind::Area:
            break;
    }
    // ToPath is called with its default bounds; classify has already ruled out the infinite case.
    const QPainterPath p = ToPath();
    if (p.isEmpty()) return true;
    const QRectF b = p.boundingRect();
    // A result with zero width or zero height encloses nothing and counts as empty.
    return !(b.width() > 0 && b.height() > 0);
}

bool Region::IsInfinite() const { return classify() == Kind::Infinite; }

QPainterPath Region::ToPath(const QRectF& infiniteBounds) const
{
    std::vector<AreaValue> stack;
    stack.reserve(m_nodes.size());
    for (auto it = m_nodes.rbegin(); it != m_nodes.rend(); ++it) {
        switch (it->type) {
            case rf::kNodeEmpty:
                stack.emplace_back();
                break;
            case rf::kNodeInfinite:
                stack.push_back(AreaValue{AreaValue::Kind::Infinite, {}});
                break;
            case rf::kNodeRect:
                if (rectHasArea(it->rect)) {
                    const auto& r = it->rect;
                    // The corner is snapped, while the size is used as stored, since rectHasArea
                    // has already required both sizes to be at least kFinest.
                    stack.push_back(area(rectPath(QRectF(snapped(r[0]), snapped(r[1]), r[2], r[3]))));
                } else {
                    stack.emplace_back();
                }
                break;
            case rf::kNodePath: {
                const bool drawn = !it->path->path.IsEmpty();
                // leafArea turns a damaged or area-less path into empty before any set operation
                // sees it.
                const QPainterPath leaf = drawn ? leafArea(it->path->path.ToPainterPath()) : QPainterPath();
                if (!leaf.isEmpty()) {
                    stack.push_back(area(leaf));
                } else {
                    stack.emplace_back();
                }
                break;
            }
            default: {
                AreaValue a = std::move(stack.back());
                stack.pop_back();
                AreaValue b = std::move(stack.back());
                stack.pop_back();
                stack.push_back(combine(it->type, std::move(a), std::move(b), infiniteBounds));
            }
        }
    }
    AreaValue& result = stack.back();
    switch (result.kind) {
        case AreaValue::Kind::Empty:
            return QPainterPath();
        case AreaValue::Kind::Infinite:
            // An infinite result can only be drawn as the finite bounds rectangle.
            return rectPath(infiniteBounds);
        case AreaValue::Kind::Area:
            break;
    }
    return unite(std::move(result.parts));
}

QRectF Region::GetBounds() const
{
    switch (classify()) {
        case Kind::Empty:
            return QRectF();
        case Kind::Infinite:
            // Returns the fixed bounds that stand for the infinite region.
            return kInfiniteBounds;
        case Kind::Area:
            break;
    }
    return ToPath().boundingRect();
}

bool Region::IsVisible(const QPointF& p) const
{
    std::vector<bool> stack;
    stack.reserve(m_nodes.size());
    for (auto it = m_nodes.rbegin(); it != m_nodes.rend(); ++it) {
        switch (it->type) {
            case rf::kNodeEmpty:
                stack.push_back(false);
                break;
            case rf::kNodeInfinite:
                stack.push_back(true);
                break;
            case rf::kNodeRect: {
                const auto& r = it->rect;
                // Edges are half-open: for (0,0,10,10), x = 0 is inside and x = 10 is not. The
                // sums are taken in double, so float rounding does not move the far edge.
                stack.push_back(p.x() >= r[0] && p.x() < double(r[0]) + r[2] && p.y() >= r[1] &&
                                p.y() < double(r[1]) + r[3]);
                break;
            }
            case rf::kNodePath:
                // Path leaves are tested with a winding fill on the stored path as it is, without
                // leafArea's snapping.
                stack.push_back(it->path->path.IsVisible(p));
                break;
            default: {
                const bool a = stack.back();
                stack.pop_back();
                const bool b = stack.back();
                stack.pop_back();
                bool r = false;
                switch (it->type) {
                    case rf::kNodeAnd:
                        r = a && b;
                        break;
                    case rf::kNodeUnion:
                        r = a || b;
                        break;
                    case rf::kNodeXor:
                        r = a != b;
                        break;
                    case rf::kNodeExclude:
                        r = a && !b;
                        break;
                    case rf::kNodeComplement:
                        // Complement is true where the right operand holds and the left one does
                        // not.
                        r = b && !a;
                        break;
                }
                stack.push_back(r);
            }
        }
    }
    return stack.back();
}

bool operator==(const Region& a, const Region& b)
{
    // The comparison is structural: two trees for the same area, built in different orders,
    // compare unequal.
    if (a.m_nodes.size() != b.m_nodes.size()) return false;
    for (std::size_t i = 0; i < a.m_nodes.size(); ++i) {
        const Region::Node& x = a.m_nodes[i];
        const Region::Node& y = b.m_nodes[i];
        if (x.type != y.type) return false;
        if (x.type == rf::kNodeRect && !std::equal(x.rect.begin(), x.rect.end(), y.rect.begin(), sameBits)) {
            return false;
        }
        // Sharing one leaf means equal leaves. Otherwise the points and type bytes are compared
        // bit for bit, and a length difference makes std::equal fail.
        if (x.type == rf::kNodePath && x.path != y.path) {
            const std::vector<PathPoint>& p = x.path->path.Points();
            const std::vector<PathPoint>& q = y.path->path.Points();
            const bool same =
                std::equal(p.begin(), p.end(), q.begin(), q.end(), [](const PathPoint& u, const PathPoint& v) {
                    return sameBits(u.x, v.x) && sameBits(u.y, v.y) && u.type == v.type;
                });
            if (!same) return false;
        }
    }
    return true;
}

}  // namespace slatix
