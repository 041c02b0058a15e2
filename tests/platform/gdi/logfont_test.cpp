/*
 * Tests the LOGFONTW helpers, which turn a Windows logical font into exact bytes and back, map it
 * to a QFont and back, and measure or outline text drawn with it. The byte tests need no fonts.
 * The QFont, measuring and outline tests depend on what fonts the machine has, such as DejaVu Sans
 * and the Noto CJK faces. withFace builds every font used here, so each test changes only the
 * fields it checks.
 */
#include "platform/gdi/logfont.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <random>

namespace slatix {
namespace {

LOGFONTW withFace(std::u16string_view face, std::int32_t height)
{
    // Value-initialising zeroes every field and the whole face array, so the copied name is always
    // zero-terminated.
    LOGFONTW lf{};
    lf.lfHeight = height;
    lf.lfWeight = FW_NORMAL;
    // The 31-unit cap keeps the last element of the face array as the terminator; a longer face is
    // cut, not overflowed.
    for (std::size_t i = 0; i < face.size() && i < 31; ++i) lf.lfFaceName[i] = face[i];
    return lf;
}

TEST(LogFontTest, BytesFollowTheWindowsLayout)
{
    // Every field gets a distinct value so that a field written at the wrong offset changes the
    // compared bytes.
    LOGFONTW lf = withFace(u"宋体", -26);
    lf.lfWidth = 0x01020304;
    lf.lfEscapement = 900;
    lf.lfOrientation = -1;
    lf.lfWeight = FW_BOLD;
    lf.lfItalic = 1;
    lf.lfUnderline = 2;
    lf.lfStrikeOut = 3;
    lf.lfCharSet = 134;
    lf.lfOutPrecision = 5;
    lf.lfClipPrecision = 6;
    lf.lfQuality = 7;
    lf.lfPitchAndFamily = 0x31;
    const auto b = LogFontToBytes(lf);
    // Traced from the fields above: -26 gives E6 FF FF FF at offset 0, width 0x01020304 comes out
    // reversed (little-endian), escapement 900 is 84 03, orientation -1 is four FF, FW_BOLD is 700
    // = BC 02, the four single-byte fields follow from offset 20, and the face code units start at
    // offset 28, ending with a zero terminator.
    const std::uint8_t head[] = {0xE6, 0xFF, 0xFF, 0xFF, 0x04, 0x03, 0x02, 0x01, 0x84, 0x03, 0x00, 0x00,
                                 0xFF, 0xFF, 0xFF, 0xFF, 0xBC, 0x02, 0x00, 0x00, 1,    2,    3,    134,
                                 5,    6,    7,    0x31, 0x8B, 0x5B, 0x53, 0x4F, 0x00, 0x00};
    for (std::size_t i = 0; i < std::size(head); ++i) EXPECT_EQ(b[i], head[i]) << "offset " << i;
    // Reading the bytes back must give a struct equal field by field, face included.
    EXPECT_EQ(LogFontFromBytes(b), lf);
}

TEST(LogFontTest, AnyNinetyTwoBytesSurviveTheRoundTrip)
{
    // A fixed seed keeps the 200 random layouts the same on every run.
    std::mt19937 rng(3);
    for (int i = 0; i < 200; ++i) {
        std::array<std::uint8_t, kLogFontSize> raw{};
        for (auto& x : raw) x = std::uint8_t(rng());
        // Because random bytes come back unchanged, the reader must keep every byte as it is,
        // including padding and any face units past the terminator, and never normalise a field.
        EXPECT_EQ(LogFontToBytes(LogFontFromBytes(raw)), raw);
    }
    // All-zero bytes must read as a value-initialised LOGFONTW.
    EXPECT_EQ(LOGFONTW{}, LogFontFromBytes(std::array<std::uint8_t, kLogFontSize>{}));
}

TEST(LogFontTest, HeightsMapToPixelSizes)
{
    // A negative height is the character height, so -40 becomes a pixel size of exactly 40.
    const QFont character = LogFontToQFont(withFace(u"DejaVu Sans", -40));
    EXPECT_EQ(character.pixelSize(), 40);

    // A positive height is the cell: ascent + descent come out at that height.
    const QFont cell = LogFontToQFont(withFace(u"DejaVu Sans", 40));
    // Cell height includes internal leading, so the pixel size must come out below 40.
    EXPECT_LT(cell.pixelSize(), 40);
    EXPECT_NEAR(QFontMetricsF(cell).height(), 40, 1.0);

    const QFont zero = LogFontToQFont(withFace(u"DejaVu Sans", 0));
    // Zero height falls back to the pixel size the application font actually resolves to.
    EXPECT_EQ(zero.pixelSize(), QFontInfo(QGuiApplication::font()).pixelSize());

    // INT32_MIN cannot be negated in 32 bits; the conversion must clamp it to 16384 instead of
    // overflowing.
    EXPECT_EQ(LogFontToQFont(withFace(u"DejaVu Sans", std::numeric_limits<std::int32_t>::min())).pixelSize(), 16384);
    // -0 is the same integer as 0, so this only checks that the fallback size is positive.
    EXPECT_EQ(LogFontToQFont(withFace(u"DejaVu Sans", -0)).pixelSize() > 0, true);
}

TEST(LogFontTest, StyleAndFacesCarryOverWithCjkFallback)
{
    LOGFONTW lf = withFace(u"宋体", -20);
    lf.lfWeight = FW_BOLD;
    lf.lfItalic = 1;
    lf.lfUnderline = 1;
    lf.lfStrikeOut = 1;
    const QFont f = LogFontToQFont(lf);
    EXPECT_EQ(f.weight(), QFont::Bold);
    EXPECT_TRUE(f.italic());
    EXPECT_TRUE(f.underline());
    EXPECT_TRUE(f.strikeOut());
    const QStringList expected = {QStringLiteral("宋体"), QStringLiteral("Noto Serif CJK SC"),
                                  QStringLiteral("Noto Sans CJK SC")};
    // A face name is kept first and followed by both CJK families, serif before sans, so Chinese
    // text still finds glyphs.
    EXPECT_EQ(f.families(), expected);

    lf.lfWeight = 0;
    // A weight of zero (FW_DONTCARE) maps to a normal weight, not to the thinnest one.
    EXPECT_EQ(LogFontToQFont(lf).weight(), QFont::Normal);
    // An empty face adds no family of its own, leaving only the sans CJK fallback.
    EXPECT_EQ(LogFontToQFont(withFace(u"", -20)).families(), QStringList{QStringLiteral("Noto Sans CJK SC")});
}

TEST(LogFontTest, FromQFontFillsTheFieldsAndCutsLongNames)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setWeight(QFont::DemiBold);
    f.setItalic(true);
    // The height is passed separately and stored as given; a QFont does not supply it.
    const LOGFONTW lf = LogFontFromQFont(f, -26);
    EXPECT_EQ(lf.lfHeight, -26);
    // QFont::DemiBold maps to the Windows weight 600.
    EXPECT_EQ(lf.lfWeight, 600);
    EXPECT_EQ(lf.lfItalic, 1);
    EXPECT_EQ(lf.lfUnderline, 0);
    EXPECT_EQ(lf.lfCharSet, DEFAULT_CHARSET);
    EXPECT_EQ(std::u16string(lf.lfFaceName), u"DejaVu Sans");
    EXPECT_EQ(LogFontToQFont(lf).families().front(), QStringLiteral("DejaVu Sans"));

    const LOGFONTW longName = LogFontFromQFont(QFont(QString(40, QChar('x'))), 12);
    // A 40-character family is cut to 31 units, which leaves room for the terminator.
    EXPECT_EQ(std::u16string(longName.lfFaceName), std::u16string(31, u'x'));

    const LOGFONTW ui = SystemIconTitleFont(26);
    // SystemIconTitleFont takes its face from the application font and stores the height argument
    // unchanged.
    EXPECT_EQ(ui.lfHeight, 26);
    EXPECT_EQ(QString::fromStdU16String(ui.lfFaceName), QGuiApplication::font().family());
}

TEST(LogFontTest, OutlineHangsFromTheTopLeftOfItsLayoutBox)
{
    const LOGFONTW lf = withFace(u"DejaVu Sans", -40);
    const QFontMetricsF m(LogFontToQFont(lf));
    const QPointF at(100, 200);
    // The point passed in is the top-left corner of the layout box, not the baseline.
    const QRectF glyphs = TextOutline(QStringLiteral("Hg"), lf, at).boundingRect();
    const QSizeF box = MeasureText(QStringLiteral("Hg"), lf);
    // "H" reaches cap height above the baseline, "g" hangs below it.
    EXPECT_GT(glyphs.top(), at.y());
    // The baseline sits one ascent below the box top, so "H" starts cap height above it; the
    // 2-pixel margin absorbs hinting.
    EXPECT_NEAR(glyphs.top(), at.y() + m.ascent() - m.capHeight(), 2.0);
    EXPECT_GT(glyphs.bottom(), at.y() + m.ascent());
    EXPECT_LE(glyphs.bottom(), at.y() + box.height());
    EXPECT_GE(glyphs.left(), at.x() - 1);
    EXPECT_LE(glyphs.right(), at.x() + box.width() + 1);
    // One line of text measures exactly one line spacing high.
    EXPECT_DOUBLE_EQ(box.height(), m.lineSpacing());
    // Empty text measures 0 by 0 and outlines to an empty path.
    EXPECT_EQ(MeasureText(QString(), lf), QSizeF(0, 0));
    EXPECT_TRUE(TextOutline(QString(), lf, at).isEmpty());
}

TEST(LogFontTest, LinesStackOneLineSpacingApart)
{
    const LOGFONTW lf = withFace(u"DejaVu Sans", -30);
    const double spacing = QFontMetricsF(LogFontToQFont(lf)).lineSpacing();
    const QRectF one = TextOutline(QStringLiteral("W"), lf, QPointF(0, 0)).boundingRect();
    // LF, CRLF and a lone CR each start a new line, and CRLF counts as one break, not two.
    for (const QString& text : {QStringLiteral("W\nW"), QStringLiteral("W\r\nW"), QStringLiteral("W\rW")}) {
        const QRectF two = TextOutline(text, lf, QPointF(0, 0)).boundingRect();
        EXPECT_DOUBLE_EQ(two.top(), one.top());
        // The second line is moved down by exactly one line spacing; its top cannot change the box
        // top because both lines have the same glyph.
        EXPECT_NEAR(two.bottom(), one.bottom() + spacing, 1e-6);
        EXPECT_DOUBLE_EQ(MeasureText(text, lf).height(), 2 * spacing);
    }
    // A trailing newline still adds an empty line, so two breaks give three line spacings.
    EXPECT_DOUBLE_EQ(MeasureText(QStringLiteral("W\nWWW\n"), lf).height(), 3 * spacing);
    // Width is that of the widest line: "WWW" is about three "W"s wide, well above 2.5.
    EXPECT_GT(MeasureText(QStringLiteral("W\nWWW"), lf).width(), 2.5 * MeasureText(QStringLiteral("W"), lf).width());
}

TEST(LogFontTest, ChineseTextHasRealGlyphsWhateverTheFace)
{
    // Missing glyphs would all draw as the same box; real ones differ.
    for (std::u16string_view face : {u"宋体", u"Microsoft YaHei", u"Arial", u""}) {
        const LOGFONTW lf = withFace(face, -32);
        const QPainterPath han = TextOutline(QStringLiteral("汉"), lf, QPointF(0, 0));
        const QPainterPath zi = TextOutline(QStringLiteral("字"), lf, QPointF(0, 0));
        ASSERT_FALSE(han.isEmpty());
        // Boxes drawn for missing glyphs would be alike; outlines with different element counts
        // show real glyphs from the CJK fallback.
        EXPECT_NE(han.elementCount(), zi.elementCount());
        EXPECT_GT(han.boundingRect().height(), 20);
        // At 32 pixels two real ideographs are roughly 64 wide, so anything above 55 rules out
        // narrow placeholders.
        EXPECT_GT(MeasureText(QStringLiteral("汉字"), lf).width(), 55);
    }
}

}  // namespace
}  // namespace slatix
