#pragma once
// The status bar's transfer progress bar (control id 1063): a flat rounded bar
// with the percentage drawn inside.

#include <QProgressBar>

namespace slatix {

class CMacProgressCtrl : public QProgressBar
{
public:
    explicit CMacProgressCtrl(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace slatix
