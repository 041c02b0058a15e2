#pragma once
// What the frame asks of the control that made it (the back pointer).

class QWidget;

namespace slatix {

class IFrameOwner
{
public:
    virtual ~IFrameOwner() = default;
    // The control's `ui` setting.
    virtual bool IsUiOn() const = 0;
    // Whether full screen is permitted now (EnableFullScreen, cleared while recording).
    virtual bool IsFullScreenEnabled() const = 0;
    // Set while a whole-board recording runs (m_bEnableFullScreen).
    virtual void SetFullScreenEnabled(bool) {}
    // The frame finished creating its children: the control marks itself
    // initialised and fires OnInitOk(0) before this returns.
    virtual void OnFrameInitOk() = 0;
    // The control's own window, the frame's parent while not full screen.
    virtual QWidget* ControlWindow() const = 0;
};

}  // namespace slatix
