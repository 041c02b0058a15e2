/*
 * Applies one drawing command received from another board to the local engine, and returns false
 * only for a code it does not handle. Each case either reads fixed fields in order through one
 * PayloadReader or passes the whole payload to a message parser, then calls the engine with its
 * sending flag set to false. Handled codes return true even when their page or entity is missing,
 * so the caller treats them as consumed. Pictures that arrive without their bitmap are queued on
 * the download list by entity id and file name. Page removal and presentation mode go through the
 * frame hooks when those are set.
 */
#include "Slatix/collab/board/drawing_receiver.h"

#include <QString>
#include <algorithm>

#include "Slatix/collab/board/board_messages.h"
#include "Slatix/engine/core/board_view.h"
#include "Slatix/engine/core/electronic_pen_core.h"
#include "Slatix/engine/core/zoom_mgr.h"
#include "Slatix/engine/model/entity_factory.h"
#include "Slatix/engine/model/image_entity.h"
#include "lib/compress/compression.h"
#include "lib/text/utf.h"
#include "lib/wire/command_codes.h"
#include "lib/wire/nav_url.h"
#include "platform/core/trace.h"
#include "platform/win/messages.h"

namespace slatix {

namespace {
// What a received entity may inflate to.
constexpr std::size_t kMaxEntityBytes = std::size_t(64) << 20;

// The sender's path may be written with either separator.
QString fileNamePart(const QString& path)
{
    // lastIndexOf gives -1 when a separator is absent, so the larger of the two marks the last
    // separator of either kind. For example, "C:\\img/a\\b.png" cuts at the backslash before
    // "b.png", and "b.png" alone gives -1, which keeps the whole string.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}
}  // namespace

bool DrawingReceiver::Apply(std::uint8_t code, std::span<const std::uint8_t> payload)
{
    // The reader takes fields in the order each case reads them, so changing the order of the r.*
    // calls inside a case changes which bytes become which value.
    PayloadReader r(payload);
    CElectronicPenCore& core = m_core;
    switch (code) {
        case wire::CC_CLEAR:
            // The cleared page is always the one currently shown here; the payload carries only
            // the 16-bit argument.
            core.ClearPage(core.CurrentPageId(), r.i16(), false);
            return true;
        case wire::CC_POINT: {
            const POINT p = r.point();
            core.ShowPointer(100, p.x, p.y, false);
            return true;
        }
        case wire::CC_HIDEPOINT:
            core.HidePointer(false);
            return true;
        case wire::CC_BACKCOLOR:
            core.SetBackground(std::int64_t(r.i32()), false);
            return true;
        case wire::CC_SCROLL: {
            const POINT p = r.point();
            const int pageId = r.i32();
            PageRecord* page = core.CurrentPage();
            // The scroll is applied only when the message names the shown page and a view exists;
            // otherwise it is dropped.
            if (page && pageId == core.CurrentPageId() && core.View()) {
                core.View()->ApplyPageView(page->zoom, p.x, p.y, page->mode == kPageWeb);
            }
            return true;
        }
        case wire::CC_ZOOM: {
            const int pageId = r.i32();
            const bool zoomIn = r.u8() == 1;
            // The zoom step is applied to the named page even when another page is shown, so that
            // page opens at the new zoom later. Only the shown page's view is refreshed at once.
            PageRecord* page = core.Entities().GetPage(pageId);
            if (!page) return true;
            page->zoom = zoomIn ? CZoomMgr::ZoomIn(page->zoom) : CZoomMgr::ZoomOut(page->zoom);
            if (pageId == core.CurrentPageId() && core.View()) {
                core.View()->ApplyPageView(page->zoom, page->scrollX, page->scrollY, page->mode == kPageWeb);
            }
            return true;
        }
        case wire::CC_ERASE: {
            // Erase, layer and operator messages are parsed from the whole payload by their own
            // readers, not through r.
            const EraseMessage m = ReadErase(payload);
            core.ApplyErase(m.kind, m.pageId, m.start, m.end, m.points, m.width, false);
            core.Redraw(true);
            return true;
        }
        case wire::CC_LAYER: {
            const LayerMessage m = ReadLayer(payload);
            // A paste does not need an existing entity. Other layer operations run only if the
            // entity is still on the page, so a message about an entity already removed does
            // nothing.
            if (m.operation == kLayerPaste) {
                core.Paste(m.at, m.pageId, false);
            } else if (core.Entities().FindEntity(m.pageId, m.entityId)) {
                core.LayerOperation(m.operation, m.pageId, m.entityId, false);
            }
            return true;
        }
        case wire::CC_PAINT: {
            const int pageId = r.i32();
            const auto entityId = std::uint32_t(r.i32());
            const auto color = COLORREF(r.i32());
            // An unknown page or entity id is skipped silently, and nothing is touched or redrawn.
            if (CEntity* entity = core.Entities().FindEntity(pageId, entityId)) {
                entity->SetFillColor(color);
                core.Entities().Touch(pageId);
                core.Redraw(true);
            }
            return true;
        }
        case wire::CC_OPERATOR: {
            const OperatorMessage m = ReadOperator(payload);
            // The operation is counted before the entity lookup, so operations on missing entities
            // and unknown operations are counted too.
            m_stats.Count(TrafficStats::kOperatorKeyBase + m.operation);
            CEntity* entity = core.Entities().FindEntity(m.pageId, m.entityId);
            if (!entity) return true;
            if (m.operation == kOperatorMove) {
                core.HandleDragStep(*entity, m.handle, m.start, m.end);
            } else if (m.operation == kOperatorRotateDrag) {
                core.RotateDrag(*entity, m.handle, m.start, m.end, false);
            } else if (m.operation == kOperatorAngle) {
                core.RotateByAngle(*entity, m.angle, false);
            } else {
                return true;
            }
            core.Entities().Touch(m.pageId);
            if (m.pageId == core.CurrentPageId()) core.Redraw(true);
            return true;
        }
        case wire::CC_DRAWENTITY: {
            // An inflated size above kMaxEntityBytes, or a payload that does not inflate, gives an
            // empty buffer, and no entity is read from it.
            const auto bytes = wire::DecompressBuffer(payload, kMaxEntityBytes);
            const HWND view = core.View() ? core.View()->ViewHandle() : 0;
            auto entity = bytes.empty() ? nullptr : ReadEntityFromBytes(bytes, &core, view);
            if (!entity) {
                Trace("CC_DRAWENTITY: no entity in %d bytes", int(payload.size()));
                return true;
            }
            // Type, page and id are copied here because AddEntity takes ownership of the entity
            // and it must not be read after the move.
            const int type = entity->m_nType;
            const int pageId = entity->m_nPageId;
            const std::uint32_t entityId = entity->m_dwId;
            QString file;
            if (type == kEntityImage) file = static_cast<const CEntityImage&>(*entity).m_strPath;
            const bool added = core.Entities().AddEntity(pageId, std::move(entity));
            // A picture sent again (its sender retried) is asked for again, as
            // long as its entity is on the board.
            if (type == kEntityImage && (added || core.Entities().FindEntity(pageId, entityId))) {
                Trace("CC_DRAWENTITY, AddEntity(Image), EntityId=%u, file=%s", entityId, qPrintable(file));
                // A picture sent without its bytes carries no name: its id names it.
                const QString name = file.isEmpty() ? QString::number(entityId) : fileNamePart(file);
                // Each download request is keyed by the entity id, and its name is the bare file
                // name without the sender's directories.
                m_downloads.AddPicture({entityId, 1, name.toStdU16String()});
            }
            // A refused add gets no redraw and no statistics count, although a picture already on
            // the board was queued above.
            if (!added) return true;
            if (pageId == core.CurrentPageId()) core.Redraw(true);
            m_stats.Count(TrafficStats::kEntityKeyBase + type);
            return true;
        }
        case wire::CC_NEWPAGE: {
            const std::u16string name = r.wide();
            const int pageId = r.i32();
            const int parentId = r.i32();
            const int mode = r.i32();
            Trace("Recv CC_NEWPAGE, [%d][%d][%d]", pageId, parentId, mode);
            // Page ids beyond the board's own limit would block every later page.
            if (pageId <= 0 || pageId > kMaxPagesCommand) return true;
            // Parent id 0 makes a top-level page; any other parent makes a sub-page under it.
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
            // The frame's hook is preferred when set; otherwise the engine removes the page
            // directly.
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
            // A sub-page id of -1 selects the page itself; any other value selects that sub-page.
            // Both requests are posted to the frame rather than applied here.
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
            core.SetPageAvailable(false, available, pageId);
            // The sender says so once a picture of the page is stored on the
            // file server. A picture asked for too early (its nine tries used up
            // while the upload was still on its way) is asked for again now.
            if (available == 1) {
                const PageRecord* page = core.Entities().GetPage(pageId);
                static const std::vector<std::unique_ptr<CEntity>> kNone;
                // A missing page iterates the static empty list, so the loop runs zero times.
                for (const auto& entity : page ? page->entities : kNone) {
                    const auto* picture = dynamic_cast<const CEntityImage*>(entity.get());
                    // A picture is skipped when its bitmap is already loaded or a download for its
                    // id is still waiting, so only unloaded pictures with no pending request are
                    // queued again.
                    if (!picture || !picture->Bitmap().isNull() || m_downloads.IsWaiting(picture->m_dwId)) continue;
                    const QString name = picture->m_strPath.isEmpty() ? QString::number(picture->m_dwId)
                                                                      : fileNamePart(picture->m_strPath);
                    m_downloads.AddPicture({picture->m_dwId, 1, name.toStdU16String()});
                }
            }
            return true;
        }
        case wire::CC_NAV_URL: {
            const std::optional<wire::NavUrl> nav = wire::ParseNavUrl(payload);
            if (!nav) {
                Trace("CC_NAV_URL: malformed, %d bytes", int(payload.size()));
                return true;
            }
            const PageRecord* page = core.Entities().GetPage(nav->pageId);
            // Navigation applies only to an existing page in web mode; other pages ignore the
            // address.
            if (!page || page->mode != kPageWeb) return true;
            // With sending off, so that this board does not tell the room back.
            if (IWebPages* web = core.WebPages()) {
                web->NavigatePage(nav->pageId, nav->address, false, nav->target, nav->headers, nav->postData);
            }
            return true;
        }
        case wire::CC_PRESENTATION:
            // The flag is read only when the hook is set; byte 1 means on and any other value
            // means off.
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
