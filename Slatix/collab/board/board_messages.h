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
#include "lib/bytes/byte_reader.h"
#include "lib/core/wintypes.h"

namespace slatix {

// Reads a received command's payload field by field, little-endian and
// bounds-checked. A field past the end, and every field after it, reads as 0
// (an empty string or blob): short payloads are applied with what they have.
class PayloadReader
{
public:
    explicit PayloadReader(std::span<const std::uint8_t> payload) : m_in(payload) {}
    std::int32_t i32() { return m_in.i32(); }
    std::int16_t i16() { return m_in.i16(); }
    std::uint8_t u8() { return m_in.u8(); }
    float f32() { return m_in.f32(); }
    // Both coordinates or neither.
    POINT point()
    {
        bytes::ByteReader xy(m_in.bytes(kPointBytes));
        if (!m_in.ok()) return {};
        const std::int32_t x = xy.i32();
        return {x, xy.i32()};
    }
    // A 32-bit byte length, then that many bytes of UTF-16LE; an odd last byte
    // is dropped.
    std::u16string wide()
    {
        const std::span<const std::uint8_t> raw = m_in.blob32(m_in.remaining());
        return bytes::ByteReader(raw).utf16(raw.size() / 2);
    }
    // A 32-bit length, then that many bytes.
    std::vector<std::uint8_t> blob()
    {
        const std::span<const std::uint8_t> raw = m_in.blob32(m_in.remaining());
        return {raw.begin(), raw.end()};
    }
    std::size_t Remaining() const { return m_in.remaining(); }

private:
    static constexpr std::size_t kPointBytes = 8;
    bytes::ByteReader m_in;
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
