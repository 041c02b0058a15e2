/*
 * Reads and writes a whole board as one archive stream: a header, one record per page, then each
 * finished entity prefixed by its type code, closed by kEntityEnd. BoardSerialize picks writeBoard
 * or readBoard from the archive's direction, and SaveBoardToBytes runs it into a storing archive.
 * Reading rebuilds pages through the core's NewPage and NewSubPage with sending off, then adds
 * each entity to the page its own m_nPageId names. It finally applies the header's highest page
 * id, current page and background. IsBoardData and IsBoardFile only compare the two leading
 * strings.
 */
#include "Slatix/engine/file/board_file.h"

#include <QFile>
#include <new>

#include "Slatix/engine/core/electronic_pen_core.h"
#include "Slatix/engine/core/zoom_mgr.h"
#include "Slatix/engine/model/board_format.h"
#include "Slatix/engine/model/entity_factory.h"
#include "platform/core/trace.h"

namespace slatix {

namespace bf = board_format;

namespace {

// The two leading strings take at most this many bytes in a genuine file.
constexpr qint64 kLeadingBytes = 256;

// The field order must match readPageRecord exactly. With skip set, the flag byte is written as 0.
void writePageRecord(Archive& ar, const PageRecord& page, bool skip)
{
    ar.WriteI32(page.pageId);
    ar.WriteI32(page.nextPageId);
    ar.WriteI32(page.prevPageId);
    ar.WriteU8(page.available ? 1 : 0);
    ar.WriteI32(page.mode);
    ar.WriteI32(page.reserved);
    ar.WriteString(page.name);
    ar.WriteString(page.address);
    ar.WriteString(page.second);
    ar.WriteI32(page.zoom);
    ar.WriteI32(page.scrollX);
    ar.WriteI32(page.scrollY);
    ar.WriteU8(!skip && page.flag ? 1 : 0);
}

void writeBoard(CElectronicPenCore& core, Archive& ar, bool noData, bool skip)
{
    const CEntityList& list = core.Entities();
    ar.WriteString(bf::kFormatName);
    ar.WriteString(bf::kFormatId);
    ar.WriteI32(bf::kVersion);
    // The entity count written includes entities later left out, but the reader ignores it and
    // reads until kEntityEnd.
    ar.WriteI32(list.EntityCount());
    ar.WriteI32(list.PageCount());
    const int current = core.CurrentPageId();
    const int root = list.ChainRoot(current);
    // A current page inside a chain is stored as its chain root, with the current page as sub
    // page; otherwise it is stored as the current page and -1. Current 7 in a chain rooted at 3
    // writes 3 then 7, and current 3 as its own root writes 3 then -1.
    ar.WriteI32(root > 0 ? root : current);
    ar.WriteI32(root > 0 && root != current ? current : -1);
    for (int i = 0; i < bf::kReservedHeaderInts; ++i) ar.WriteI32(0);
    ar.WriteI32(core.MaxPageId());
    ar.WriteU32(core.BackgroundColor());

    // Every page gets a record even with skip; skip only drops the entities of unavailable
    // document pages.
    for (const auto& [id, page] : list.Pages()) writePageRecord(ar, page, skip);
    for (const auto& [id, page] : core.Entities().Pages()) {
        if (skip && page.mode == kPageDocument && !page.available) continue;
        for (const auto& entity : page.entities) {
            // An unfinished entity has no body; its type code alone would break the file.
            if (!entity->m_bCreated) continue;
            ar.WriteI32(entity->m_nType);
            entity->Serialize(ar, noData);
        }
    }
    // The terminator is what readBoard treats as a complete document.
    ar.WriteI32(kEntityEnd);
}

struct Header
{
    int entityCount = 0;
    int pageCount = 0;
    int currentPage = 0;
    int currentSubPage = -1;
    int highestPageId = 0;
    COLORREF background = 0xFFFFFF;
};

Header readHeader(Archive& ar)
{
    // The two strings were checked by IsBoardFile; here they are only passed over.
    ar.ReadString();
    ar.ReadString();
    Header h;
    ar.ReadI32();  // version: every version so far has this layout
    h.entityCount = ar.ReadI32();
    h.pageCount = ar.ReadI32();
    h.currentPage = ar.ReadI32();
    h.currentSubPage = ar.ReadI32();
    for (int i = 0; i < bf::kReservedHeaderInts; ++i) ar.ReadI32();
    h.highestPageId = ar.ReadI32();
    h.background = ar.ReadU32();
    return h;
}

// Makes the page a record describes, as a received new-page command would.
void readPageRecord(CElectronicPenCore& core, Archive& ar)
{
    PageRecord rec;
    rec.pageId = ar.ReadI32();
    rec.nextPageId = ar.ReadI32();
    rec.prevPageId = ar.ReadI32();
    rec.available = ar.ReadU8() != 0;
    rec.mode = ar.ReadI32();
    rec.reserved = ar.ReadI32();
    rec.name = ar.ReadString();
    rec.address = ar.ReadString();
    rec.second = ar.ReadString();
    rec.zoom = ar.ReadI32();
    rec.scrollX = ar.ReadI32();
    rec.scrollY = ar.ReadI32();
    rec.flag = ar.ReadU8() != 0;
    // The writer never makes a page id below 1, and the engine would take 0 or a
    // negative id as "the next free id": a page that could not be saved as read.
    if (rec.pageId < 1) throw ArchiveError("board: page id below 1");

    // Only whiteboard, document and web modes make a page; any other mode consumes the record and
    // leaves no page.
    switch (rec.mode) {
        case kPageWhiteboard:
            core.NewPage(rec.pageId, rec.name, kPageWhiteboard, rec.flag, false);
            break;
        case kPageDocument:
            // A document page with a nonzero prevPageId is made as a sub page after that page.
            if (rec.prevPageId != 0) {
                core.NewSubPage(rec.pageId, rec.name, rec.prevPageId, kPageDocument, rec.flag, false);
            } else {
                core.NewPage(rec.pageId, rec.name, kPageDocument, rec.flag, false);
            }
            break;
        case kPageWeb:
            // The address is only opened when NewPage reports that it made the page.
            if (core.NewPage(rec.pageId, rec.name, kPageWeb, rec.flag, false)) core.OpenWebPage(rec.address);
            break;
        default:
            return;  // Sketchpad and camera pages are not restored
    }
    PageRecord* page = core.Entities().GetPage(rec.pageId);
    // NewPage may have refused the id, in which case the rest of the record is dropped.
    if (!page) return;
    core.SetPageAvailable(false, rec.available ? 1 : 0, rec.pageId);
    // A zoom outside the levels' range would make an absurd canvas; such a page opens at 100 %.
    const bool zoomInRange = rec.zoom >= CZoomMgr::kLevels.front() && rec.zoom <= CZoomMgr::kLevels.back();
    // Example: a stored zoom of 75 is kept, while 300 or 0 becomes 100.
    page->zoom = zoomInRange ? rec.zoom : 100;
    page->scrollX = rec.scrollX;
    page->scrollY = rec.scrollY;
    page->reserved = rec.reserved;
    page->second = rec.second;
}

BoardReadResult readBoard(CElectronicPenCore& core, Archive& ar)
{
    BoardReadResult result;
    Header header;
    bool headerRead = false;
    try {
        header = readHeader(ar);
        headerRead = true;
        // With kMinPageRecordBytes at 46, a count of 1,000,000 needs 46,000,000 unread bytes
        // before any record is read.
        if (header.pageCount < 0) throw ArchiveError("board: negative page count");
        ar.RequireAvailable(std::uint64_t(header.pageCount), bf::kMinPageRecordBytes);
        for (int i = 0; i < header.pageCount; ++i) {
            readPageRecord(core, ar);
            ++result.pages;
        }
        const HWND view = core.View() ? core.View()->ViewHandle() : 0;
        // The loop ends at the terminator, marking the document complete, or at any status other
        // than an entity, which leaves complete false.
        for (;;) {
            ReadStatus status = ReadStatus::Bad;
            std::unique_ptr<CEntity> entity = ReadEntity(ar, &core, view, &status);
            if (status == ReadStatus::End) {
                result.complete = true;
                break;
            }
            if (status != ReadStatus::Entity) break;
            const int pageId = entity->m_nPageId;
            // The entity is handed to AddEntity either way; one that no page takes is only counted
            // as an error.
            if (core.Entities().AddEntity(pageId, std::move(entity))) {
                ++result.entities;
            } else {
                ++result.errors;
            }
        }
    } catch (const ArchiveError&) {
    } catch (const std::bad_alloc&) {
    }
    Trace("Ar2Entity count=%d, errors=%d", result.entities + result.errors + 1, result.errors);

    const CEntityList& list = core.Entities();
    int highest = 0;
    for (const auto& [id, page] : list.Pages()) highest = std::max(highest, id);
    if (headerRead) {
        // The highest id actually present wins if larger, and a header value below 0 counts as 0.
        const int maxPageId = std::max(highest, std::clamp(header.highestPageId, 0, kMaxPagesCommand));
        // The sub page is preferred only when it is at least 1 and exists; a current page that
        // does not exist keeps the core's current page.
        const int current = header.currentSubPage >= 1 && list.GetPage(header.currentSubPage) ? header.currentSubPage
                                                                                              : header.currentPage;
        core.AdoptLoadedPages(maxPageId, list.GetPage(current) ? current : core.CurrentPageId());
        // The mask keeps the low 24 bits of the colour.
        core.SetBackground(std::int64_t(header.background & 0x00FFFFFF), false);
    } else {
        // Without a readable header, only the ids actually present set the limit.
        core.AdoptLoadedPages(highest, core.CurrentPageId());
    }
    // As a last resort, the first page in Pages() order becomes current.
    if (!list.GetPage(core.CurrentPageId()) && !list.Pages().empty()) {
        core.AdoptLoadedPages(core.MaxPageId(), list.Pages().begin()->first);
    }
    return result;
}

}  // namespace

BoardReadResult BoardSerialize(CElectronicPenCore& core, Archive& ar, bool noData, bool skip)
{
    if (ar.IsLoading()) return readBoard(core, ar);
    writeBoard(core, ar, noData, skip);
    // The counts are the list's totals, including entities that skip or the unfinished check left
    // out of the file.
    BoardReadResult written;
    written.complete = true;
    written.pages = core.Entities().PageCount();
    written.entities = core.Entities().EntityCount();
    return written;
}

std::vector<std::uint8_t> SaveBoardToBytes(CElectronicPenCore& core, bool noData, bool skip)
{
    Archive ar = Archive::ForStoring();
    BoardSerialize(core, ar, noData, skip);
    return ar.TakeBuffer();
}

bool IsBoardData(std::span<const std::uint8_t> leadingBytes)
{
    Archive ar = Archive::ForLoading(leadingBytes);
    try {
        // The id is only read when the name matches; a read that runs past the bytes gives false.
        return ar.ReadString() == bf::kFormatName && ar.ReadString() == bf::kFormatId;
    } catch (const ArchiveError&) {
        return false;
    }
}

bool IsBoardFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    // At most 256 bytes are read; a shorter file is checked from whatever it holds.
    const QByteArray head = file.read(kLeadingBytes);
    return IsBoardData(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(head.constData()),
                                                     std::size_t(head.size())));
}

}  // namespace slatix
