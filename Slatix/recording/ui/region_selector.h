#pragma once
// The full-screen selection window ("ShiftRegionWindow") on which the user
// places a fixed rectangle (mode 0) or draws one (mode 1).
//
// It shows a picture of the screen taken just before it appears, so the
// screen stays visible under it however the display is composited: an X11
// server without a compositor cannot show through a translucent window, and
// drawing by inversion on the root window is lost under composited windows.
// The bands and the label are drawn over that picture with the inverting
// raster operation the selection always used. UI thread only.

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <optional>

#include "Slatix/recording/ui/region_geometry.h"
#include "platform/win/messages.h"

namespace slatix {

struct RecordingContext;

class CRegionSelector : public QWidget
{
    Q_OBJECT
public:
    explicit CRegionSelector(RecordingContext& context);

    // Shows the window over the whole screen in mode 0 (fixed) or 1 (drawn).
    // `view` receives kMsgRecordStart; with `dialog` set the drawn rectangle
    // goes to that window as kMsgFixedRegionReady instead.
    void Begin(int mode, HWND view, HWND dialog = 0);
    int Mode() const { return m_nMode; }
    // The rectangle drawn now (empty when none).
    RECT Shown() const { return m_previous; }
    QSize ScreenSize() const { return m_screen; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void drawRect(RECT r);
    void finish();

    RecordingContext& m_ctx;
    QImage m_backdrop;
    QSize m_screen;
    int m_nMode = 1;
    HWND m_hView = 0;
    HWND m_hDialog = 0;
    RECT m_working{};
    RECT m_previous{};
    bool m_bShown = false;  // m_previous is drawn
    bool m_bDragging = false;
    QPoint m_anchor;
    std::optional<FixedPlacement> m_placement;
    RECT m_template{};
};

}  // namespace slatix
