/*
 * Applies drawing commands that arrive from the room to the local board. `dispatchDrawing` takes a
 * command code and its payload, reads the fields in wire order through `PayloadReader` and calls
 * the pen core. A field the payload lacks reads as 0, so short payloads still act, with zeros.
 * Eraser strokes carry a nested record that `readEraserPoints` checks against size bounds before
 * it reads any points. The method returns true for every code in the drawing set, including the
 * ones it only swallows, and false for any other code.
 */
#include <QString>

#include "Slatix/collab/board/board_session.h"
#include "Slatix/engine/core/board_messages.h"
#include "Slatix/engine/core/board_view.h"
#include "Slatix/engine/core/electronic_pen_core.h"
#include "Slatix/engine/core/zoom_mgr.h"
#include "Slatix/engine/model/entity_factory.h"
#include "lib/compress/compression.h"
#include "lib/text/utf.h"
#include "lib/wire/byte_stream.h"
#include "lib/wire/command_codes.h"
#include "platform/core/trace.h"

namespace slatix {

namespace {
// What a received entity may inflate to.
constexpr std::size_t kMaxEntityBytes = std::size_t(64) << 20;
// Eraser point records are bounded by what one message can carry.
constexpr std::int32_t kMaxEraserPoints = 1 << 20;

// Fields a payload does not have read as 0 (the stream leaves them untouched).
struct PayloadReader
{
    explicit PayloadReader(std::span<const std::uint8_t> payload) { in.Attach(payload); }
    // Each accessor consumes the next field, so the order of calls must follow the command's wire
    // layout exactly.
    std::int32_t i32()
    {
        std::int32_t v = 0;
        in.ReadInt32(v);
        return v;
    }
    std::uint8_t u8()
    {
        std::uint8_t v = 0;
        in.ReadByte(v);
        return v;
    }
    POINT point()
    {
        POINT p{};
        in.ReadPoint(p);
        return p;
    }
    std::u16string wide()
    {
        std::u16string s;
        // The remaining byte count is the bound for the string, so a wide string read here can
        // take at most the rest of the payload.
        in.ReadWString(s, in.Remaining());
        return s;
    }
    wire::VByteStream in;
};

// The record holds a width, a point count and then the points. Width is set even when the points
// are refused. The result is empty when the count is not positive, is above `kMaxEraserPoints`, or
// needs more than the remaining bytes at 8 bytes per point. For example, a count of 3 needs 24
// bytes after the two leading 32-bit values.
std::vector<POINT> readEraserPoints(std::span<const std::uint8_t> record, int& width)
{
    PayloadReader r(record);
    width = r.i32();
    const std::int32_t count = r.i32();
    std::vector<POINT> points;
    // The cap is tested first, and the product is taken in 64 bits. A count of 2^20 asks for
    // 8,388,608 bytes, which is compared without overflow.
    if (count <= 0 || count > kMaxEraserPoints || std::int64_t(count) * 8 > r.in.Remaining()) return points;
    points.reserve(std::size_t(count));
    for (std::int32_t i = 0; i < count; ++i) points.push_back(r.point());
    return points;
}
}  // namespace

// Unknown codes return false so the caller can tell them apart. A handled command whose page or
// entity is missing still returns true and changes nothing.
bool CBoardSession::dispatchDrawing(std::uint8_t code, std::span<const std::uint8_t> payload)
{
    PayloadReader r(payload);
    CElectronicPenCore& core = m_core;
    switch (code) {
        case wire::CC_CLEAR: {
            std::int16_t flag = 0;
            // The clear command carries only this 16-bit flag and no page id, so it always clears
            // whichever page is current here.
            r.in.ReadInt16(flag);
            core.ClearPage(core.CurrentPageId(), flag, false);
            return true;
        }
        case wire::CC_POINT: {
            const POINT p = r.point();
            core.ShowPointer(100, p.x, p.y, false);
            return true;
        }
        case wire::CC_HIDEPOINT:
            core.HidePointer(false);
            return true;
        case wire::CC_BACKCOLOR:
            // The 32-bit colour value is widened to the 64-bit parameter. A negative value keeps
            // its sign in the widening.
            core.SetBackground(std::int64_t(r.i32()), false);
            return true;
        case wire::CC_SCROLL: {
            // The layout is x, y, page id, as written by `SendScroll`. The offset is applied to
            // the view only when that page is current and a view exists. It is not stored in the
            // page record, so a scroll for another page is lost.
            const POINT p = r.point();
            const int pageId = r.i32();
            PageRecord* page = core.CurrentPage();
            if (page && pageId == core.CurrentPageId() && core.View()) {
                core.View()->ApplyPageView(page->zoom, p.x, p.y, page->mode == kPageWeb);
            }
            return true;
        }
        case wire::CC_ZOOM: {
            const int pageId = r.i32();
            // Any byte other than 1, including a missing byte that reads 0, zooms out.
            const bool zoomIn = r.u8() == 1;
            // The page is found by id, so a page that is not current still gets its new zoom
            // stored. Only the current page is pushed to the view, using the scroll position
            // already in its record.
            PageRecord* page = core.Entities().GetPage(pageId);
            if (!page) return true;
            page->zoom = zoomIn ? CZoomMgr::ZoomIn(page->zoom) : CZoomMgr::ZoomOut(page->zoom);
            if (pageId == core.CurrentPageId() && core.View()) {
                core.View()->ApplyPageView(page->zoom, page->scrollX, page->scrollY, page->mode == kPageWeb);
            }
            return true;
        }
        case wire::CC_ERASE: {
            const int kind = r.i32();
            const int pageId = r.i32();
            const POINT start = r.point();
            const POINT end = r.point();
            int width = 0;
            std::vector<POINT> points;
            // Only kind 0 carries a point record. Other kinds reach `ApplyErase` with no points
            // and a width of 0.
            if (kind == 0) {
                std::vector<std::uint8_t> record;
                r.in.ReadBlob(record);
                points = readEraserPoints(record, width);
            }
            core.ApplyErase(kind, pageId, start, end, points, width, false);
            // A redraw follows every erase, whether or not the erased page is current.
            core.Redraw(true);
            return true;
        }
        case wire::CC_LAYER: {
            const int operation = r.i32();
            const int pageId = r.i32();
            const auto entityId = std::uint32_t(r.i32());
            // A paste reads one more point after the entity id and ignores that id. Every other
            // operation runs only when the entity exists on the named page.
            if (operation == kLayerPaste) {
                core.Paste(r.point(), pageId, false);
            } else if (core.Entities().FindEntity(pageId, entityId)) {
                core.LayerOperation(operation, pageId, entityId, false);
            }
            return true;
        }
        case wire::CC_PAINT: {
            const int pageId = r.i32();
            const auto entityId = std::uint32_t(r.i32());
            const auto color = COLORREF(r.i32());
            if (CEntity* entity = core.Entities().FindEntity(pageId, entityId)) {
                entity->SetFillColor(color);
                core.Redraw(true);
            }
            return true;
        }
        case wire::CC_OPERATOR: {
            const int operation = r.i32();
            const auto entityId = std::uint32_t(r.i32());
            const int pageId = r.i32();
            // The counting happens before the entity lookup, so commands for missing entities and
            // unrecognised operations still show in the statistics.
            m_stats.Count(TrafficStats::kOperatorKeyBase + operation);
            CEntity* entity = core.Entities().FindEntity(pageId, entityId);
            if (!entity) return true;
            // Move and rotate-drag share one layout: start, end, handle. Angle carries a float
            // instead. Any other operation returns without a redraw.
            if (operation == kOperatorMove || operation == kOperatorRotateDrag) {
                const POINT start = r.point();
                const POINT end = r.point();
                const int handle = r.i32();
                if (operation == kOperatorMove) {
                    core.HandleDragStep(*entity, handle, start, end);
                } else {
                    core.RotateDrag(*entity, handle, start, end, false);
                }
            } else if (operation == kOperatorAngle) {
                float angle = 0;
                r.in.ReadFloat(angle);
                core.RotateByAngle(*entity, angle, false);
            } else {
                return true;
            }
            if (pageId == core.CurrentPageId()) core.Redraw(true);
            return true;
        }
        case wire::CC_DRAWENTITY: {
            // The whole payload is the compressed entity, which may inflate to no more than
            // `kMaxEntityBytes`. An empty result and a failed read are both traced and dropped.
            const auto bytes = wire::DecompressBuffer(payload, kMaxEntityBytes);
            const HWND view = core.View() ? core.View()->ViewHandle() : 0;
            auto entity = bytes.empty() ? nullptr : ReadEntityFromBytes(bytes, &core, view);
            if (!entity) {
                Trace("CC_DRAWENTITY: no entity in %d bytes", int(payload.size()));
                return true;
            }
            // Type, page and id are copied out first because the entity pointer is moved into the
            // store just below.
            const int type = entity->m_nType;
            const int pageId = entity->m_nPageId;
            const std::uint32_t entityId = entity->m_dwId;
            // When `AddEntity` refuses the entity, nothing is redrawn and nothing is counted.
            if (!core.Entities().AddEntity(pageId, std::move(entity))) return true;
            if (pageId == core.CurrentPageId()) core.Redraw(true);
            m_stats.Count(TrafficStats::kEntityKeyBase + type);
            if (type == kEntityImage) Trace("CC_DRAWENTITY, AddEntity(Image), EntityId=%u", entityId);
            return true;
        }
        case wire::CC_NEWPAGE: {
            // The name comes first because `SendNewPage` writes it first, as a byte length
            // followed by UTF-16 characters. The three ids follow it.
            const std::u16string name = r.wide();
            const int pageId = r.i32();
            const int parentId = r.i32();
            const int mode = r.i32();
            Trace("Recv CC_NEWPAGE, [%d][%d][%d]", pageId, parentId, mode);
            // Page ids beyond the board's own limit would block every later page.
            if (pageId <= 0 || pageId > kMaxPagesCommand) return true;
            // A parent id of 0 makes a top-level page. Any other value makes a sub-page under that
            // parent.
            if (parentId == 0) {
                core.NewPage(pageId, name, mode, false, false);
            } else {
                core.NewSubPage(pageId, name, parentId, mode, false, false);
            }
            return true;
        }
        case wire::CC_RemovePage: {
            const int pageId = r.i32();
            Trace("Removing Page: PageId=%d", pageId);
            // When a removal callback is installed, it takes over the removal from the core.
            if (m_removePage) {
                m_removePage(pageId);
            } else {
                core.RemovePage(pageId, false);
            }
            return true;
        }
        case wire::CC_TABPAGE: {
            const int pageId = r.i32();
            const int subPageId = r.i32();
            const HWND frame = core.View() ? core.View()->FrameHandle() : 0;
            // A sub-page id of -1 selects the page itself, and any other id selects that sub-page.
            // Both requests are posted to the frame, so they take effect later from its message
            // queue.
            if (subPageId == -1) {
                PostMessage(frame, kMsgSelectPage, WPARAM(pageId), 0);
            } else {
                const bool posted = PostMessage(frame, kMsgSubPage, WPARAM(pageId), LPARAM(subPageId));
                Trace("GotoSubPageById page=%d, subpage=%d,result=%d", pageId, subPageId, int(posted));
            }
            return true;
        }
        case wire::CC_PAGEAVAILABLY: {
            const int pageId = r.i32();
            const int available = r.u8();
            // The availability byte is passed on as an int, from 0 to 255.
            core.SetPageAvailable(false, available, pageId);
            return true;
        }
        case wire::CC_PRESENTATION:
            // The byte is read only when a full-screen callback is installed. Otherwise the
            // command is dropped.
            if (m_fullScreen) m_fullScreen(r.u8() == 1);
            return true;
        case wire::CC_EXTENTSIZE:
        case wire::CC_MOVESCREEN:
        case wire::CC_UNDO:
        case wire::CC_REDO:
            return true;  // read by nobody: no board sends them
        default:
            return false;
    }
}

}  // namespace slatix
