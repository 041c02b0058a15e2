/*
 * Builds the camera page's snapshot window: a frameless tool window with one button showing a
 * camera picture drawn in code. A click on the button is re-emitted as snapshotRequested. Each
 * time the window is shown, a timer fades it from fully transparent up to kFinalOpacity. A
 * left-button drag anywhere on its client area moves it.
 */
#include "Slatix/recording/ui/capture_image_dlg.h"

#include <QGroupBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace slatix {

namespace {

// Bitmap 356: a camera body with its lens.
QPixmap CameraPicture()
{
    // The picture is painted at the button's 48×36 icon size.
    QPixmap pixmap(48, 36);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 40, 40), 2));
    p.setBrush(QColor(90, 110, 130));
    p.drawRoundedRect(QRectF(3, 8, 42, 25), 4, 4);
    p.drawRect(QRectF(15, 3, 14, 6));
    p.setBrush(QColor(220, 230, 240));
    p.drawEllipse(QPointF(24, 20), 8, 8);
    p.setBrush(QColor(30, 60, 90));
    p.drawEllipse(QPointF(24, 20), 4, 4);
    return pixmap;
}

constexpr int kFadeStep = 5;
constexpr int kFadeIntervalMs = 5;

}  // namespace

CCaptureImageDlg::CCaptureImageDlg(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("CCaptureImageDlg"));
    setWindowTitle(QStringLiteral("点击拍照"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    auto* group = new QGroupBox(QStringLiteral("点击拍照"), this);
    auto* inner = new QVBoxLayout(group);
    m_pButton = new QPushButton(group);
    m_pButton->setObjectName(QStringLiteral("button%1").arg(kButtonId));
    m_pButton->setIcon(CameraPicture());
    m_pButton->setIconSize(QSize(48, 36));
    m_pButton->setToolTip(QStringLiteral("点击拍照"));
    inner->addWidget(m_pButton);
    layout->addWidget(group);
    connect(m_pButton, &QPushButton::clicked, this, &CCaptureImageDlg::snapshotRequested);
    // Polishing first lets the style's margins count in sizeHint, which then fixes the window's
    // size.
    ensurePolished();
    setFixedSize(sizeHint());

    // Fades in to its final translucency.
    m_pFade = new QTimer(this);
    // Every 5 ms the opacity rises by 5 of 255, so reaching 220 takes 44 ticks, about 220 ms. The
    // min keeps the last step from overshooting.
    m_pFade->setInterval(kFadeIntervalMs);
    connect(m_pFade, &QTimer::timeout, this, [this] {
        m_nOpacity = std::min(kFinalOpacity, m_nOpacity + kFadeStep);
        setWindowOpacity(m_nOpacity / 255.0);
        if (m_nOpacity >= kFinalOpacity) m_pFade->stop();
    });
}

void CCaptureImageDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The opacity is reset on each show, so a window that is hidden and shown again fades in
    // again.
    m_nOpacity = 0;
    setWindowOpacity(0.0);
    m_pFade->start();
}

void CCaptureImageDlg::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    m_bDragging = true;
    // The offset from the frame's top-left to the grab point is kept, so moving holds the same
    // point under the pointer.
    m_ptGrab = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void CCaptureImageDlg::mouseMoveEvent(QMouseEvent* event)
{
    if (m_bDragging) move(event->globalPosition().toPoint() - m_ptGrab);
}

void CCaptureImageDlg::mouseReleaseEvent(QMouseEvent*) { m_bDragging = false; }

}  // namespace slatix
