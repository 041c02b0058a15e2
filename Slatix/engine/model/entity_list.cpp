/*
 * Holds the board's pages by id, each with its entities in drawing order (first drawn at the
 * back), a revision count raised on every change to that list, the highest id ever added, and a
 * journal told before each entity leaves or moves and after each one arrives. Pages link into
 * chains through prev and next ids; walks over those links stop at the first repeated id so a
 * damaged loop cannot hang them. Three draw paths share the list: DrawPage for the live view with
 * a coverage batch, DrawPageOnce which frees caches as it goes, and DrawPageOnceInBands which
 * splits an image into row bands painted on pool threads.
 */
#include "Slatix/engine/model/entity_list.h"

#include <QThreadPool>
#include <algorithm>
#include <latch>
#include <set>

#include "Slatix/engine/model/page_occlusion.h"
#include "platform/core/trace.h"

namespace slatix {

PageRecord* CEntityList::GetPage(int pageId)
{
    auto it = m_pages.find(pageId);
    return it == m_pages.end() ? nullptr : &it->second;
}

const PageRecord* CEntityList::GetPage(int pageId) const
{
    auto it = m_pages.find(pageId);
    return it == m_pages.end() ? nullptr : &it->second;
}

// An existing record of this id is reset whole, entities and links included; the page joins the
// end of the parent's chain unless parentId is not positive or names the page itself.
PageRecord& CEntityList::NewPageRecord(int pageId, int parentId, int mode, bool flag)
{
    PageRecord& page = m_pages[pageId];
    page = PageRecord{};
    page.pageId = pageId;
    page.mode = mode;
    page.flag = flag;
    if (parentId > 0 && parentId != pageId) {
        const int last = LastInChain(parentId);
        // The reset page has no next link, so if it was already in the parent's chain it is the
        // tail; last != pageId keeps it from linking to itself. An unknown parent gives no tail.
        if (PageRecord* tail = GetPage(last); tail && last != pageId) {
            tail->nextPageId = pageId;
            page.prevPageId = last;
        }
    }
    return page;
}

int CEntityList::LastInChain(int pageId) const
{
    // Example: 1 → 2 → 3 gives 3; 1 → 2 with page 2 missing gives 1; an unknown start gives -1.
    std::set<int> seen;
    int id = pageId;
    const PageRecord* page = GetPage(id);
    while (page && page->nextPageId != 0 && seen.insert(id).second) {
        const PageRecord* next = GetPage(page->nextPageId);
        if (!next) break;
        id = page->nextPageId;
        page = next;
    }
    return page ? id : -1;
}

int CEntityList::ChainRoot(int pageId) const
{
    std::set<int> seen;
    int id = pageId;
    const PageRecord* page = GetPage(id);
    if (!page) return -1;
    // A damaged file may link pages in a loop; stop at the first repeat.
    while (page->prevPageId != 0 && seen.insert(id).second) {
        const PageRecord* prev = GetPage(page->prevPageId);
        if (!prev) break;
        id = page->prevPageId;
        page = prev;
    }
    return id;
}

// Removes the page and every page after it in the chain, with their baselines and redo entries,
// and returns how many went.
int CEntityList::RemovePageChain(int pageId)
{
    PageRecord* page = GetPage(pageId);
    if (!page) return 0;
    // Unlink from the page before it so the chain stays consistent.
    if (PageRecord* prev = GetPage(page->prevPageId)) prev->nextPageId = 0;
    int removed = 0;
    std::set<int> seen;
    int id = pageId;
    while (id != 0 && seen.insert(id).second) {
        auto it = m_pages.find(id);
        if (it == m_pages.end()) break;
        const int next = it->second.nextPageId;
        m_pages.erase(it);
        m_baselines.erase(id);
        m_redo.erase(id);
        ++removed;
        id = next;
    }
    return removed;
}

void CEntityList::RemoveAllPages()
{
    m_pages.clear();
    m_baselines.clear();
    m_redo.clear();
}

bool CEntityList::AddEntity(int pageId, EntityPtr entity)
{
    PageRecord* page = GetPage(pageId);
    if (!page || !entity) return false;
    // idCeiling is the highest id ever added and is never lowered, so an id above it cannot be
    // present and the duplicate scan is skipped: ceiling 500, id 501 goes straight in.
    if (entity->m_dwId <= page->idCeiling) {
        for (const auto& e : page->entities) {
            if (e->m_dwId == entity->m_dwId) return false;
        }
    }
    page->idCeiling = std::max(page->idCeiling, entity->m_dwId);
    page->entities.push_back(std::move(entity));
    // The journal hears of the entity once it is in the list.
    page->journal->Added(*page->entities.back());
    ++page->revision;
    return true;
}

CEntity* CEntityList::HitTest(int pageId, int x, int y) const
{
    const PageRecord* page = GetPage(pageId);
    if (!page) return nullptr;
    // Back to front, so the topmost drawn entity wins the hit.
    for (auto it = page->entities.rbegin(); it != page->entities.rend(); ++it) {
        if ((*it)->HitTest(x, y)) return it->get();
    }
    return nullptr;
}

CEntity* CEntityList::FindEntity(int pageId, std::uint32_t id) const
{
    auto findIn = [id](const PageRecord& page) -> CEntity* {
        for (const auto& e : page.entities) {
            if (e->m_dwId == id) return e.get();
        }
        return nullptr;
    };
    // -1 searches every page; the first match found is returned.
    if (pageId == -1) {
        for (const auto& [pid, page] : m_pages) {
            if (CEntity* e = findIn(page)) return e;
        }
        return nullptr;
    }
    const PageRecord* page = GetPage(pageId);
    return page ? findIn(*page) : nullptr;
}

void CEntityList::RemoveEntity(int pageId, std::uint32_t id)
{
    PageRecord* page = GetPage(pageId);
    if (!page) return;
    auto matches = [id](const CEntity& e) { return e.m_dwId == id; };
    // The journal is told while the leaving entities are still in the list.
    page->journal->Leaving(page->entities, matches);
    if (std::erase_if(page->entities, [&](const EntityPtr& e) { return matches(*e); }) > 0) ++page->revision;
}

CEntityList::EntityPtr CEntityList::TakeEntity(int pageId, std::uint32_t id)
{
    PageRecord* page = GetPage(pageId);
    if (!page) return nullptr;
    auto it = std::find_if(page->entities.begin(), page->entities.end(),
                           [id](const EntityPtr& e) { return e->m_dwId == id; });
    if (it == page->entities.end()) return nullptr;
    CEntity* leaving = it->get();
    // Matched by address so exactly the found object is reported as leaving.
    page->journal->Leaving(page->entities, [leaving](const CEntity& e) { return &e == leaving; });
    EntityPtr taken = std::move(*it);
    page->entities.erase(it);
    ++page->revision;
    return taken;
}

int CEntityList::IndexOf(int pageId, std::uint32_t id) const
{
    const PageRecord* page = GetPage(pageId);
    if (!page) return -1;
    for (std::size_t i = 0; i < page->entities.size(); ++i) {
        if (page->entities[i]->m_dwId == id) return int(i);
    }
    return -1;
}

void CEntityList::MoveToIndex(int pageId, std::uint32_t id, int index)
{
    PageRecord* page = GetPage(pageId);
    if (!page) return;
    const int from = IndexOf(pageId, id);
    // The target must already be a valid position; erase then insert, so moving B to 3 in A B C D
    // gives A C D B.
    if (from < 0 || index < 0 || index >= int(page->entities.size()) || index == from) return;
    page->journal->Moving(page->entities, [id](const CEntity& e) { return e.m_dwId == id; });
    EntityPtr e = std::move(page->entities[std::size_t(from)]);
    page->entities.erase(page->entities.begin() + from);
    page->entities.insert(page->entities.begin() + index, std::move(e));
    ++page->revision;
}

void CEntityList::DrawPage(int pageId, QPainter& painter) const
{
    const PageRecord* page = GetPage(pageId);
    if (!page) return;
    // Every kind draws antialiased: set once here, entities then leave the hint alone.
    const bool antialiased = painter.testRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::Antialiasing, true);
    {
        CoverageBatch batch(painter);
        for (const auto& e : page->entities) {
            // A kind that does not blend kept coverage flushes what the batch holds first, so
            // pixels still land in list order.
            if (!e->BlendsKeptCoverage()) CoverageBatch::Flush();
            e->Draw(painter, kDrawNormal);
        }
    }
    painter.setRenderHint(QPainter::Antialiasing, antialiased);
}

void CEntityList::DrawPageOnce(int pageId, QPainter& painter) const
{
    const PageRecord* page = GetPage(pageId);
    if (!page) return;
    const bool antialiased = painter.testRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Each entity's caches go as soon as it is drawn, keeping memory flat; no coverage batch is
    // used here.
    for (const auto& e : page->entities) {
        e->Draw(painter, kDrawNormal);
        e->ReleaseDrawCaches();
    }
    painter.setRenderHint(QPainter::Antialiasing, antialiased);
}

void CEntityList::DrawPageOnceInBands(int pageId, QImage& image, int bands) const
{
    const PageRecord* page = GetPage(pageId);
    if (!page || image.isNull()) return;
    std::vector<EntityFootprint> footprints;
    footprints.reserve(page->entities.size());
    // Footprints are collected in list order so the visibility flags line up with the entities by
    // index.
    for (const auto& e : page->entities) footprints.push_back({e->PaintedPixels(), e->OpaquePixels()});
    const std::vector<bool> visible = VisibleEntities(footprints, image.size());

    struct Band
    {
        QRect rows;
        std::vector<CEntity*> entities;
    };
    const int width = image.width();
    const int height = image.height();
    bands = std::clamp(bands, 1, height);
    std::vector<Band> plan(static_cast<std::size_t>(bands));
    for (int b = 0; b < bands; ++b) {
        // 64-bit arithmetic keeps height × band from overflowing; height 1000 in 3 bands gives
        // rows 0–333, 333–666, 666–1000.
        const int top = int(std::int64_t(height) * b / bands);
        const int bottom = int(std::int64_t(height) * (b + 1) / bands);
        plan[std::size_t(b)].rows = QRect(0, top, width, bottom - top);
    }
    // Two bands must never draw the same entity object at once: drawing builds
    // caches in it. The first band that needs an entity draws it, later ones a copy.
    std::vector<std::unique_ptr<CEntity>> copies;
    // Runs only with several bands; hidden entities are skipped, and one that cannot tell its
    // painted pixels goes to every band.
    for (std::size_t i = 0; i < footprints.size() && plan.size() > 1; ++i) {
        if (!visible[i]) continue;
        CEntity* entity = page->entities[i].get();
        bool taken = false;
        for (Band& band : plan) {
            if (footprints[i].painted && !footprints[i].painted->intersects(band.rows)) continue;
            if (taken) {
                copies.push_back(entity->Clone());
                // A kind that does not clone falls back to one band; the outer loop then ends too,
                // since its condition needs more than one band.
                if (!copies.back()) {
                    plan.resize(1);
                    break;
                }
                band.entities.push_back(copies.back().get());
            } else {
                band.entities.push_back(entity);
                taken = true;
            }
        }
    }
    // One band: one painter over the whole image, no clip, every visible entity in order.
    if (plan.size() == 1) {
        plan[0].rows = image.rect();
        plan[0].entities.clear();
        for (std::size_t i = 0; i < footprints.size(); ++i) {
            if (visible[i]) plan[0].entities.push_back(page->entities[i].get());
        }
    }

    // Each band paints through its own image over the same pixels: a paint device
    // takes one painter at a time.
    uchar* bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    const QImage::Format format = image.format();
    // With several bands each painter is clipped to its rows, so the threads write disjoint rows
    // of the shared buffer.
    const bool clip = plan.size() > 1;
    std::latch done(std::ptrdiff_t(plan.size()));
    for (const Band& band : plan) {
        // Captures by reference, so plan, copies and the buffer must outlive every task; done.wait
        // below guarantees that.
        const auto paint = [&, clip] {
            QImage view(bits, width, height, stride, format);
            {
                QPainter painter(&view);
                if (clip) painter.setClipRect(band.rows);
                painter.setRenderHint(QPainter::Antialiasing, true);
                for (CEntity* e : band.entities) {
                    e->Draw(painter, kDrawNormal);
                    e->ReleaseDrawCaches();
                }
            }
            // Counted down after the painter is destroyed, so the band's painting is finished when
            // the wait ends.
            done.count_down();
        };
        // A caller on a full pool (one of its own workers) paints the band itself
        // rather than wait for a worker that may never come free.
        if (!QThreadPool::globalInstance()->tryStart(paint)) paint();
    }
    done.wait();
}

void CEntityList::ClearPageEntities(int pageId)
{
    if (PageRecord* page = GetPage(pageId)) {
        // Every entity is reported leaving before the list is emptied.
        page->journal->Leaving(page->entities, [](const CEntity&) { return true; });
        page->entities.clear();
        ++page->revision;
    }
}

void CEntityList::ClearSelection(int pageId)
{
    if (PageRecord* page = GetPage(pageId)) {
        for (auto& e : page->entities) e->m_bSelected = 0;
    }
}

bool CEntityList::SelectInRect(int pageId, const RECT& rect)
{
    PageRecord* page = GetPage(pageId);
    if (!page) return false;
    bool any = false;
    const RECT r = rect.normalized();
    for (auto& e : page->entities) {
        // Locked pictures cannot be caught by a selection rectangle; locked entities of other
        // kinds can.
        if (e->m_nType == kEntityImage && e->m_bLocked) continue;
        // Normalised bounds so a box drawn right to left still intersects.
        if (e->m_rcBounds.normalized().intersects(r)) {
            e->m_bSelected = 1;
            any = true;
        }
    }
    return any;
}

void CEntityList::DeleteSelected(int pageId)
{
    if (PageRecord* page = GetPage(pageId)) {
        page->journal->Leaving(page->entities, [](const CEntity& e) { return e.m_bSelected != 0; });
        if (std::erase_if(page->entities, [](const EntityPtr& e) { return e->m_bSelected != 0; }) > 0) {
            ++page->revision;
        }
    }
}

void CEntityList::CopyPage(int pageId, Snapshot& target) const
{
    const PageRecord* page = GetPage(pageId);
    if (!page) return;
    for (const auto& e : page->entities) {
        // Kinds whose Clone gives null are left out of the snapshot.
        if (EntityPtr copy = e->Clone()) target.push_back(std::move(copy));
    }
}

void CEntityList::ScalePage(int pageId, int percent)
{
    PageRecord* page = GetPage(pageId);
    if (!page) return;
    // Scaling changes no revision here.
    for (auto& e : page->entities) e->ApplyScale(percent);
}

int CEntityList::EntityCount() const
{
    int n = 0;
    for (const auto& [id, page] : m_pages) n += int(page.entities.size());
    return n;
}

void CEntityList::GetSyncImageEntity(std::map<std::uint32_t, int>& out) const
{
    for (const auto& [id, page] : m_pages) {
        for (const auto& e : page.entities) {
            // Maps each picture's id to its page id; a repeated id keeps the last page visited.
            if (e->m_nType == kEntityImage) out[e->m_dwId] = id;
        }
    }
    Trace("CEntityList::GetSyncImageEntity, image count=%d", int(out.size()));
}

void CEntityList::SetPicturesLocked(int pageId, bool locked)
{
    if (PageRecord* page = GetPage(pageId)) {
        for (auto& e : page->entities) {
            if (e->m_nType == kEntityImage) {
                e->m_bLocked = locked ? 1 : 0;
                // Marked changed for every picture, whether or not the flag changed; the page
                // revision is not raised.
                e->MarkChanged();
            }
        }
    }
}

void CEntityList::Touch(int pageId)
{
    // Raises the revision without touching the list, for entities changed in place.
    if (PageRecord* page = GetPage(pageId)) ++page->revision;
}

}  // namespace slatix
