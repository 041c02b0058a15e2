#pragma once
// Constants of the region data layout (EMF+ region object behind the size and
// checksum words that GDI+ Region::GetData puts in front). Shared by the reader and
// the writer; the layout itself is described in docs/region-data.md.

#include <cstddef>
#include <cstdint>

namespace slatix::region_format {

// EmfPlusGraphicsVersion: a 20-bit signature over a 12-bit graphics version.
constexpr std::uint32_t kVersion = 0xDBC01002;
constexpr std::uint32_t kSignatureMask = 0xFFFFF000;
constexpr std::uint32_t kSignature = 0xDBC01000;

// RegionNodeDataType. The combine types equal the CombineMode values they record.
constexpr std::uint32_t kNodeAnd = 0x00000001;
constexpr std::uint32_t kNodeUnion = 0x00000002;
constexpr std::uint32_t kNodeXor = 0x00000003;
constexpr std::uint32_t kNodeExclude = 0x00000004;
constexpr std::uint32_t kNodeComplement = 0x00000005;
constexpr std::uint32_t kNodeRect = 0x10000000;
constexpr std::uint32_t kNodePath = 0x10000001;
constexpr std::uint32_t kNodeEmpty = 0x10000002;
constexpr std::uint32_t kNodeInfinite = 0x10000003;

constexpr bool IsCombineNode(std::uint32_t type) { return type >= kNodeAnd && type <= kNodeComplement; }

// PathPointFlags of the EmfPlusPath object. Points are 16-bit integers with C;
// relative points and run-length coded types are not read.
constexpr std::uint32_t kPathFlagCompressed = 0x00004000;

// size word + checksum word, then version + node count.
constexpr std::size_t kPrefixSize = 8;
constexpr std::size_t kHeaderSize = 16;
// version + point count + flags of a path object.
constexpr std::size_t kPathHeaderSize = 12;
constexpr std::size_t kNodeTypeSize = 4;
constexpr std::size_t kRectSize = 16;

// Region data larger than this is refused: an erased region of a board entity is
// a few kilobytes to a few megabytes even after heavy erasing.
constexpr std::size_t kMaxDataSize = 64u << 20;

}  // namespace slatix::region_format
