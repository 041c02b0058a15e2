/*
 * Converts LOGFONTW to and from its 92 stored bytes through ByteWriter and ByteReader, and maps it
 * onto a QFont. The mapping builds a family list with CJK fallbacks and works out a pixel size
 * from lfHeight. TextOutline and MeasureText both build the QFont that way, split the text at line
 * breaks, and place lines one line spacing apart, so their boxes agree.
 */
#include "platform/gdi/logfont.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <cmath>

#include "lib/bytes/byte_reader.h"
#include "lib/bytes/byte_writer.h"

namespace slatix {

namespace {

// Limits for clampPixelSize.
constexpr int kMinPixelSize = 1;
constexpr int kMaxPixelSize = 16384;
// Metrics for the cell-height conversion are taken at this size, large enough that
// rounding in the font's metrics does not show.
constexpr int kReferencePixelSize = 256;

QString faceName(const LOGFONTW& lf)
{
    // The name ends at the first NUL, or after all 32 units when there is none.
    const auto end = std::find(std::begin(lf.lfFaceName), std::end(lf.lfFaceName), u'\0');
    return QString::fromUtf16(lf.lfFaceName, end - std::begin(lf.lfFaceName));
}

// Windows Chinese faces that are not installed here, mapped to the Noto CJK face
// of the same kind (serif for the Song/Fang Song/Kai faces, sans for the rest).
QString cjkStandIn(const QString& face)
{
    static const QStringList serif = {QStringLiteral("SimSun"), QStringLiteral("NSimSun"),  QStringLiteral("宋体"),
                                      QStringLiteral("新宋体"), QStringLiteral("FangSong"), QStringLiteral("仿宋"),
                                      QStringLiteral("KaiTi"),  QStringLiteral("楷体")};
    static const QStringList sans = {QStringLiteral("SimHei"), QStringLiteral("黑体"),
                                     QStringLiteral("Microsoft YaHei"), QStringLiteral("微软雅黑")};
    // Matching ignores case. An unknown face gives an empty string, which the caller then skips.
    if (serif.contains(face, Qt::CaseInsensitive)) return QStringLiteral("Noto Serif CJK SC");
    if (sans.contains(face, Qt::CaseInsensitive)) return QString::fromLatin1(kCjkFallbackFamily);
    return QString();
}

int clampPixelSize(double px)
{
    // The negated test sends NaN and anything below 1 to 1. For example, 12.5 rounds to 13 and
    // 20000 becomes 16384.
    if (!(px >= kMinPixelSize)) return kMinPixelSize;
    return static_cast<int>(std::lround(std::min<double>(px, kMaxPixelSize)));
}

int defaultPixelSize()
{
    const QFontInfo info(QGuiApplication::font());
    // QFontInfo reports −1 when the font was sized in points, so 16 pixels is used then.
    return info.pixelSize() > 0 ? info.pixelSize() : 16;
}

QStringList splitLines(const QString& text)
{
    // "\r\n" is tried first, so a CRLF counts as one break, not two with an empty line between
    // them.
    static const QRegularExpression breaks(QStringLiteral("\r\n|\n|\r"));
    return text.split(breaks);
}

}  // namespace

std::array<std::uint8_t, kLogFontSize> LogFontToBytes(const LOGFONTW& lf)
{
    // Five int32 fields (20 bytes), eight bytes and 32 UTF-16 units (64 bytes) fill exactly 92.
    std::array<std::uint8_t, kLogFontSize> out{};
    auto w = bytes::ByteWriter::Filling(out);
    for (std::int32_t v : {lf.lfHeight, lf.lfWidth, lf.lfEscapement, lf.lfOrientation, lf.lfWeight}) w.i32(v);
    for (std::uint8_t v : {lf.lfItalic, lf.lfUnderline, lf.lfStrikeOut, lf.lfCharSet, lf.lfOutPrecision,
                           lf.lfClipPrecision, lf.lfQuality, lf.lfPitchAndFamily}) {
        w.u8(v);
    }
    // All 32 units are written, including anything after the NUL, so the bytes survive a round
    // trip.
    w.utf16({lf.lfFaceName, std::size(lf.lfFaceName)});
    return out;
}

LOGFONTW LogFontFromBytes(std::span<const std::uint8_t, kLogFontSize> bytes)
{
    bytes::ByteReader r(bytes);
    // Reads back in the same field order that LogFontToBytes writes.
    LOGFONTW lf;
    lf.lfHeight = r.i32();
    lf.lfWidth = r.i32();
    lf.lfEscapement = r.i32();
    lf.lfOrientation = r.i32();
    lf.lfWeight = r.i32();
    lf.lfItalic = r.u8();
    lf.lfUnderline = r.u8();
    lf.lfStrikeOut = r.u8();
    lf.lfCharSet = r.u8();
    lf.lfOutPrecision = r.u8();
    lf.lfClipPrecision = r.u8();
    lf.lfQuality = r.u8();
    lf.lfPitchAndFamily = r.u8();
    for (char16_t& c : lf.lfFaceName) c = static_cast<char16_t>(r.u16());
    return lf;
}

QFont LogFontToQFont(const LOGFONTW& lf)
{
    QFont font;
    const QString face = faceName(lf);
    QStringList families;
    if (!face.isEmpty()) families << face;
    const QString standIn = cjkStandIn(face);
    if (!standIn.isEmpty()) families << standIn;
    families << QString::fromLatin1(kCjkFallbackFamily);
    // For example, "SimHei" gives SimHei, Noto Sans CJK SC and Noto Sans CJK SC, which becomes two
    // entries.
    families.removeDuplicates();
    font.setFamilies(families);

    // Weights above 1000 are capped; zero or negative weights become normal.
    font.setWeight(lf.lfWeight <= 0 ? QFont::Normal : QFont::Weight(std::min<std::int32_t>(lf.lfWeight, 1000)));
    font.setItalic(lf.lfItalic != 0);
    font.setUnderline(lf.lfUnderline != 0);
    font.setStrikeOut(lf.lfStrikeOut != 0);

    const double height = std::abs(static_cast<double>(lf.lfHeight));
    if (lf.lfHeight < 0) {
        font.setPixelSize(clampPixelSize(height));
    } else if (lf.lfHeight > 0) {
        // The em size is scaled by the ratio of cell height to em measured at the reference size.
        // For example, with lfHeight 20 and a cell of 320 at 256 px, the result is 20·256/320 = 16
        // px.
        font.setPixelSize(kReferencePixelSize);
        const double cell = QFontMetricsF(font).height();
        // If the font reports no height, lfHeight itself is taken as the em size.
        font.setPixelSize(clampPixelSize(cell > 0 ? height * kReferencePixelSize / cell : height));
    } else {
        font.setPixelSize(defaultPixelSize());
    }
    return font;
}

LOGFONTW LogFontFromQFont(const QFont& font, std::int32_t height)
{
    LOGFONTW lf;
    lf.lfHeight = height;
    lf.lfWeight = font.weight();
    lf.lfItalic = font.italic() ? 1 : 0;
    lf.lfUnderline = font.underline() ? 1 : 0;
    lf.lfStrikeOut = font.strikeOut() ? 1 : 0;
    lf.lfCharSet = DEFAULT_CHARSET;
    const QString family = font.family();
    // At most 31 units are copied, so the face name always keeps a terminating NUL from the
    // zero-initialised array.
    const auto n = std::min<qsizetype>(family.size(), std::size(lf.lfFaceName) - 1);
    for (qsizetype i = 0; i < n; ++i) lf.lfFaceName[i] = family.at(i).unicode();
    return lf;
}

LOGFONTW SystemIconTitleFont(std::int32_t height) { return LogFontFromQFont(QGuiApplication::font(), height); }

QPainterPath TextOutline(const QString& text, const LOGFONTW& font, const QPointF& topLeft)
{
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    if (text.isEmpty()) return path;
    const QFont qfont = LogFontToQFont(font);
    const QFontMetricsF metrics(qfont);
    const QStringList lines = splitLines(text);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Line i sits i line spacings below topLeft, with its baseline one ascent lower.
        const QPointF baseline(topLeft.x(), topLeft.y() + i * metrics.lineSpacing() + metrics.ascent());
        path.addText(baseline, qfont, lines[i]);
    }
    // The fill rule is set again after addText has added the glyphs.
    path.setFillRule(Qt::WindingFill);
    return path;
}

QSizeF MeasureText(const QString& text, const LOGFONTW& font)
{
    if (text.isEmpty()) return QSizeF(0, 0);
    const QFontMetricsF metrics(LogFontToQFont(font));
    const QStringList lines = splitLines(text);
    qreal width = 0;
    // A trailing break adds an empty line. For example, "a\n" measures two lines high.
    for (const QString& line : lines) width = std::max(width, metrics.horizontalAdvance(line));
    return QSizeF(width, lines.size() * metrics.lineSpacing());
}

}  // namespace slatix
