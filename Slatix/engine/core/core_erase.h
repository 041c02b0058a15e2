#pragma once
// The engine's erasers: the free eraser's stroke as it is drawn, the area
// eraser's rectangle, and the erase itself on a page's entities. Owned by the
// core; UI thread only.

#include <list>
#include <vector>

#include "lib/core/wintypes.h"

namespace slatix {

class CElectronicPenCore;

class CoreEraser
{
public:
    explicit CoreEraser(CElectronicPenCore& core) : m_core(core) {}
    CoreEraser(const CoreEraser&) = delete;
    CoreEraser& operator=(const CoreEraser&) = delete;

    // A new canvas: the free eraser is back to its default width.
    void ResetWidth() { m_width = kDefaultWidth; }
    void Begin(POINT p);
    void Drag(POINT p);
    void End(POINT p);
    bool Apply(int kind, int pageId, POINT start, POINT end, const std::vector<POINT>& points, int width, bool send);

private:
    static constexpr int kDefaultWidth = 20;

    CElectronicPenCore& m_core;
    std::list<POINT> m_points;
    int m_width = kDefaultWidth;
};

}  // namespace slatix
