#pragma once
// The camera's property pages: one dialog with a control per adjustable
// camera setting (sliders, check boxes, lists, buttons). Changes go to the
// camera at once. UI thread.

#include <QDialog>
#include <functional>

#include "Lensix/camera/camera_device.h"

class QWidget;

namespace slatix::lensix {

class CameraPropertiesDialog : public QDialog
{
public:
    // The dialog only observes the camera; it must outlive the dialog.
    CameraPropertiesDialog(CameraDevice& camera, QWidget* owner);
    int ControlCount() const { return m_controls; }

private:
    int m_controls = 0;
};

// Shows the dialog modally at (30, 30) of the owner; tests replace the runner.
using PropertyFrameRunner = std::function<void(CameraPropertiesDialog& dialog)>;
void SetPropertyFrameRunnerForTesting(PropertyFrameRunner runner);
void ShowCameraProperties(CameraDevice& camera, QWidget* owner);

}  // namespace slatix::lensix
