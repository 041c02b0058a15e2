#pragma once
// The engine's tools: the mode and shape the next press acts in, the cursors
// that go with them, the pencil's ink, and the presentation tools (playback,
// spotlight, pointer). Owned by the core; UI thread only.

#include <QPoint>
#include <cstddef>
#include <vector>

#include "lib/core/wintypes.h"

namespace slatix {

class CElectronicPenCore;
class CEntity;

class CoreTools
{
public:
    explicit CoreTools(CElectronicPenCore& core);
    CoreTools(const CoreTools&) = delete;
    CoreTools& operator=(const CoreTools&) = delete;

    int Mode() const { return m_mode; }
    int ShapeKind() const { return m_shapeKind; }
    void SetShapeKind(int kind) { m_shapeKind = kind; }
    int EraseKind() const { return m_eraseKind; }
    bool InkEnabled() const { return m_inkEnabled; }
    bool InkOutsideCanvas() const { return m_inkOutside; }
    bool PointerShown() const { return m_pointerShown; }
    bool SpotlightShown() const { return m_spotlightShown; }
    // The text tool opens its box on every other press.
    bool ToggleTextBox();

    bool OnToolCommand(int command);
    void SetMode(int mode);
    void SetInkEnabled(bool enabled);
    // The pencil's ink stops at the canvas edge: the overlay goes off outside it.
    void TrackInkBounds(POINT p);
    void SelectStamp(int resourceId);
    int CursorResourceForMode() const;
    bool OnSetCursor(int hitCode, QPoint clientPos);
    void PickColor(int x, int y);
    void FillAt(int x, int y);

    void OnTimer(unsigned id);
    void StartPlayback();
    void PlaybackStep();
    // The pages are going: playback forgets the entities it observes.
    void ForgetPlayback();
    void ShowPointer(int zoom, int x, int y, bool send);
    void HidePointer(bool send);
    void ShowSpotlight(int x, int y);
    void HideSpotlight();
    void DrawSpotlight();
    // A new canvas: the spotlight starts in its middle at the default size.
    void ResetSpotlight(int canvasWidth, int canvasHeight);

private:
    CElectronicPenCore& m_core;
    int m_mode = 0;
    int m_shapeKind = 0;
    int m_eraseKind = 0;
    bool m_textBoxToggle = true;
    bool m_inkEnabled = false;
    bool m_inkOutside = false;
    bool m_pointerShown = false;
    // Playback draws these one by one; they observe entities of the page it started on.
    std::vector<CEntity*> m_playbackList;
    std::size_t m_playbackPos = 0;
    POINT m_spotlight{};
    int m_spotlightRadius = 0;
    bool m_spotlightShown = false;
};

}  // namespace slatix
