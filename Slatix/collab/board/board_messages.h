#pragma once
// The drawing commands the engine's typed operations become (layer, operator,
// erase): laid out here for the room and read back here on the receiving board,
// so both sides share one layout. Fields a received payload lacks read as 0,
// the way every drawing command is read.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "Slatix/engine/model/board_link.h"
#include "lib/core/wintypes.h"
#include "lib/wire/byte_stream.h"

namespace slatix {

// Reads a drawing command's payload field by field; a field past the end reads
// as 0 (the stream leaves it untouched).
class PayloadReader
{
public:
    explicit PayloadReader(std::span<const std::uint8_t> payload) { m_in.Attach(payload); }
    std::int32_t i32()
    {
        std::int32_t v = 0;
        m_in.ReadInt32(v);
        return v;
    }
    std::int16_t i16()
    {
        std::int16_t v = 0;
        m_in.ReadInt16(v);
        return v;
    }
    std::uint8_t u8()
    {
        std::uint8_t v = 0;
        m_in.ReadByte(v);
        return v;
    }
    float f32()
    {
        float v = 0;
        m_in.ReadFloat(v);
        return v;
    }
    POINT point()
    {
        POINT p{};
        m_in.ReadPoint(p);
        return p;
    }
    // UTF-16LE characters up to the end of the payload.
    std::u16string wide()
    {
        std::u16string s;
        m_in.ReadWString(s, m_in.Remaining());
        return s;
    }
    std::vector<std::uint8_t> blob()
    {
        std::vector<std::uint8_t> b;
        m_in.ReadBlob(b);
        return b;
    }
    std::int64_t Remaining() const { return std::int64_t(m_in.Remaining()); }

private:
    wire::VByteStream m_in;
};

struct LayerMessage
{
    int operation = 0;  // LayerOp
    int pageId = 0;
    std::uint32_t entityId = 0;
    POINT at{};  // where a kLayerPaste puts the clipboard's centre
    friend bool operator==(const LayerMessage&, const LayerMessage&) = default;
};

struct OperatorMessage
{
    int operation = 0;  // OperatorOp
    std::uint32_t entityId = 0;
    int pageId = 0;
    POINT start{};  // kOperatorMove and kOperatorRotateDrag
    POINT end{};
    int handle = 0;
    float angle = 0;  // kOperatorAngle
    friend bool operator==(const OperatorMessage&, const OperatorMessage&) = default;
};

struct EraseMessage
{
    int kind = 0;  // 0 free eraser, 1 area
    int pageId = 0;
    POINT start{};
    POINT end{};
    int width = 0;  // the free eraser's record
    std::vector<POINT> points;
    friend bool operator==(const EraseMessage&, const EraseMessage&) = default;
};

std::vector<std::uint8_t> LayerPayload(int operation, int pageId, std::uint32_t entityId);
std::vector<std::uint8_t> OperatorDragPayload(int operation, std::uint32_t entityId, int pageId, POINT start, POINT end,
                                              int handle);
std::vector<std::uint8_t> OperatorAnglePayload(std::uint32_t entityId, int pageId, float angle);
// Kind 0 carries the eraser point record (width, count, points) as a blob; kind 1 none.
std::vector<std::uint8_t> ErasePayload(int kind, int pageId, POINT start, POINT end, int width,
                                       std::span<const POINT> points);

LayerMessage ReadLayer(std::span<const std::uint8_t> payload);
// Operations other than the three known ones carry only the first three fields.
OperatorMessage ReadOperator(std::span<const std::uint8_t> payload);
// A point record whose count is not positive, is implausibly large or runs past
// its blob reads as no points (width still read).
EraseMessage ReadErase(std::span<const std::uint8_t> payload);

}  // namespace slatix
