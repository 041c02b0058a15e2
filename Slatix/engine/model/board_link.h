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

// What a layer operation does to an entity's place in its page; the numbers are
// the ones the room carries.
enum LayerOp : int { kLayerTop = 0, kLayerBottom = 1, kLayerUp = 2, kLayerDown = 3, kLayerPaste = 6, kLayerDelete = 7 };
// Operator operations: a drag by a tracker handle in pick mode, the same in
// rotate mode, and a rotation by an angle.
enum OperatorOp : int { kOperatorMove = 1, kOperatorRotateDrag = 2, kOperatorAngle = 9 };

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
    // A web page of this board completed a navigation (the room connection only).
    virtual void SendNavUrl(int /*pageId*/, const std::u16string& /*address*/, const std::u16string& /*headers*/,
                            const std::u16string& /*target*/, std::span<const std::uint8_t> /*postData*/)
    {
    }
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
    // An entity's layer changed (LayerOp).
    virtual void SendLayerOperation(int /*operation*/, int /*pageId*/, std::uint32_t /*entityId*/) {}
    // An entity was dragged by tracker handle `handle` from `start` to `end`
    // (kOperatorMove or kOperatorRotateDrag).
    virtual void SendOperatorDrag(int /*operation*/, std::uint32_t /*entityId*/, int /*pageId*/, POINT /*start*/,
                                  POINT /*end*/, int /*handle*/)
    {
    }
    // An entity was rotated by `angle` degrees (kOperatorAngle).
    virtual void SendOperatorAngle(std::uint32_t /*entityId*/, int /*pageId*/, float /*angle*/) {}
    // An erase changed the page: kind 0 is the free eraser, whose record is its
    // width and the points it passed; kind 1 clears the area between `start` and
    // `end` and has no record.
    virtual void SendErase(int /*kind*/, int /*pageId*/, POINT /*start*/, POINT /*end*/, int /*width*/,
                           std::span<const POINT> /*points*/)
    {
    }
};

}  // namespace slatix
