#pragma once
// The engine's mouse input: what a press, a drag and a release do in each
// mode, the shapes and stamps being drawn, and the context menus. Owned by the
// core; UI thread only.

#include <memory>

#include "lib/core/wintypes.h"

namespace slatix {

class CElectronicPenCore;
class CEntity;
class CResImage;
class InkStroke;

class CoreInput
{
public:
    explicit CoreInput(CElectronicPenCore& core) : m_core(core) {}
    CoreInput(const CoreInput&) = delete;
    CoreInput& operator=(const CoreInput&) = delete;

    // Where the last press was, board space.
    POINT PressPoint() const { return m_ptStart; }
    bool PolygonInProgress() const { return m_polygonInProgress; }
    void SetPolygonInProgress(bool inProgress) { m_polygonInProgress = inProgress; }
    // Previews draw on every other move; true when this move draws.
    bool TogglePreview();
    void ResetPreview() { m_previewToggle = true; }

    void OnLButtonDown(int x, int y);
    void OnMouseMove(int x, int y);
    void OnLButtonUp(int x, int y);
    void OnRButtonDown(int x, int y);
    void OnInkStroke(std::shared_ptr<InkStroke> stroke);
    void BeginShape(POINT p);
    void EndShape(POINT p);
    // Drops a half-drawn shape and closes the text box.
    void AbortUnfinished();

private:
    void previewStep(POINT p);
    void moveAllBy(int dx, int dy);
    void showMenu(int menuId, POINT boardPoint);
    void beginStamp();
    void endStamp(CResImage* stamp, POINT p);

    CElectronicPenCore& m_core;
    POINT m_ptLast{};
    POINT m_ptStart{};
    POINT m_ptLastDrag{};
    bool m_buttonDown = false;
    bool m_polygonInProgress = false;
    bool m_previewToggle = false;
};

}  // namespace slatix
