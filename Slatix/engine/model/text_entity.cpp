#include "Slatix/engine/model/text_entity.h"

#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <utility>

#include "Slatix/engine/model/attribute_table.h"

namespace slatix {

namespace {

// Solves the 3 × 3 system m · x = r by Cramer's rule; nothing when singular.
std::optional<std::array<double, 3>> solve3(const std::array<std::array<double, 3>, 3>& m,
                                            const std::array<double, 3>& r)
{
    const auto det = [](const std::array<std::array<double, 3>, 3>& a) {
        return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
               a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    };
    const double d = det(m);
    if (std::abs(d) < 1e-9) return std::nullopt;
    std::array<double, 3> x{};
    for (int c = 0; c < 3; ++c) {
        auto mc = m;
        for (int row = 0; row < 3; ++row) mc[row][c] = r[row];
        x[c] = det(mc) / d;
    }
    return x;
}

// A stored coordinate q was truncated toward zero from somewhere in [q, q + 1)
// (q > 0), (q - 1, q] (q < 0) or (-1, 1) (q = 0); fitting to the middle of that
// range keeps the fit from drifting half a pixel toward the origin.
double truncationCentre(float q)
{
    if (q > 0) return q + 0.5;
    if (q < 0) return q - 0.5;
    return 0.0;
}

// The affine map that takes `from` onto `to` in the least-squares sense, when the
// two outlines have the same shape and the map explains every point to within
// the whole-pixel truncation of the stored points.
std::optional<QTransform> fitAffine(const std::vector<PathPoint>& from, const std::vector<PathPoint>& to)
{
    if (from.size() != to.size() || from.size() < 3) return std::nullopt;
    double mx = 0, my = 0;
    for (const PathPoint& p : from) mx += p.x, my += p.y;
    mx /= double(from.size());
    my /= double(from.size());
    std::array<std::array<double, 3>, 3> m{};
    std::array<double, 3> rx{}, ry{};
    for (std::size_t i = 0; i < from.size(); ++i) {
        if ((from[i].type & PathPointTypePathTypeMask) != (to[i].type & PathPointTypePathTypeMask)) {
            return std::nullopt;
        }
        const std::array<double, 3> v{from[i].x - mx, from[i].y - my, 1.0};
        const double tx = truncationCentre(to[i].x);
        const double ty = truncationCentre(to[i].y);
        for (int a = 0; a < 3; ++a) {
            for (int b = 0; b < 3; ++b) m[a][b] += v[a] * v[b];
            rx[a] += v[a] * tx;
            ry[a] += v[a] * ty;
        }
    }
    const auto sx = solve3(m, rx);
    const auto sy = solve3(m, ry);
    if (!sx || !sy) return std::nullopt;
    // x' = a (x - mx) + b (y - my) + c
    const QTransform t((*sx)[0], (*sy)[0], (*sx)[1], (*sy)[1], (*sx)[2] - (*sx)[0] * mx - (*sx)[1] * my,
                       (*sy)[2] - (*sy)[0] * mx - (*sy)[1] * my);
    constexpr double kTolerance = 2.0;  // truncation moves a point by less than one pixel per axis
    for (std::size_t i = 0; i < from.size(); ++i) {
        const QPointF q = t.map(QPointF(from[i].x, from[i].y));
        if (std::abs(q.x() - to[i].x) > kTolerance || std::abs(q.y() - to[i].y) > kTolerance) return std::nullopt;
    }
    return t;
}

// The glyph outline of a text in a font at the origin. A board read from a file
// holds the same few texts (labels, headings) many times over, and laying out
// glyphs is most of reading a text, so the outlines of recent texts are kept.
const GdiPath& outlineAtOrigin(const std::u16string& text, const LOGFONTW& font)
{
    using Key = std::pair<std::u16string, std::array<std::uint8_t, kLogFontSize>>;
    constexpr std::size_t kKept = 256;
    thread_local std::map<Key, GdiPath> kept;
    Key key{text, LogFontToBytes(font)};
    if (auto it = kept.find(key); it != kept.end()) return it->second;
    if (kept.size() >= kKept) kept.clear();
    const QString qtext = QString::fromStdU16String(text);
    return kept.emplace(std::move(key), GdiPath::FromPainterPath(TextOutline(qtext, font, QPointF(0, 0))))
        .first->second;
}

}  // namespace

CText::CText() { m_nType = kEntityText; }

CText::CText(int pageId, int aux, HWND view, IEntityOwner* owner)
    : CShapeEntity(kEntityText, pageId, aux, view, owner), m_lfFont(SystemIconTitleFont(kFontHeight))
{
}

void CText::LoadAttributes()
{
    // A finished text stays the engine's current entity; the preview steps of a later
    // drag must not pull its bounds onto the drag rectangle.
    if (m_bCreated) return;
    LoadCommonAttributes(false, false);
    if (const CAttributeTable* attrs = AttributesOrNull(); attrs && attrs->Has(kAttrFont)) {
        m_lfFont = attrs->GetFont(kAttrFont);
    }
}

void CText::SetText(std::u16string text)
{
    m_strText = std::move(text);
    MarkChanged();
    // Create makes the final bounds from the glyph outline; until then the text's
    // laid-out extent stands in.
    const QSizeF size = MeasureText(QText(), m_lfFont);
    const double width = std::max<double>(size.width(), 0.0);
    const double height = std::max<double>(size.height(), 0.0);
    m_rcBounds.right = m_rcBounds.left + int(width);
    m_rcBounds.bottom = m_rcBounds.top + int(height);
}

GdiPath CText::BuildOutline() const
{
    // The font is at 100 %: lay the glyphs out where the bounds' corner is at 100 %
    // and scale the whole outline, so position and glyph size follow the zoom alike.
    const double s = m_nScale > 0 ? m_nScale / 100.0 : 1.0;
    const QPointF topLeft(m_rcBounds.left / s, m_rcBounds.top / s);
    GdiPath path = GdiPath::FromPainterPath(TextOutline(QText(), m_lfFont, topLeft));
    if (s != 1.0) path.Transform(QTransform::fromScale(s, s));
    return path;
}

void CText::Create()
{
    SetOutline(BuildOutline());
    // The glyphs as a board reading the text places them, so a text turned only
    // after its board travelled turns alike on both.
    KeepStoredPrecision();
    m_bCreated = 1;
}

void CText::Draw(QPainter& painter, int, int)
{
    if (m_rcBounds.isNull() || Outline().IsEmpty()) return;
    if (CoverageLayer::KeptCoverageTarget(painter)) {
        const QPainterPath& glyphs = OutlinePainterPath();
        Coverage(kInsideCoverage)
            .Draw(painter, CoverageKey{{double(DrawGeneration())}}, PenColor(), glyphs.controlPointRect(),
                  [&](QPainter& p, const QColor& c) { FillClipped(p, glyphs, c, true); });
        return;
    }
    CoverageBatch::Flush();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    ApplyEraseClip(painter);
    painter.fillPath(OutlinePainterPath(), PenColor());
    painter.restore();
}

void CText::CopyKindFields(const CShapeEntity& s)
{
    if (auto* t = dynamic_cast<const CText*>(&s)) {
        m_strText = t->m_strText;
        m_lfFont = t->m_lfFont;
    }
}

bool CText::SameKindState(const CEntity& image) const
{
    const auto& t = static_cast<const CText&>(image);
    return m_strText == t.m_strText && std::memcmp(&m_lfFont, &t.m_lfFont, sizeof m_lfFont) == 0;
}

void CText::rebuildReadOutline()
{
    if (m_strText.empty()) return;
    const GdiPath& fresh = outlineAtOrigin(m_strText, m_lfFont);
    if (Outline().IsEmpty()) {
        // Nothing stored to follow: lay the text out at the bounds, as Create does.
        if (!fresh.IsEmpty()) SetOutline(BuildOutline());
        return;
    }
    // When this machine's fonts give a different outline, the stored one is kept.
    const std::vector<PathPoint>& stored = Outline().Points();
    if (const auto fit = fitAffine(fresh.Points(), stored)) {
        std::vector<PathPoint> placed = fresh.Points();
        for (std::size_t i = 0; i < placed.size(); ++i) {
            const QPointF q = fit->map(QPointF(placed[i].x, placed[i].y));
            // Saving again must write the same whole pixels: a coordinate the fit put
            // across a pixel boundary is pulled back to the stored one.
            placed[i].x = std::trunc(float(q.x())) == stored[i].x ? float(q.x()) : stored[i].x;
            placed[i].y = std::trunc(float(q.y())) == stored[i].y ? float(q.y()) : stored[i].y;
            placed[i].type = stored[i].type;
        }
        SetOutline(GdiPath::FromPoints(std::move(placed)));
    }
}

void CText::KeepStoredPrecision()
{
    std::vector<PathPoint> points = Outline().Points();
    for (PathPoint& p : points) {
        p.x = std::isfinite(p.x) ? std::trunc(p.x) : 0.0f;
        p.y = std::isfinite(p.y) ? std::trunc(p.y) : 0.0f;
    }
    SetOutline(GdiPath::FromPoints(std::move(points)));
    rebuildReadOutline();
    RefreshBounds();
}

bool CText::Serialize(Archive& ar, bool noData)
{
    if (!CEntity::Serialize(ar, noData)) return false;
    if (ar.IsStoring()) {
        ar.WriteString(m_strText);
        ar.WriteBytes(LogFontToBytes(m_lfFont));
        return true;
    }
    m_strText = ar.ReadString();
    const std::vector<std::uint8_t> font = ar.ReadBytes(kLogFontSize);
    m_lfFont = LogFontFromBytes(std::span<const std::uint8_t, kLogFontSize>(font.data(), kLogFontSize));
    rebuildReadOutline();
    return true;
}

}  // namespace slatix
