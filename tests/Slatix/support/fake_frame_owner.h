#pragma once
// The frame's owner as a test or a benchmark plays it: the control's answers
// kept in fields, and the frame's "initialised" call counted.

#include <QWidget>

#include "Slatix/frame/frame_owner.h"

namespace slatix::testing {

class FakeFrameOwner : public IFrameOwner
{
public:
    bool IsUiOn() const override { return true; }
    bool IsFullScreenEnabled() const override { return fullScreenEnabled; }
    void OnFrameInitOk() override { ++initOk; }
    QWidget* ControlWindow() const override { return window; }

    bool fullScreenEnabled = true;
    int initOk = 0;
    QWidget* window = nullptr;
};

}  // namespace slatix::testing
