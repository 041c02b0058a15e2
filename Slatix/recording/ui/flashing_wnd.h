#pragma once
// CFlashingWnd, "录屏区域": four green L-shaped marks just outside the corners
// of the region being recorded. A top-most window over the screen whose shape
// (an X11 shape mask) is only the marks, so the rest of the screen, the region
// included, is untouched and nothing of it reaches the recording.

#include <QWidget>

#include "lib/core/wintypes.h"

namespace slatix {

class CFlashingWnd : public QWidget
{
    Q_OBJECT
public:
    explicit CFlashingWnd(RECT region);
    RECT Region() const { return m_region; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    RECT m_region;
};

}  // namespace slatix
