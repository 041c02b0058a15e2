#pragma once
// Our tablet ink overlay: attached to a drawing view, it collects strokes from
// the mouse and from pens (with pressure) while enabled, shows the stroke being
// drawn, and hands each finished stroke to whoever listens to Stroke.

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <memory>
#include <vector>

#include "platform/ink/ink_renderer.h"
#include "platform/ink/ink_stroke.h"

class QWidget;

namespace slatix {

class LiveInkWidget;

// UI thread only.
//
// The overlay watches the view's mouse and tablet events through an event
// filter and never consumes them: the view sees every press, move and release
// as before. A view that is a scroll area is watched through its viewport, so
// positions are client pixels either way. The stroke in progress is drawn by a
// transparent child widget that lets the mouse through; the finished stroke is
// not drawn: the receiver of Stroke draws it.
//
// Ownership: a Qt child of the view.
class InkOverlay : public QObject
{
    Q_OBJECT
public:
    explicit InkOverlay(QWidget* view);
    ~InkOverlay() override;

    // Collection starts disabled. Disabling drops a stroke in progress.
    void SetEnabled(bool enabled);
    bool Enabled() const { return m_enabled; }
    // Whether a stroke is being drawn right now.
    bool Collecting() const { return m_source != Source::None; }

    // What new strokes are made with; changes apply from the next stroke.
    InkDrawingAttributes& DefaultDrawingAttributes() { return m_defaults; }
    InkStrokes& Ink() { return m_ink; }
    InkRenderer& Renderer() { return m_renderer; }

signals:
    // A finished stroke (button or pen released), in ink space, with a new id
    // and a copy of the default attributes. It is not yet in Ink(): the
    // receiver adds it.
    void Stroke(std::shared_ptr<slatix::InkStroke> stroke);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Source { None, Mouse, Tablet };

    void begin(Source source, const QPointF& pixel, float pressure);
    void extend(const QPointF& pixel, float pressure);
    void finish();
    void drop();

    QPointer<QWidget> m_target;
    QPointer<LiveInkWidget> m_live;
    bool m_enabled = false;
    InkDrawingAttributes m_defaults;
    InkStrokes m_ink;
    InkRenderer m_renderer;
    Source m_source = Source::None;
    std::vector<InkPoint> m_points;  // ink space
    QPointF m_lastPixel;
};

}  // namespace slatix

Q_DECLARE_METATYPE(std::shared_ptr<slatix::InkStroke>)
