#include "Slatix/engine/model/page_journal.h"

#include <algorithm>

#include "Slatix/engine/model/entity.h"

namespace slatix {

namespace {
// The entity as the last seal left it: its frozen copy, which no change since has
// replaced (a change only moves the entity's counter on).
std::shared_ptr<const CEntity> sealedImage(const CEntity& e, const std::shared_ptr<const CEntity>& kept)
{
    return kept ? kept : e.Image();
}
}  // namespace

PageJournal::Entry& PageJournal::entryFor(const CEntity& e)
{
    auto [it, inserted] = m_entries.try_emplace(e.m_dwId);
    Entry& entry = it->second;
    if (!inserted) return entry;
    entry.live = const_cast<CEntity*>(&e);  // NOLINT(cppcoreguidelines-pro-type-const-cast): the page owns it mutable
    if (e.m_sealedPresent) {
        entry.before = sealedImage(e, e.m_image);
    } else {
        // Not part of the page at the last seal (new, or still being drawn then).
        entry.moved = true;
        ++m_movedCount;
    }
    return entry;
}

void PageJournal::Added(CEntity& e)
{
    e.m_journal = this;
    e.m_sealedPresent = false;
    Entry& entry = entryFor(e);
    entry.live = &e;
    if (!entry.moved) {
        entry.moved = true;
        ++m_movedCount;
    }
}

void PageJournal::detach(CEntity& e)
{
    e.m_journal = nullptr;
    auto it = m_entries.find(e.m_dwId);
    if (it != m_entries.end() && it->second.live == &e) it->second.live = nullptr;
}

void PageJournal::Changing(const CEntity& e) { entryFor(e); }

void PageJournal::moving(const Entities& page, const std::vector<CEntity*>& picked)
{
    // Places at the last seal of the entities already moved since: the others kept
    // their order, so an entity's old place is its rank among those others with
    // these places slotted in.
    std::vector<int> taken;
    if (m_movedCount > 0) {
        for (const auto& [id, entry] : m_entries) {
            if (entry.moved && entry.before) taken.push_back(entry.beforeIndex);
        }
        std::sort(taken.begin(), taken.end());
    }
    std::size_t k = 0;
    std::size_t next = 0;
    int rank = 0;
    for (const auto& owned : page) {
        if (next == picked.size()) break;
        CEntity* e = owned.get();
        bool movedAlready = false;
        if (m_movedCount > 0) {
            auto it = m_entries.find(e->m_dwId);
            movedAlready = it != m_entries.end() && it->second.moved;
        }
        const bool keptItsPlace = !movedAlready && e->m_sealedPresent;
        if (picked[next] == e) {
            ++next;
            Entry& entry = entryFor(*e);
            if (!entry.moved) {
                int place = rank + int(k);
                while (k < taken.size() && taken[k] <= place) {
                    ++k;
                    ++place;
                }
                entry.moved = true;
                entry.beforeIndex = place;
                ++m_movedCount;
            }
        }
        if (keptItsPlace) ++rank;
    }
}

PageDelta PageJournal::Seal()
{
    PageDelta out;
    out.reserve(m_entries.size());
    std::vector<CEntity*> unfinished;
    for (auto& [id, entry] : m_entries) {
        CEntity* live = entry.live;
        const bool onPageNow = live && live->m_bCreated && live->Image();
        if (entry.before || onPageNow) out.push_back({id, std::move(entry.before), entry.beforeIndex, entry.moved});
        if (!live) continue;
        live->m_sealedPresent = onPageNow;
        if (!onPageNow) unfinished.push_back(live);
    }
    m_entries.clear();
    m_movedCount = 0;
    // A shape still being drawn joins the page at a later seal.
    for (CEntity* e : unfinished) {
        Entry& entry = m_entries[e->m_dwId];
        entry.live = e;
        entry.moved = true;
        ++m_movedCount;
    }
    return out;
}

void PageJournal::Reset(const Entities& page)
{
    m_entries.clear();
    m_movedCount = 0;
    for (const auto& e : page) {
        e->m_journal = this;
        e->m_sealedPresent = e->m_bCreated && e->Image();
    }
}

}  // namespace slatix
