#pragma once
// One solid-colour fill of an entity (its inside, its pen's area, an arrow head),
// kept as the coverage the raster engine computed for it, so a redraw blends the
// kept coverage instead of running the rasterizer again. UI thread only.
//
// The coverage is what QPainter itself produced: the same painting, in opaque
// white, onto a transparent scratch image of the target's size at the same place.
// Blending it with the fill's colour is the raster engine's solid source-over,
// so the pixels are the ones a direct draw gives.

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <array>
#include <cstdint>
#include <vector>

namespace slatix {

// Everything a fill's coverage depends on besides the painter: the caller's own
// summary of its geometry (path generation, pen width, end points).
struct CoverageKey
{
    std::array<double, 6> values{};
    bool operator==(const CoverageKey&) const = default;
};

class CoverageLayer;

// Kept coverage blended while a batch is open on a painter is queued and blended
// band by band of rows when the batch closes (or something paints directly), so
// a page of many small fills touches each part of the target image once while it
// is in the cache. Painting onto the target other than through CoverageLayer must
// call Flush first. One batch at a time; UI thread only.
class CoverageBatch
{
public:
    // Opens on a painter CoverageLayer can blend for; does nothing otherwise, or
    // while another batch is open.
    explicit CoverageBatch(QPainter& painter);
    ~CoverageBatch();
    CoverageBatch(const CoverageBatch&) = delete;
    CoverageBatch& operator=(const CoverageBatch&) = delete;
    // Blends everything queued in the open batch, if any.
    static void Flush();

private:
    friend class CoverageLayer;
    struct Cursor
    {
        int row = 0;
        std::size_t offset = 0;
    };
    struct Queued
    {
        const CoverageLayer* layer;
        std::uint32_t colour;
        Cursor at;
    };
    static CoverageBatch* open();
    QImage* m_target = nullptr;
    std::vector<Queued> m_queue;
};

class CoverageLayer
{
public:
    // Paints through `paint(painter, colour)`, which must draw only with `colour`
    // (solid pen or brush) inside `bounds` (device pixels). A painter onto a plain
    // image, untransformed and unclipped, gets the kept coverage: the first draw of
    // a key paints directly, the second keeps the coverage, later ones blend it.
    // Any other painter is painted directly.
    template <class Paint>
    void Draw(QPainter& painter, const CoverageKey& key, const QColor& colour, const QRectF& bounds, Paint&& paint)
    {
        QImage* target = KeptCoverageTarget(painter);
        if (!target) {
            CoverageBatch::Flush();
            paint(painter, colour);
            return;
        }
        const QSize device = target->size();
        if (m_kept && key == m_key && device == m_device) {
            blend(*target, colour);
            return;
        }
        CoverageBatch::Flush();
        if (!m_kept && m_drawnOnce && key == m_key && device == m_device) {
            QPainter& scratch = beginCapture(device, bounds);
            paint(scratch, QColor(Qt::white));
            endCapture();
            blend(*target, colour);
            return;
        }
        forget();
        m_key = key;
        m_device = device;
        m_drawnOnce = true;
        paint(painter, colour);
    }

    // The image a painter draws on when kept coverage can stand in for its
    // drawing; null otherwise.
    static QImage* KeptCoverageTarget(const QPainter& painter);
    void forget();
    std::size_t KeptBytes() const { return m_runs.size(); }

private:
    friend class CoverageBatch;
    using Cursor = CoverageBatch::Cursor;
    static std::uint32_t solidColour(const QColor& colour);
    QPainter& beginCapture(QSize device, const QRectF& bounds);
    void endCapture();
    void blend(QImage& target, const QColor& colour) const;
    // Blends rows from `at` to `lastRow` and leaves `at` after them.
    void blendRows(uchar* bits, qsizetype stride, std::uint32_t colour, Cursor& at, int lastRow) const;

    CoverageKey m_key;
    QSize m_device;
    bool m_drawnOnce = false;
    bool m_kept = false;
    QRect m_box;                       // the rows and columns the runs cover
    std::vector<std::uint8_t> m_runs;  // per row, see coverage_layer.cpp
};

}  // namespace slatix
