#pragma once
// The gesture the engine benchmarks build their crowded pages with: a shape
// dragged out with a tool, as a user makes it.

#include "Slatix/contract/contract.h"
#include "Slatix/engine/core/electronic_pen_core.h"

namespace slatix::bench {

inline constexpr int kShapeTools[] = {ID_QUADRILATERAL, ID_CIRCLE, ID_LINE, ID_TRIANGLE, ID_WATERCOLOR, ID_ELLIPSE};

inline void DragShape(CElectronicPenCore& core, int tool, int x0, int y0, int w, int h)
{
    core.OnToolCommand(tool);
    core.OnLButtonDown(x0, y0);
    core.OnMouseMove(x0 + w / 2, y0 + h / 3);
    core.OnMouseMove(x0 + w, y0 + h);
    core.OnMouseMove(x0 + w, y0 + h + 1);
    core.OnLButtonUp(x0 + w, y0 + h + 1);
}

}  // namespace slatix::bench
