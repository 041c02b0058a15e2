#pragma once
// The 92-byte LOGFONTW that board files and the attribute table carry verbatim,
// and its mapping onto Qt fonts and glyph outlines.
//
// Font functions need a QGuiApplication (the font database lives there).

#include <QFont>
#include <QPainterPath>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <array>
#include <cstdint>
#include <span>

namespace slatix {

struct LOGFONTW
{
    std::int32_t lfHeight = 0;
    std::int32_t lfWidth = 0;
    std::int32_t lfEscapement = 0;
    std::int32_t lfOrientation = 0;
    std::int32_t lfWeight = 0;
    std::uint8_t lfItalic = 0;
    std::uint8_t lfUnderline = 0;
    std::uint8_t lfStrikeOut = 0;
    std::uint8_t lfCharSet = 0;
    std::uint8_t lfOutPrecision = 0;
    std::uint8_t lfClipPrecision = 0;
    std::uint8_t lfQuality = 0;
    std::uint8_t lfPitchAndFamily = 0;
    char16_t lfFaceName[32] = {};  // NUL-terminated unless all 32 are used
    friend bool operator==(const LOGFONTW&, const LOGFONTW&) = default;
};
static_assert(sizeof(LOGFONTW) == 92, "LOGFONTW is stored byte for byte");

constexpr std::size_t kLogFontSize = 92;
constexpr std::int32_t FW_NORMAL = 400;
constexpr std::int32_t FW_BOLD = 700;
constexpr std::uint8_t DEFAULT_CHARSET = 1;
// The CJK font every face falls back to, so Chinese text always has glyphs.
inline constexpr char kCjkFallbackFamily[] = "Noto Sans CJK SC";

// Little-endian, field by field, in declaration order.
std::array<std::uint8_t, kLogFontSize> LogFontToBytes(const LOGFONTW& lf);
LOGFONTW LogFontFromBytes(std::span<const std::uint8_t, kLogFontSize> bytes);

// Face name first, then a CJK face of the same style for well-known Windows
// Chinese faces (SimSun, SimHei, Microsoft YaHei, …), then kCjkFallbackFamily;
// fontconfig fills any glyph still missing. Size is always in pixels:
//  - lfHeight < 0: character (em) height |lfHeight|;
//  - lfHeight > 0: cell height; the em size is scaled so the font's ascent +
//    descent equals lfHeight (GDI's internal leading is taken as that difference);
//  - lfHeight == 0: the application font's pixel size.
// Pixel sizes are kept within 1…16384. Weight 0 means normal, otherwise the
// LOGFONT weight is Qt's weight (same 1–1000 scale). Italic, underline and
// strike-out carry over; width, escapement, orientation, charset, precision,
// quality and pitch are kept only in the bytes.
QFont LogFontToQFont(const LOGFONTW& lf);
// lfHeight = height; weight, italic, underline, strike-out and the first family
// (cut to 31 UTF-16 units) from the font; charset DEFAULT_CHARSET, the rest 0.
LOGFONTW LogFontFromQFont(const QFont& font, std::int32_t height);
// The application's UI font with that lfHeight.
LOGFONTW SystemIconTitleFont(std::int32_t height);

// Glyph outlines (winding fill) of the text, laid out so the top-left of its
// layout box sits at topLeft: each line's baseline is one ascent below the line's
// top, lines (split at \r\n, \n or \r) one line spacing apart. No extra leading
// margin is added on the left.
QPainterPath TextOutline(const QString& text, const LOGFONTW& font, const QPointF& topLeft);
// Size of that layout box: the widest line's advance by the number of lines times
// the line spacing; (0, 0) for empty text.
QSizeF MeasureText(const QString& text, const LOGFONTW& font);

}  // namespace slatix
