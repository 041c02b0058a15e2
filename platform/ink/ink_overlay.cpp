/*
 * Collects ink strokes from a view's mouse and pen input through an event filter that never
 * consumes events. A left press, taken only while enabled and idle, sets m_source and starts a
 * stroke. Moves and the release are taken only from that same source, so the mouse events Qt makes
 * from a pen cannot add to or end a pen stroke. Each point is converted from client pixels to ink
 * space and also drawn by the live widget. A release adds the last point and emits the stroke, and
 * drop resets the state for the next stroke.
 */
#include "platform/ink/ink_overlay.h"

#include <QAbstractScrollArea>
#include <QMouseEvent>
#include <QTabletEvent>
#include <QWidget>

#include "platform/ink/live_ink_widget.h"

namespace slatix {
namespace {

QWidget* InputWidgetOf(QWidget* view)
{
    // For a scroll area, input arrives at its viewport, so positions are viewport pixels; any
    // other view is watched directly.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(view)) {
        return area->viewport();
    }
    return view;
}

}  // namespace

InkOverlay::InkOverlay(QWidget* view) : QObject(view), m_target(InputWidgetOf(view))
{
    // Registering the shared_ptr type lets Stroke travel over queued connections.
    qRegisterMetaType<std::shared_ptr<slatix::InkStroke>>();
    if (m_target) {
        m_target->installEventFilter(this);
        // Without a target, m_live stays null and every live-drawing call below is skipped.
        m_live = new LiveInkWidget(m_target);  // owned by the view's widget tree
    }
}

InkOverlay::~InkOverlay()
{
    // The live widget belongs to the view, which may outlive us.
    delete m_live.data();
}

void InkOverlay::SetEnabled(bool enabled)
{
    m_enabled = enabled;
    if (!enabled) {
        drop();
    }
}

bool InkOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_target) {
        return false;
    }
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            const auto* e = static_cast<QMouseEvent*>(event);
            // The Source::None check makes a second press during a stroke do nothing.
            if (m_enabled && m_source == Source::None && e->button() == Qt::LeftButton) {
                begin(Source::Mouse, e->position(), 1.0f);
            }
            break;
        }
        case QEvent::MouseMove: {
            const auto* e = static_cast<QMouseEvent*>(event);
            // Once the left button is no longer held, moves stop adding points, even before the
            // release arrives.
            if (m_source == Source::Mouse && (e->buttons() & Qt::LeftButton)) {
                extend(e->position(), 1.0f);
            }
            break;
        }
        case QEvent::MouseButtonRelease: {
            const auto* e = static_cast<QMouseEvent*>(event);
            if (m_source == Source::Mouse && e->button() == Qt::LeftButton) {
                extend(e->position(), 1.0f);
                finish();
            }
            break;
        }
        // A pen's events come first; the mouse events Qt then makes from them are
        // ignored above because the stroke's source is the tablet.
        case QEvent::TabletPress: {
            const auto* e = static_cast<QTabletEvent*>(event);
            if (m_enabled && m_source == Source::None && e->button() == Qt::LeftButton) {
                begin(Source::Tablet, e->position(), static_cast<float>(e->pressure()));
            }
            break;
        }
        case QEvent::TabletMove: {
            const auto* e = static_cast<QTabletEvent*>(event);
            if (m_source == Source::Tablet) {
                extend(e->position(), static_cast<float>(e->pressure()));
            }
            break;
        }
        case QEvent::TabletRelease: {
            const auto* e = static_cast<QTabletEvent*>(event);
            if (m_source == Source::Tablet) {
                // The pen reports no pressure once lifted; the last point keeps the last touch's.
                extend(e->position(), m_points.empty() ? 1.0f : m_points.back().pressure);
                finish();
            }
            break;
        }
        default:
            break;
    }
    // Always false, so the view still gets every event.
    return false;
}

void InkOverlay::begin(Source source, const QPointF& pixel, float pressure)
{
    m_source = source;
    m_points.clear();
    const QPointF ink = m_renderer.PixelToInkSpace(pixel);
    m_points.push_back({ink.x(), ink.y(), pressure});
    m_lastPixel = pixel;
    if (m_live) {
        m_live->Begin(pixel, m_defaults.color, m_renderer.InkWidthToPixels(m_defaults.width));
    }
}

void InkOverlay::extend(const QPointF& pixel, float pressure)
{
    // A move to the same pixel as the last point adds nothing. A release at that pixel therefore
    // adds no closing point either.
    if (pixel == m_lastPixel) {
        return;
    }
    const QPointF ink = m_renderer.PixelToInkSpace(pixel);
    m_points.push_back({ink.x(), ink.y(), pressure});
    m_lastPixel = pixel;
    if (m_live) {
        m_live->LineTo(pixel);
    }
}

void InkOverlay::finish()
{
    auto stroke = std::make_shared<InkStroke>(std::move(m_points), m_defaults);
    // drop runs before the emit, so a receiver already sees Collecting() false and can start a new
    // stroke.
    drop();
    emit Stroke(std::move(stroke));
}

void InkOverlay::drop()
{
    m_source = Source::None;
    m_points.clear();
    if (m_live) {
        m_live->End();
    }
}

}  // namespace slatix
