// Region ⇄ the bytes GDI+ Region::GetData produces. Layout in docs/region-data.md.

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "lib/bytes/byte_reader.h"
#include "lib/bytes/byte_writer.h"
#include "platform/gdi/region.h"
#include "platform/gdi/region_format.h"

namespace slatix {

namespace rf = region_format;

namespace {

using bytes::ByteReader;
using bytes::ByteWriter;

bool hasSignature(std::uint32_t version) { return (version & rf::kSignatureMask) == rf::kSignature; }

bool fitsInt16(float v) { return v == std::trunc(v) && v >= -32768.0f && v <= 32767.0f; }

std::size_t typesPadding(std::size_t count) { return (4 - count % 4) % 4; }

}  // namespace

std::vector<std::uint8_t> Region::GetData() const
{
    std::vector<std::uint8_t> out;
    auto w = ByteWriter::AppendingTo(out);
    w.u32(0);  // size, patched below
    w.u32(0);  // checksum, patched below
    w.u32(m_version);
    w.u32(static_cast<std::uint32_t>(m_nodes.size() - 1));
    for (const Node& n : m_nodes) {
        w.u32(n.type);
        if (n.type == rf::kNodeRect) {
            for (float v : n.rect) w.f32(v);
        } else if (n.type == rf::kNodePath) {
            const std::vector<PathPoint>& pts = n.path->path.Points();
            const bool compressed = n.path->compressed && std::all_of(pts.begin(), pts.end(), [](const PathPoint& p) {
                                        return fitsInt16(p.x) && fitsInt16(p.y);
                                    });
            const std::size_t pointBytes = pts.size() * (compressed ? 4 : 8);
            const std::size_t length = rf::kPathHeaderSize + pointBytes + pts.size() + typesPadding(pts.size());
            w.u32(static_cast<std::uint32_t>(length));
            w.u32(n.path->version);
            w.u32(static_cast<std::uint32_t>(pts.size()));
            w.u32(compressed ? rf::kPathFlagCompressed : 0);
            for (const PathPoint& p : pts) {
                if (compressed) {
                    w.i16(static_cast<std::int16_t>(p.x));
                    w.i16(static_cast<std::int16_t>(p.y));
                } else {
                    w.f32(p.x);
                    w.f32(p.y);
                }
            }
            for (const PathPoint& p : pts) w.u8(p.type);
            w.zeros(typesPadding(pts.size()));
        }
    }
    const std::size_t body = out.size() - rf::kPrefixSize;
    // GDI+ checks nothing on read that we know of, and its checksum algorithm is
    // not published; CRC-32 over everything after the checksum word is our choice.
    const auto crc =
        static_cast<std::uint32_t>(crc32(crc32(0L, Z_NULL, 0), out.data() + rf::kPrefixSize, static_cast<uInt>(body)));
    w.patchU32(0, static_cast<std::uint32_t>(body));
    w.patchU32(4, crc);
    return out;
}

std::optional<Region> Region::FromData(std::span<const std::uint8_t> bytes)
{
    ByteReader prefix(bytes);
    const std::uint64_t size = prefix.u32();
    prefix.u32();  // checksum: not verified
    if (!prefix.ok() || size > rf::kMaxDataSize || size > prefix.remaining()) return std::nullopt;

    ByteReader r(bytes.subspan(rf::kPrefixSize, size));
    const std::uint32_t version = r.u32();
    const std::uint64_t childCount = r.u32();
    if (!r.ok() || !hasSignature(version)) return std::nullopt;
    // Every node takes at least its 4-byte type: a count the bytes cannot back is
    // refused before any node is read.
    const std::uint64_t nodeCount = childCount + 1;
    if (nodeCount > r.remaining() / rf::kNodeTypeSize) return std::nullopt;

    Region region;
    region.m_version = version;
    std::deque<Node>& nodes = region.m_nodes;
    nodes.clear();
    // Subtrees still to read: a combine node opens two, a leaf closes one. The tree
    // ends when none is open; reading it this way needs no recursion.
    std::uint64_t open = 1;
    while (open > 0) {
        if (nodes.size() == nodeCount) return std::nullopt;
        Node n{r.u32(), {}, nullptr};
        if (!r.ok()) return std::nullopt;
        --open;
        if (rf::IsCombineNode(n.type)) {
            open += 2;
        } else if (n.type == rf::kNodeRect) {
            // Non-finite values are carried as they are: geometry that went wrong on
            // the writing side must not make the rest of a board unreadable, and the
            // path code ignores such points.
            for (float& v : n.rect) v = r.f32();
        } else if (n.type == rf::kNodePath) {
            const std::uint32_t length = r.u32();
            ByteReader p(r.bytes(length));
            if (!r.ok() || length < rf::kPathHeaderSize) return std::nullopt;
            const std::uint32_t pathVersion = p.u32();
            const std::uint64_t count = p.u32();
            const std::uint32_t flags = p.u32();
            if (!hasSignature(pathVersion) || (flags & ~rf::kPathFlagCompressed) != 0) return std::nullopt;
            const bool compressed = (flags & rf::kPathFlagCompressed) != 0;
            const std::uint64_t needed = count * (compressed ? 5 : 9);
            if (needed > p.remaining() || p.remaining() - needed > 3) return std::nullopt;
            std::vector<PathPoint> pts(count);
            for (PathPoint& pt : pts) {
                if (compressed) {
                    pt.x = p.i16();
                    pt.y = p.i16();
                } else {
                    pt.x = p.f32();
                    pt.y = p.f32();
                }
            }
            for (PathPoint& pt : pts) pt.type = p.u8();
            if (!p.ok()) return std::nullopt;
            n.path = std::make_shared<const PathLeaf>(
                PathLeaf{GdiPath::FromPoints(std::move(pts)), pathVersion, compressed});
        } else if (n.type != rf::kNodeEmpty && n.type != rf::kNodeInfinite) {
            return std::nullopt;
        }
        if (!r.ok()) return std::nullopt;
        nodes.push_back(std::move(n));
    }
    if (nodes.size() != nodeCount || r.remaining() != 0) return std::nullopt;
    return region;
}

}  // namespace slatix
