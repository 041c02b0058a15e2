#pragma once
// What the engine asks of the web pages: one browser per web page, shown in
// place of the board while its page is current. The frame installs the
// implementation (the browsers live in a layer above the engine); without one,
// web pages keep their address and show nothing. UI thread only.

#include <QString>
#include <cstdint>
#include <span>
#include <string>

namespace slatix {

class IWebPages
{
public:
    virtual ~IWebPages() = default;
    // A new web page's browser (NewPage of mode 3).
    virtual void CreateBrowser(int pageId) = 0;
    // The page's browser goes to the address; `send` says whether its completion
    // is told to the room. A page without a browser is ignored.
    virtual void NavigatePage(int pageId, const std::u16string& address, bool send, const std::u16string& target,
                              const std::u16string& headers, std::span<const std::uint8_t> postData) = 0;
    // The browser of `pageId` covers the board; 0 (or a page without one) shows the board.
    virtual void ShowBrowserOf(int pageId) = 0;
    virtual void RemoveBrowser(int pageId) = 0;
    virtual void RemoveAll() = 0;
    // The whole document of the page's browser as a GIF at `path`; true when written.
    virtual bool SnapshotPage(int pageId, const QString& path) = 0;
};

}  // namespace slatix
