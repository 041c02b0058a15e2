#include "Slatix/engine/model/coverage_layer.h"

#include <QRgba64>
#include <algorithm>
#include <optional>

namespace slatix {

// Runs, row after row, each row exactly m_box.width() pixels long:
//   a byte below 0x80 is n - 1 for n literal coverage bytes that follow it;
//   a byte from 0x80 is 0x80 + n - 1 for n pixels of the one coverage byte after it.
// Inside and outside of a fill are long runs of 255 and 0; only the antialiased
// edge pixels are stored one by one.

namespace {

constexpr int kMaxRun = 128;

// x * a / 255 per channel, rounded as the raster engine rounds.
inline std::uint32_t byteMul(std::uint32_t x, std::uint32_t a)
{
    std::uint64_t t = ((std::uint64_t(x) | (std::uint64_t(x) << 24)) & 0x00ff00ff00ff00ffULL) * a;
    t = (t + ((t >> 8) & 0x00ff00ff00ff00ffULL) + 0x0080008000800080ULL) >> 8;
    t &= 0x00ff00ff00ff00ffULL;
    return std::uint32_t(t) | std::uint32_t(t >> 24);
}

// Solid source-over of a premultiplied colour with a coverage.
inline std::uint32_t over(std::uint32_t dest, std::uint32_t colour, std::uint32_t coverage)
{
    const std::uint32_t src = coverage == 255 ? colour : byteMul(colour, coverage);
    return src + byteMul(dest, 255 - (src >> 24));
}

struct Scratch
{
    QImage image;
    std::optional<QPainter> painter;
};

Scratch& scratch()
{
    static Scratch s;
    return s;
}

void appendRow(std::vector<std::uint8_t>& out, const std::uint32_t* pixels, int width)
{
    int x = 0;
    while (x < width) {
        const std::uint8_t v = std::uint8_t(pixels[x] >> 24);
        int run = 1;
        while (x + run < width && run < kMaxRun && std::uint8_t(pixels[x + run] >> 24) == v) ++run;
        if (run >= 3 || v == 0 || v == 255) {
            out.push_back(std::uint8_t(0x80 + run - 1));
            out.push_back(v);
            x += run;
            continue;
        }
        // Literals up to the next run of three equal values (or a full or empty pixel).
        const std::size_t head = out.size();
        out.push_back(0);
        int n = 0;
        while (x < width && n < kMaxRun) {
            const std::uint8_t c = std::uint8_t(pixels[x] >> 24);
            if (c == 0 || c == 255) break;
            if (x + 2 < width && std::uint8_t(pixels[x + 1] >> 24) == c && std::uint8_t(pixels[x + 2] >> 24) == c)
                break;
            out.push_back(c);
            ++x;
            ++n;
        }
        out[head] = std::uint8_t(n - 1);
    }
}

}  // namespace

QImage* CoverageLayer::KeptCoverageTarget(const QPainter& painter)
{
    QPaintDevice* device = painter.device();
    if (!device || device->devType() != QInternal::Image) return nullptr;
    auto* image = static_cast<QImage*>(device);
    if (image->format() != QImage::Format_ARGB32_Premultiplied || !image->isDetached()) return nullptr;
    if (!painter.deviceTransform().isIdentity() || painter.hasClipping()) return nullptr;
    if (painter.compositionMode() != QPainter::CompositionMode_SourceOver || painter.opacity() != 1.0) return nullptr;
    if (!painter.testRenderHint(QPainter::Antialiasing)) return nullptr;
    return image;
}

void CoverageLayer::forget()
{
    m_drawnOnce = false;
    m_kept = false;
    m_box = {};
    m_runs.clear();
    m_runs.shrink_to_fit();
}

QPainter& CoverageLayer::beginCapture(QSize device, const QRectF& bounds)
{
    Scratch& s = scratch();
    if (s.image.size() != device) {
        s.painter.reset();
        s.image = QImage(device, QImage::Format_ARGB32_Premultiplied);
    }
    m_box = bounds.toAlignedRect().adjusted(-2, -2, 2, 2).intersected(s.image.rect());
    for (int y = m_box.top(); y <= m_box.bottom(); ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(s.image.scanLine(y));
        std::fill_n(row + m_box.left(), m_box.width(), 0u);
    }
    // The painter stays open between captures: starting one on an image of the
    // board's size costs more than most fills. Every paint leaves its state as it
    // found it.
    if (!s.painter) {
        s.painter.emplace(&s.image);
        s.painter->setRenderHint(QPainter::Antialiasing, true);
    }
    return *s.painter;
}

void CoverageLayer::endCapture()
{
    const Scratch& s = scratch();
    m_runs.clear();
    for (int y = m_box.top(); y <= m_box.bottom(); ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(s.image.constScanLine(y));
        appendRow(m_runs, row + m_box.left(), m_box.width());
    }
    m_runs.shrink_to_fit();
    m_kept = true;
}

std::uint32_t CoverageLayer::solidColour(const QColor& colour)
{
    // The raster engine's solid colour: premultiplied at 16 bits, then to 8.
    return qPremultiply(colour.rgba64()).toArgb32();
}

void CoverageLayer::blendRows(uchar* bits, qsizetype stride, std::uint32_t c, Cursor& at, int lastRow) const
{
    const bool opaque = (c >> 24) == 255;
    const std::uint8_t* in = m_runs.data() + at.offset;
    const std::uint8_t* end = m_runs.data() + m_runs.size();
    const int width = m_box.width();
    for (; at.row <= lastRow && in < end; ++at.row) {
        auto* d = reinterpret_cast<std::uint32_t*>(bits + stride * at.row) + m_box.left();
        int x = 0;
        while (x < width && in + 1 < end) {
            const std::uint8_t token = *in++;
            const int n = (token & 0x7F) + 1;
            if (token & 0x80) {
                const std::uint8_t v = *in++;
                if (v == 255 && opaque) {
                    std::fill_n(d + x, n, c);
                } else if (v != 0) {
                    for (int i = 0; i < n; ++i) d[x + i] = over(d[x + i], c, v);
                }
            } else {
                for (int i = 0; i < n; ++i) d[x + i] = over(d[x + i], c, in[i]);
                in += n;
            }
            x += n;
        }
    }
    at.offset = std::size_t(in - m_runs.data());
}

void CoverageLayer::blend(QImage& target, const QColor& colour) const
{
    const std::uint32_t c = solidColour(colour);
    if ((c >> 24) == 0 || m_box.isEmpty()) return;
    if (CoverageBatch* batch = CoverageBatch::open(); batch && batch->m_target == &target) {
        batch->m_queue.push_back({this, c, {m_box.top(), 0}});
        return;
    }
    Cursor at{m_box.top(), 0};
    blendRows(target.bits(), target.bytesPerLine(), c, at, m_box.bottom());
}

// ---- batches ------------------------------------------------------------------

namespace {
CoverageBatch* g_openBatch = nullptr;
// Rows blended together: a band of the board small enough to stay in the cache
// while every queued fill that reaches into it is blended.
constexpr int kBandRows = 32;
}  // namespace

CoverageBatch* CoverageBatch::open() { return g_openBatch; }

CoverageBatch::CoverageBatch(QPainter& painter)
{
    if (g_openBatch) return;
    m_target = CoverageLayer::KeptCoverageTarget(painter);
    if (m_target) g_openBatch = this;
}

CoverageBatch::~CoverageBatch()
{
    if (g_openBatch != this) return;
    Flush();
    g_openBatch = nullptr;
}

void CoverageBatch::Flush()
{
    CoverageBatch* batch = g_openBatch;
    if (!batch || batch->m_queue.empty()) return;
    auto& queue = batch->m_queue;
    int top = batch->m_target->height();
    int bottom = -1;
    for (const Queued& q : queue) {
        top = std::min(top, q.layer->m_box.top());
        bottom = std::max(bottom, q.layer->m_box.bottom());
    }
    uchar* bits = batch->m_target->bits();
    const qsizetype stride = batch->m_target->bytesPerLine();
    for (int band = top; band <= bottom; band += kBandRows) {
        const int last = std::min(bottom, band + kBandRows - 1);
        for (Queued& q : queue) {
            if (q.at.row > last || q.at.row > q.layer->m_box.bottom()) continue;
            q.layer->blendRows(bits, stride, q.colour, q.at, std::min(last, q.layer->m_box.bottom()));
        }
    }
    queue.clear();
}

}  // namespace slatix
