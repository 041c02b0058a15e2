#pragma once
// The engine's pages: how many there are, the highest id handed out, and the
// page operations the frame, the room and the user's commands ask for. Owned
// by the core; UI thread only.

#include <string>

namespace slatix {

class CElectronicPenCore;

class CorePages
{
public:
    explicit CorePages(CElectronicPenCore& core) : m_core(core) {}
    CorePages(const CorePages&) = delete;
    CorePages& operator=(const CorePages&) = delete;

    int Count() const { return m_pageCount; }
    int MaxId() const { return m_maxPageId; }
    // The page shown and drawn on.
    int CurrentId() const { return m_currentPageId; }
    // Every page is gone (a board file is about to be read).
    void Reset();
    void AdoptLoaded(int maxPageId, int currentPageId);

    bool NewPage(int requestedId, const std::u16string& name, int mode, bool flag, bool send);
    bool NewSubPage(int requestedId, const std::u16string& name, int parentId, int mode, bool flag, bool send);
    void RemovePage(int pageId, bool send);
    void ClearPage(int pageId, int code, bool send);
    void SetPageAvailable(bool notify, int value, int pageId);
    bool GotoPage(int pageId, int subPageId, bool send);
    int GetRootPage(int pageId) const;
    void CmdNewPage();
    void CmdNewWebPage();
    void CmdClearScreen();

private:
    // `existed` (when given) tells whether the id landed on a page that was already there.
    bool createPage(int requestedId, const std::u16string& name, int parentId, int mode, bool flag, bool* existed);
    void postPageName(int pageId, const std::u16string& name);
    void setCurrent(int pageId) { m_currentPageId = pageId; }

    CElectronicPenCore& m_core;
    int m_pageCount = 0;
    int m_maxPageId = 0;
    int m_currentPageId = 0;
};

}  // namespace slatix
