/*
 * Steps a zoom percentage through six fixed levels. ZoomIn gives the first level above the value
 * and ZoomOut the last level below it; both return the value itself at the ends. For example, 110
 * goes in to 125 and out to 100, and 200 stays 200.
 */
#pragma once
#include <array>

#include "platform/core/trace.h"

namespace slatix {

// The zoom levels a page steps through, in percent.
class CZoomMgr
{
public:
    static constexpr std::array<int, 6> kLevels{50, 75, 100, 125, 150, 200};

    static int ZoomIn(int zoom)
    {
        for (int level : kLevels) {
            if (level > zoom) return level;
        }
        return zoom;
    }
    static int ZoomOut(int zoom)
    {
        for (auto it = kLevels.rbegin(); it != kLevels.rend(); ++it) {
            if (*it < zoom) return *it;
        }
        return zoom;
    }
    static bool IsTop(int zoom)
    {
        // IsTop traces every call, while IsBottom does not.
        Trace("CZoomMgr::IsTop: nZoom=%d", zoom);
        return zoom >= kLevels.back();
    }
    static bool IsBottom(int zoom) { return zoom <= kLevels.front(); }
};

}  // namespace slatix
