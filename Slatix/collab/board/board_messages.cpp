/*
 * Lays out the layer, operator and erase command payloads for the room and reads them back with
 * PayloadReader, field by field in the order the writers put them. The writers build a
 * wire::NetPacket and return its bytes. The readers pick the optional fields from the operation or
 * kind read first. A free-eraser payload nests its points in a length-prefixed blob, and the point
 * count is checked against that blob's remaining bytes before any point is read.
 */
#include "Slatix/collab/board/board_messages.h"

#include "lib/wire/byte_stream.h"

namespace slatix {

namespace {
// Eraser point records are bounded by what one message can carry.
constexpr std::int32_t kMaxEraserPoints = 1 << 20;
// Two 32-bit coordinates per point, the size PayloadReader::point reads.
constexpr std::uint64_t kPointBytes = 8;

// Width is read before any check, so the caller's width is set even when the points are rejected.
// Example: a count of 3 needs 24 bytes after the two header fields, so a blob with only 16 left
// yields no points.
std::vector<POINT> readEraserPoints(std::span<const std::uint8_t> record, int& width)
{
    PayloadReader r(record);
    width = r.i32();
    const std::int32_t count = r.i32();
    std::vector<POINT> points;
    // The count is widened to 64 bits before it is multiplied, so the byte total is compared
    // without wrapping.
    if (count <= 0 || count > kMaxEraserPoints || std::uint64_t(count) * kPointBytes > r.Remaining()) return points;
    points.reserve(std::size_t(count));
    for (std::int32_t i = 0; i < count; ++i) points.push_back(r.point());
    return points;
}
}  // namespace

std::vector<std::uint8_t> LayerPayload(int operation, int pageId, std::uint32_t entityId)
{
    wire::NetPacket p;
    // Three 4-byte fields in this order, 12 bytes in all: operation, page, entity.
    p.WriteInt32(operation);
    p.WriteInt32(pageId);
    p.WriteUInt32(entityId);
    return p.ToVector();
}

// The operator message puts the entity before the page, the other way round
// from the layer message.
std::vector<std::uint8_t> OperatorDragPayload(int operation, std::uint32_t entityId, int pageId, POINT start, POINT end,
                                              int handle)
{
    wire::NetPacket p;
    p.WriteInt32(operation);
    p.WriteUInt32(entityId);
    p.WriteInt32(pageId);
    p.WritePoint(start);
    p.WritePoint(end);
    p.WriteInt32(handle);
    return p.ToVector();
}

std::vector<std::uint8_t> OperatorAnglePayload(std::uint32_t entityId, int pageId, float angle)
{
    wire::NetPacket p;
    // The operation is fixed to kOperatorAngle, which sends ReadOperator into the branch that
    // reads the float angle.
    p.WriteInt32(kOperatorAngle);
    p.WriteUInt32(entityId);
    p.WriteInt32(pageId);
    p.WriteFloat(angle);
    return p.ToVector();
}

std::vector<std::uint8_t> ErasePayload(int kind, int pageId, POINT start, POINT end, int width,
                                       std::span<const POINT> points)
{
    wire::NetPacket p;
    p.WriteInt32(kind);
    p.WriteInt32(pageId);
    p.WritePoint(start);
    p.WritePoint(end);
    // Only the free eraser (kind 0) carries a point record. It is built in a packet of its own so
    // ReadErase can take it as one blob and bound its count by that blob alone.
    if (kind == 0) {
        wire::NetPacket record;
        record.WriteInt32(width);
        record.WriteInt32(std::int32_t(points.size()));
        for (const POINT& pt : points) record.WritePoint(pt);
        p.WriteBlob(record.Bytes());
    }
    return p.ToVector();
}

LayerMessage ReadLayer(std::span<const std::uint8_t> payload)
{
    PayloadReader r(payload);
    LayerMessage m;
    m.operation = r.i32();
    m.pageId = r.i32();
    // The entity id is read as a signed 32-bit value and cast back, which gives the same 4 bytes
    // that WriteUInt32 put.
    m.entityId = std::uint32_t(r.i32());
    if (m.operation == kLayerPaste) m.at = r.point();
    return m;
}

OperatorMessage ReadOperator(std::span<const std::uint8_t> payload)
{
    PayloadReader r(payload);
    OperatorMessage m;
    m.operation = r.i32();
    m.entityId = std::uint32_t(r.i32());
    m.pageId = r.i32();
    // Move and rotate-drag read two points and a handle, which is the tail OperatorDragPayload
    // writes.
    if (m.operation == kOperatorMove || m.operation == kOperatorRotateDrag) {
        m.start = r.point();
        m.end = r.point();
        m.handle = r.i32();
    } else if (m.operation == kOperatorAngle) {
        m.angle = r.f32();
    }
    return m;
}

EraseMessage ReadErase(std::span<const std::uint8_t> payload)
{
    PayloadReader r(payload);
    EraseMessage m;
    m.kind = r.i32();
    m.pageId = r.i32();
    m.start = r.point();
    m.end = r.point();
    if (m.kind == 0) m.points = readEraserPoints(r.blob(), m.width);
    return m;
}

}  // namespace slatix
