#pragma once
// The engine's notifications to the room: what changed on this board that the
// other boards must repeat. The engine calls these only for changes made with its
// send flag on and only when HasRoomConnection() says a room connection exists; the
// collaboration layer lays out and sends the messages. The base class sends nothing.

#include <cstdint>
#include <span>
#include <string>

#include "lib/core/wintypes.h"

namespace slatix {

class CBoardLink
{
public:
    virtual ~CBoardLink() = default;

    // A room connection object exists (it may still be connecting).
    virtual bool HasRoomConnection() const { return false; }
    // The room connection is connected.
    virtual bool IsRoomConnected() const { return false; }

    virtual void SendNewPage(const std::u16string& /*name*/, int /*pageId*/, int /*parentId*/, int /*mode*/) {}
    virtual void SendRemovePage(int /*pageId*/) {}
    virtual void SendClearPage(int /*pageId*/, std::int16_t /*code*/) {}
    virtual void SendPageAvailable(int /*pageId*/, int /*value*/) {}
    virtual void SendTabPage(int /*pageId*/, int /*subPageId*/) {}
    // Type code followed by the entity's serialised body, not yet compressed.
    virtual void SendDrawEntity(std::span<const std::uint8_t> /*entityBytes*/, std::uint32_t /*targetUser*/) {}
    virtual void SendPaint(int /*pageId*/, std::uint32_t /*entityId*/, COLORREF /*color*/) {}
    virtual void SendBackground(COLORREF /*color*/) {}
    virtual void SendPointer(int /*x100*/, int /*y100*/) {}
    virtual void SendHidePointer() {}
    virtual void SendZoom(int /*pageId*/, bool /*zoomIn*/) {}
    virtual void SendScroll(int /*x100*/, int /*y100*/, int /*pageId*/) {}
    // The board changed in a way the file server's snapshot should catch up with.
    virtual void RestartSnapshotTimer() {}
    // A picture file for the file transfer to upload; its entity went out just
    // before without the file bytes. `rect` is where the picture was placed.
    virtual void SendImage(std::uint32_t /*entityId*/, int /*pageId*/, const std::u16string& /*path*/, bool /*showTip*/,
                           const RECT& /*rect*/)
    {
    }
    // The same for a background picture of a document's further page: queued even
    // when its entity was not sent.
    virtual void SendImageBK(std::uint32_t /*entityId*/, int /*pageId*/, const std::u16string& /*path*/,
                             const RECT& /*rect*/)
    {
    }
    // Send the whole board to the file server (after a board file was opened).
    virtual void PutSync() {}
    // A drawing command whose payload the engine lays out itself (layer, operator,
    // erase): sent on the room connection and, when it exists, the file connection.
    virtual void SendCommand(std::uint8_t /*code*/, std::span<const std::uint8_t> /*payload*/) {}
};

}  // namespace slatix
