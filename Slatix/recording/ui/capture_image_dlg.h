#pragma once
// CCaptureImageDlg: the camera page's snapshot window. A small translucent
// top-level window, dragged by its client area, with a group box "点击拍照"
// around one picture button; a click on the button is a request for a snapshot,
// which the owner of the camera serves. UI thread only.

#include <QDialog>
#include <QPoint>

class QPushButton;
class QTimer;

namespace slatix {

class CCaptureImageDlg : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kTemplateId = 355;
    static constexpr int kButtonId = 231;
    static constexpr int kBitmapId = 356;
    static constexpr int kFinalOpacity = 220;  // of 255

    explicit CCaptureImageDlg(QWidget* parent = nullptr);
    QPushButton* SnapshotButton() const { return m_pButton; }

signals:
    void snapshotRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPushButton* m_pButton = nullptr;
    QTimer* m_pFade = nullptr;
    int m_nOpacity = 0;
    bool m_bDragging = false;
    QPoint m_ptGrab;
};

}  // namespace slatix
