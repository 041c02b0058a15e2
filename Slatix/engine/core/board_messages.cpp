/*
 * Builds the byte payloads of layer, operator (move, rotate, angle) and erase commands. Each
 * function writes its fields in a fixed order into a wire::NetPacket and returns the packet's
 * bytes, so the write order is the payload's layout.
 */
#include "Slatix/engine/core/board_messages.h"

#include "lib/wire/byte_stream.h"

namespace slatix {

// Field order is operation, page id, entity id.
std::vector<std::uint8_t> LayerPayload(int operation, int pageId, std::uint32_t entityId)
{
    wire::NetPacket p;
    p.WriteInt32(operation);
    p.WriteInt32(pageId);
    p.WriteUInt32(entityId);
    return p.ToVector();
}

// Here the entity id comes before the page id, the reverse of LayerPayload's order. The drag
// handle comes last, after both points.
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
    // The operation is always kOperatorAngle, and the angle is written as a float.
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
    // Only kind 0 adds the nested record of width, point count and points; with three points that
    // is width, 3, then the three points. Any other kind ends after the end point.
    if (kind == 0) {
        wire::NetPacket record;
        record.WriteInt32(width);
        record.WriteInt32(std::int32_t(points.size()));
        for (const POINT& pt : points) record.WritePoint(pt);
        p.WriteBlob(record.Bytes());
    }
    return p.ToVector();
}

}  // namespace slatix
