/*
 * Encodes local board actions and sends them. Most commands go through `sendBoth`, which sends to
 * the room socket and the file socket and then calls `noteOwn`. While a synchronisation is
 * running, `noteOwn` records board content this board sent, so the gate can account for it.
 * Scroll, presentation, navigation and entities addressed to one board go only to the room socket
 * and are never recorded. A target of 0 addresses the whole room. Payloads are built with the
 * `int32s` helper or a `NetPacket` written field by field, in the order the receiving side reads
 * them.
 */
#include "Slatix/collab/board/board_messages.h"
#include "Slatix/collab/board/board_session.h"
#include "lib/compress/compression.h"
#include "lib/wire/byte_stream.h"
#include "lib/wire/command_body.h"
#include "lib/wire/command_codes.h"
#include "lib/wire/frame.h"
#include "lib/wire/nav_url.h"
#include "platform/core/trace.h"

namespace slatix {

namespace {
// Page names travel as a byte length and UTF-16LE characters, no terminator.
void writeWide(wire::VByteStream& out, const std::u16string& text)
{
    // The length counts bytes, not characters. For example, "Page1" writes 10, then five 16-bit
    // values.
    out.WriteInt32(std::int32_t(text.size() * 2));
    for (char16_t c : text) out.WriteInt16(std::int16_t(c));
}

// Most payloads are a few 32-bit values in order.
template <class... Values>
wire::NetPacket int32s(Values... values)
{
    wire::NetPacket out;
    (out.WriteInt32(std::int32_t(values)), ...);
    return out;
}
}  // namespace

void CBoardSession::sendBoth(std::uint8_t code, std::span<const std::uint8_t> payload)
{
    slatix::SendCommand(*m_pSock, code, payload, 0);
    // The file socket is sent to here without checking its connected flag, unlike `SendTabPage`.
    slatix::SendCommand(*m_pFileSock, code, payload, 0);
    noteOwn(code, payload);
}

void CBoardSession::noteOwn(std::uint8_t code, std::span<const std::uint8_t> payload)
{
    // Drawn while a board is on its way here: that board will not hold it.
    if (!m_room.IsSynchronising() || !ReceiveGate::IsBoardContent(code)) return;
    // The frame is encoded as for sending. `kFrameHeaderSize` bytes are then skipped, and the rest
    // is what the gate records.
    const std::vector<std::uint8_t> frame = wire::EncodeCommandFrame(code, payload);
    m_gate.RecordOwn(std::span(frame).subspan(wire::kFrameHeaderSize));
}

void CBoardSession::SendCommandTo(std::uint8_t code, std::span<const std::uint8_t> payload, std::uint32_t target)
{
    // This goes to the room only and is never recorded by the gate.
    slatix::SendCommand(*m_pSock, code, payload, target);
}

void CBoardSession::SendNewPage(const std::u16string& name, int pageId, int parentId, int mode)
{
    wire::NetPacket out;
    writeWide(out, name);
    out.WriteInt32(pageId);
    out.WriteInt32(parentId);
    out.WriteInt32(mode);
    sendBoth(wire::CC_NEWPAGE, out.Bytes());
}

void CBoardSession::SendRemovePage(int pageId) { sendBoth(wire::CC_RemovePage, int32s(pageId).Bytes()); }

// The page id is dropped from the wire, so receivers clear whichever page is current for them.
void CBoardSession::SendClearPage(int /*pageId*/, std::int16_t code)
{
    wire::NetPacket out;
    out.WriteInt16(code);
    sendBoth(wire::CC_CLEAR, out.Bytes());
}

void CBoardSession::SendPageAvailable(int pageId, int value)
{
    wire::NetPacket out = int32s(pageId);
    out.WriteByte(std::uint8_t(value));
    sendBoth(wire::CC_PAGEAVAILABLY, out.Bytes());
}

void CBoardSession::SendTabPage(int pageId, int subPageId)
{
    // Nothing is sent while the room is not connected. The file socket gets the command only when
    // its own flag is set.
    if (!m_room.IsConnected()) return;
    const wire::NetPacket out = int32s(pageId, subPageId);
    slatix::SendCommand(*m_pSock, wire::CC_TABPAGE, out.Bytes(), 0);
    if (m_pFileSock->m_bConnected) slatix::SendCommand(*m_pFileSock, wire::CC_TABPAGE, out.Bytes(), 0);
    noteOwn(wire::CC_TABPAGE, out.Bytes());
}

void CBoardSession::SendNavUrl(int pageId, const std::u16string& address, const std::u16string& headers,
                               const std::u16string& target, std::span<const std::uint8_t> postData)
{
    // The file server's log does not replay navigations: the room only.
    const wire::NavUrl nav{pageId, address, headers, target, {postData.begin(), postData.end()}};
    slatix::SendCommand(*m_pSock, wire::CC_NAV_URL, wire::EncodeNavUrl(nav), 0);
}

void CBoardSession::SendDrawEntity(std::span<const std::uint8_t> entityBytes, std::uint32_t targetUser)
{
    // The entity is compressed once for both sockets. An empty result stops the send entirely.
    const auto compressed = wire::CompressBuffer(entityBytes);
    if (compressed.empty()) {
        Trace("CC_DRAWENTITY: the entity could not be compressed");
        return;
    }
    slatix::SendCommand(*m_pSock, wire::CC_DRAWENTITY, compressed, targetUser);
    // The file server's log is the room's: an entity meant for one board stays off it.
    if (targetUser == 0) {
        slatix::SendCommand(*m_pFileSock, wire::CC_DRAWENTITY, compressed, 0);
        noteOwn(wire::CC_DRAWENTITY, compressed);
    }
}

void CBoardSession::SendPaint(int pageId, std::uint32_t entityId, COLORREF color)
{
    sendBoth(wire::CC_PAINT, int32s(pageId, entityId, color).Bytes());
}

void CBoardSession::SendBackground(COLORREF color) { sendBoth(wire::CC_BACKCOLOR, int32s(color).Bytes()); }

void CBoardSession::SendPointer(int x100, int y100) { sendBoth(wire::CC_POINT, int32s(x100, y100).Bytes()); }

void CBoardSession::SendHidePointer() { sendBoth(wire::CC_HIDEPOINT, {}); }

void CBoardSession::SendZoom(int pageId, bool zoomIn)
{
    wire::NetPacket out = int32s(pageId);
    out.WriteByte(zoomIn ? 1 : 0);
    sendBoth(wire::CC_ZOOM, out.Bytes());
}

void CBoardSession::SendScroll(int x100, int y100, int pageId)
{
    // A scroll goes to the room only, so neither the file server nor the gate ever sees it.
    slatix::SendCommand(*m_pSock, wire::CC_SCROLL, int32s(x100, y100, pageId).Bytes(), 0);
}

void CBoardSession::SendPresentation(bool fullScreen)
{
    wire::NetPacket out;
    out.WriteByte(fullScreen ? 1 : 0);
    // The full-screen state is one byte, 1 or 0. It goes to the room only and is not recorded.
    slatix::SendCommand(*m_pSock, wire::CC_PRESENTATION, out.Bytes(), 0);
}

void CBoardSession::SendLayerOperation(int operation, int pageId, std::uint32_t entityId)
{
    sendBoth(wire::CC_LAYER, LayerPayload(operation, pageId, entityId));
}

void CBoardSession::SendOperatorDrag(int operation, std::uint32_t entityId, int pageId, POINT start, POINT end,
                                     int handle)
{
    sendBoth(wire::CC_OPERATOR, OperatorDragPayload(operation, entityId, pageId, start, end, handle));
}

void CBoardSession::SendOperatorAngle(std::uint32_t entityId, int pageId, float angle)
{
    sendBoth(wire::CC_OPERATOR, OperatorAnglePayload(entityId, pageId, angle));
}

void CBoardSession::SendErase(int kind, int pageId, POINT start, POINT end, int width, std::span<const POINT> points)
{
    sendBoth(wire::CC_ERASE, ErasePayload(kind, pageId, start, end, width, points));
}

}  // namespace slatix
