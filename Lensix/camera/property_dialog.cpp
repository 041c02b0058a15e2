/*
 * Builds a Qt dialog with one widget per control the camera reports, each seeded from the camera's
 * current value. Each widget is wired so that user changes go straight to the camera.
 * ShowCameraProperties builds the dialog, offsets it from the owner, and runs it either modally or
 * through a runner installed for tests. The runner is a file-level global that is read and written
 * on the UI thread.
 */
#include "Lensix/camera/property_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

namespace slatix::lensix {

namespace {
// When empty, ShowCameraProperties falls back to exec.
PropertyFrameRunner g_runner;  // UI thread only
}

CameraPropertiesDialog::CameraPropertiesDialog(CameraDevice& camera, QWidget* owner) : QDialog(owner)
{
    setWindowTitle(QString::fromStdString(camera.Name()));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    layout->addLayout(form);
    for (const CameraControl& c : camera.Controls()) {
        // value starts at the control's default; GetControl's result is ignored, so the widget
        // shows whatever value holds afterwards.
        std::int32_t value = c.defaultValue;
        camera.GetControl(c.id, value);
        const QString label = QString::fromStdString(c.name);
        const std::uint32_t id = c.id;
        switch (c.kind) {
            case CameraControl::Kind::Integer: {
                auto* slider = new QSlider(Qt::Horizontal, this);
                // The object name control-<id> lets a widget be located by its camera control id.
                slider->setObjectName(QStringLiteral("control-%1").arg(id));
                slider->setRange(c.minimum, c.maximum);
                slider->setSingleStep(c.step);
                // The range is set first so the value is clamped into it. Seeding happens before
                // connect, so it sends nothing back to the camera.
                slider->setValue(value);
                connect(slider, &QSlider::valueChanged, this, [&camera, id](int v) { camera.SetControl(id, v); });
                form->addRow(label, slider);
                break;
            }
            case CameraControl::Kind::Boolean: {
                auto* box = new QCheckBox(this);
                box->setObjectName(QStringLiteral("control-%1").arg(id));
                box->setChecked(value != 0);
                connect(box, &QCheckBox::toggled, this, [&camera, id](bool on) { camera.SetControl(id, on ? 1 : 0); });
                form->addRow(label, box);
                break;
            }
            case CameraControl::Kind::Menu: {
                auto* list = new QComboBox(this);
                list->setObjectName(QStringLiteral("control-%1").arg(id));
                for (const auto& [v, text] : c.menu) {
                    list->addItem(QString::fromStdString(text), v);
                    // A current value that matches no entry leaves the first added item selected.
                    // This seeding also happens before connect, so it sends nothing to the camera.
                    if (v == value) list->setCurrentIndex(list->count() - 1);
                }
                connect(list, &QComboBox::currentIndexChanged, this,
                        [&camera, id, list](int i) { camera.SetControl(id, list->itemData(i).toInt()); });
                form->addRow(label, list);
                break;
            }
            case CameraControl::Kind::Button: {
                auto* button = new QPushButton(label, this);
                button->setObjectName(QStringLiteral("control-%1").arg(id));
                // A button has no state; each click writes 1 to its control.
                connect(button, &QPushButton::clicked, this, [&camera, id] { camera.SetControl(id, 1); });
                // The button already shows the label, so the form row's label is left empty.
                form->addRow(QString(), button);
                break;
            }
        }
        // The count feeds ControlCount and decides whether the no-settings label is shown.
        ++m_controls;
    }
    if (m_controls == 0) layout->addWidget(new QLabel(tr("This camera has no adjustable settings."), this));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void SetPropertyFrameRunnerForTesting(PropertyFrameRunner runner) { g_runner = std::move(runner); }

void ShowCameraProperties(CameraDevice& camera, QWidget* owner)
{
    CameraPropertiesDialog dialog(camera, owner);
    // The offset is 30,30 from the owner's top-left in global coordinates; without an owner, Qt
    // places the dialog itself.
    if (owner) dialog.move(owner->mapToGlobal(QPoint(30, 30)));
    // The dialog lives on this stack frame, so the runner must be done with it before returning.
    if (g_runner)
        g_runner(dialog);
    else
        dialog.exec();
}

}  // namespace slatix::lensix
