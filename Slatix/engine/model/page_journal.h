#pragma once
// What changed on one page since the undo history last looked at it, so that an undo
// step costs what a user action touched rather than the whole page. The page's list
// operations and every entity's MarkChanged report here; the undo history takes the
// record at each step boundary (Seal). UI thread only.

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace slatix {

class CEntity;

// One entity of a page state S, told relative to another state P of the same page:
// `image` is the entity in S (null when S does not hold it). When `moved` is false
// the entity keeps its place among the others; otherwise it sits at `index` of S.
// Entities a change leaves out keep their relative order in P and S.
struct PageChange
{
    std::uint32_t id = 0;
    std::shared_ptr<const CEntity> image;
    int index = -1;
    bool moved = false;
};
using PageDelta = std::vector<PageChange>;

class PageJournal
{
public:
    PageJournal() = default;
    PageJournal(const PageJournal&) = delete;
    PageJournal& operator=(const PageJournal&) = delete;

    using Entities = std::vector<std::unique_ptr<CEntity>>;

    // `e` joined the page's list (it reports its own changes from now on).
    void Added(CEntity& e);
    // Entities of `page` for which `which` holds are about to leave the list or change
    // their place in it.
    template <class Pred>
    void Moving(const Entities& page, Pred which)
    {
        std::vector<CEntity*> picked;
        for (const auto& e : page) {
            if (which(*e)) picked.push_back(e.get());
        }
        if (!picked.empty()) moving(page, picked);
    }
    // The entities `which` picks are about to leave the page's list (they no longer
    // report changes).
    template <class Pred>
    void Leaving(const Entities& page, Pred which)
    {
        Moving(page, which);
        for (const auto& e : page) {
            if (which(*e)) detach(*e);
        }
    }
    // Called by CEntity::MarkChanged of an entity on the page.
    void Changing(const CEntity& e);

    bool Empty() const { return m_entries.empty(); }
    // The page as it was at the last seal, relative to the page now; starts a new
    // record. Every changed entity takes its frozen copy again, which the next
    // record's before-images come from.
    PageDelta Seal();
    // The list was rebuilt wholesale (undo): every entity of it is as its frozen copy
    // says, and nothing has changed since.
    void Reset(const Entities& page);

private:
    struct Entry
    {
        CEntity* live = nullptr;                // on the page now; null once it left
        std::shared_ptr<const CEntity> before;  // at the last seal; null when not on the page then
        int beforeIndex = -1;                   // its place then, when moved
        bool moved = false;
    };
    Entry& entryFor(const CEntity& e);
    void detach(CEntity& e);
    void moving(const Entities& page, const std::vector<CEntity*>& picked);

    std::unordered_map<std::uint32_t, Entry> m_entries;
    std::size_t m_movedCount = 0;
};

}  // namespace slatix
