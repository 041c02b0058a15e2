#pragma once
// What the engine core asks of the window that shows the board. The drawing view
// implements it; tests implement it with a recording fake.

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <cstdint>
#include <set>

#include "lib/core/wintypes.h"

namespace slatix {

struct PopupMenuRequest
{
    int menuId = 0;          // kMenuBoard or kMenuEntity
    QPoint clientPos;        // where the menu opens, client coordinates
    std::set<int> disabled;  // command ids shown greyed
};

class IBoardView
{
public:
    virtual ~IBoardView() = default;
    // The window's handle; posted notifications to the frame go through FrameHandle().
    virtual HWND ViewHandle() const = 0;
    virtual HWND FrameHandle() const = 0;
    // Scroll position in pixels at the current zoom, and the visible client size.
    virtual QPoint ScrollPosition() const = 0;
    virtual QSize ClientSize() const = 0;
    // The window shows `image` (the core's board or scratch bitmap) from now on;
    // `dirty` is the part of it, in board space, that changed (empty = all).
    virtual void Present(const QImage& image, const QRect& dirty) = 0;
    virtual void SetCursorResource(int resourceId) = 0;
    virtual void ShowPopupMenu(const PopupMenuRequest& request) = 0;
    virtual void ShowTextEdit(bool show) = 0;
    virtual void SetTimer(unsigned id, unsigned ms) = 0;
    virtual void KillTimer(unsigned id) = 0;
    // The pointer picture at a client position, or hidden.
    virtual void ShowPointerAt(QPoint clientPos) = 0;
    virtual void HidePointerWindow() = 0;
    // A page switch: zoom to the page's zoom, then scroll to its stored position (100 % pixels).
    virtual void ApplyPageView(int zoom, int scrollX100, int scrollY100, bool isWebPage) = 0;
    // Every page is about to be replaced (a board file is being opened): the
    // frame's page tabs go; the pages read next announce themselves again.
    virtual void ResetPageTabs() {}
};

}  // namespace slatix
