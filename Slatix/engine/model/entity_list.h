#pragma once
// The whole board: pages by id, each with its entities in z-order (first = bottom).

#include <QPainter>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Slatix/engine/model/entity.h"

namespace slatix {

enum PageMode : int {
    kPageWhiteboard = 1,
    kPageDocument = 2,
    kPageWeb = 3,
    kPageSketchpad = 4,
    kPageCamera = 5,
};

struct PageRecord
{
    // Declared before the entities, which report to it, so that it outlives them.
    std::unique_ptr<PageJournal> journal = std::make_unique<PageJournal>();
    std::vector<std::unique_ptr<CEntity>> entities;  // z-order, owned
    std::u16string name;
    int pageId = 0;
    int nextPageId = 0;
    int prevPageId = 0;
    bool available = true;
    int mode = kPageWhiteboard;
    int reserved = -1;
    std::u16string address;
    std::u16string second;
    bool flag = false;
    int zoom = 100;
    int scrollX = 0;
    int scrollY = 0;
    int undoMarker = 0;
    // Counts the changes to what the page shows, so that a picture of the page
    // made earlier can tell it is stale. Only ever grows.
    std::uint32_t revision = 0;
    // No entity on the page has an id above this (ids only ever raise it), so
    // adding a newer id needs no search for a duplicate.
    std::uint32_t idCeiling = 0;
};

class CEntityList
{
public:
    using EntityPtr = std::unique_ptr<CEntity>;
    // A page's entities frozen for undo: copies that are never changed, so steps
    // and baselines share the ones they have in common.
    using Snapshot = std::vector<std::shared_ptr<const CEntity>>;

    CEntityList() = default;
    CEntityList(const CEntityList&) = delete;
    CEntityList& operator=(const CEntityList&) = delete;

    // Pages. A page id not in the table makes every operation do nothing.
    PageRecord* GetPage(int pageId);
    const PageRecord* GetPage(int pageId) const;
    PageRecord& NewPageRecord(int pageId, int parentId, int mode, bool flag);
    // Removes the page and every page chained after it; returns how many went.
    int RemovePageChain(int pageId);
    void RemoveAllPages();
    // The first page of the page's chain (the page itself when it is a root); -1 when unknown.
    int ChainRoot(int pageId) const;
    int LastInChain(int pageId) const;
    int PageCount() const { return int(m_pages.size()); }
    const std::map<int, PageRecord>& Pages() const { return m_pages; }
    std::map<int, PageRecord>& Pages() { return m_pages; }

    // Entities.
    // False (and the argument destroyed) when the id is already on the page.
    bool AddEntity(int pageId, EntityPtr entity);
    CEntity* HitTest(int pageId, int x, int y) const;
    // pageId -1 searches every page.
    CEntity* FindEntity(int pageId, std::uint32_t id) const;
    void RemoveEntity(int pageId, std::uint32_t id);
    // Unlinks without destroying (for the clipboard and undo).
    EntityPtr TakeEntity(int pageId, std::uint32_t id);
    int IndexOf(int pageId, std::uint32_t id) const;
    void MoveToIndex(int pageId, std::uint32_t id, int index);
    void DrawPage(int pageId, QPainter& painter) const;
    // The same pixels, for a page drawn once (an export): nothing built for the
    // next draw is kept, so the allocator keeps handing out the same warm memory.
    void DrawPageOnce(int pageId, QPainter& painter) const;
    // The same pixels again, drawn onto all of `image` by an untransformed painter on
    // workers of Qt's thread pool while the caller waits (or paints a band itself
    // when no worker is free). Entities that later opaque fills hide are left out
    // (VisibleEntities), and `bands` horizontal bands of the image are painted at
    // the same time, each with its own painter clipped to its rows; a band draws a
    // copy of an entity an earlier band draws too. A page with such an entity that
    // cannot be copied is painted as one band.
    void DrawPageOnceInBands(int pageId, QImage& image, int bands) const;
    void ClearPageEntities(int pageId);
    void ClearSelection(int pageId);
    bool SelectInRect(int pageId, const RECT& rect);
    void DeleteSelected(int pageId);
    void CopyPage(int pageId, Snapshot& target) const;
    void ScalePage(int pageId, int percent);
    int EntityCount() const;
    void GetSyncImageEntity(std::map<std::uint32_t, int>& out) const;
    void SetPicturesLocked(int pageId, bool locked);
    // Marks the page's look as changed by an edit made to one of its entities in place.
    void Touch(int pageId);

    // Per-page undo baselines and redo stores.
    std::map<int, Snapshot>& Baselines() { return m_baselines; }
    std::map<int, Snapshot>& RedoStores() { return m_redo; }

private:
    std::map<int, PageRecord> m_pages;
    std::map<int, Snapshot> m_baselines;
    std::map<int, Snapshot> m_redo;
};

}  // namespace slatix
