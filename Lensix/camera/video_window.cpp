/*
 * Shows camera frames in a Qt widget that a video window places inside an owner window, and feeds
 * it from a renderer filter. The renderer's input turns each accepted sample into an image and
 * posts it to a FrameSlot, which keeps only the newest frame and queues at most one delivery on
 * the application's thread; that delivery hands the frame to the widget if the widget still
 * exists. VideoWindow creates the widget hidden, owns it, and reparents, places and shows it on
 * request.
 */
#include "Lensix/camera/video_window.h"

#include <QCoreApplication>
#include <QPainter>
#include <cstdlib>

namespace slatix::lensix {

VideoWidget::VideoWidget(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

void VideoWidget::SetFrame(QImage frame)
{
    m_frame = std::move(frame);
    ++m_framesShown;
    update();
}

void VideoWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (m_frame.isNull()) {
        p.fillRect(rect(), Qt::black);
        return;
    }
    p.drawImage(rect(), m_frame);
}

void FrameSlot::Post(QImage frame)
{
    bool queue = false;
    {
        std::lock_guard lock(m_mutex);
        m_pending = std::move(frame);
        // Only the post that finds no delivery pending queues one; later posts just replace the
        // frame it will pick up.
        queue = !std::exchange(m_queued, true);
    }
    if (queue && QCoreApplication::instance()) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [self = shared_from_this()] { self->Deliver(); }, Qt::QueuedConnection);
    }
}

void FrameSlot::Attach(VideoWidget* widget) { m_widget = widget; }

void FrameSlot::Deliver()
{
    QImage frame;
    {
        std::lock_guard lock(m_mutex);
        frame = std::move(m_pending);
        m_pending = QImage();
        // Cleared under the lock, so a frame posted after this point queues a new delivery.
        m_queued = false;
    }
    // The QPointer is null once the widget is gone, and the frame is then dropped.
    if (m_widget && !frame.isNull()) m_widget->SetFrame(std::move(frame));
}

VideoWindow::VideoWindow() : m_widget(new VideoWidget())
{
    m_widget->hide();
    m_slot->Attach(m_widget);
}

VideoWindow::~VideoWindow()
{
    // A widget still inside an owner belongs to it only through Qt parenting; ours to end.
    delete m_widget.data();
}

HRESULT VideoWindow::put_Owner(HWND owner)
{
    if (!m_widget) return E_UNEXPECTED;
    QWidget* parent = owner ? WidgetFromHandle(owner) : nullptr;
    if (owner && !parent) return E_INVALIDARG;
    const bool visible = m_widget->isVisible();
    // Reparenting hides a Qt widget, so a visible one is shown again once it has a new parent; an
    // owner of 0 leaves it hidden.
    m_widget->setParent(parent);
    m_owner = owner;
    if (visible && parent) m_widget->show();
    return S_OK;
}

HRESULT VideoWindow::put_WindowStyle(std::uint32_t style)
{
    m_style = style;
    return S_OK;
}

HRESULT VideoWindow::SetWindowPosition(int left, int top, int width, int height)
{
    if (!m_widget) return E_UNEXPECTED;
    m_widget->setGeometry(left, top, width, height);
    return S_OK;
}

HRESULT VideoWindow::put_Visible(bool visible)
{
    if (!m_widget) return E_UNEXPECTED;
    // A window without an owner would be a top-level window of its own: keep it hidden.
    m_widget->setVisible(visible && m_widget->parentWidget());
    return S_OK;
}

HRESULT VideoWindow::NotifyOwnerMessage(HWND, UINT msg, WPARAM, LPARAM)
{
    if (!m_widget) return E_UNEXPECTED;
    if (msg == WM_PAINT || msg == WM_SIZE) m_widget->update();
    return S_OK;
}

QImage ImageFromDib(const std::uint8_t* data, std::size_t size, const BitmapInfoHeader& h)
{
    const int bpp = h.biBitCount;
    if ((bpp != 24 && bpp != 32) || h.biWidth <= 0 || h.biHeight == 0) return {};
    const int height = std::abs(h.biHeight);
    const std::size_t stride = DibImageSize(h.biWidth, 1, bpp);
    if (stride * std::size_t(height) > size) return {};
    const QImage view(data, h.biWidth, height, qsizetype(stride),
                      bpp == 24 ? QImage::Format_BGR888 : QImage::Format_RGB32);
    // A copy either way: the sample's buffer goes back to its allocator.
    return h.biHeight > 0 ? view.mirrored(false, true) : view.copy();
}

VideoRendererInput::VideoRendererInput(VideoRenderer& owner) : InputPin(owner, "Input"), m_owner(owner) {}

HRESULT VideoRendererInput::CheckMediaType(const MediaType& mt)
{
    const auto vih = mt.VideoInfo();
    if (mt.majortype != MEDIATYPE_Video || !vih) return E_INVALIDARG;
    const int bpp = vih->bmiHeader.biBitCount;
    return (bpp == 24 || bpp == 32) && vih->bmiHeader.biCompression == 0 ? S_OK : E_INVALIDARG;
}

HRESULT VideoRendererInput::Receive(MediaSample& sample)
{
    HRESULT hr = m_owner.WaitForRenderTime(sample);
    // Any result other than S_OK from the wait is passed back, and the sample is not shown.
    if (hr != S_OK) return hr;
    const auto vih = m_mt.VideoInfo();
    if (!vih) return E_UNEXPECTED;
    // The frame is read with the connection's format, not with a header carried by the sample.
    QImage frame = ImageFromDib(sample.Pointer(), std::size_t(sample.GetActualDataLength()), vih->bmiHeader);
    if (!frame.isNull()) m_owner.m_slot->Post(std::move(frame));
    return S_OK;
}

VideoRenderer::VideoRenderer(std::shared_ptr<FrameSlot> slot)
    : RendererFilter(kClassId), m_slot(std::move(slot)), m_input(*this)
{
}

}  // namespace slatix::lensix
