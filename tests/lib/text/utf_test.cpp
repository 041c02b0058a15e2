/*
 * Pins the UTF-8 and UTF-16 converters in both directions: each strict function must refuse
 * malformed input, while each lenient one substitutes U+FFFD and keeps every valid character after
 * the bad part. Table-driven cases cover malformed UTF-8, the first and last code points of each
 * encoded length and around the surrogate gap, and unpaired UTF-16 surrogates. Hex prints the
 * input bytes in each failure message.
 */
#include "lib/text/utf.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace slatix {
namespace {

// Renders each byte as two upper-case hex digits and a space, so "\xC3\x28" prints as "C3 28 "
// with the trailing space kept.
std::string Hex(std::string_view bytes)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : bytes) {
        // The cast stops bytes above 0x7F from sign-extending where char is signed, which would
        // index kDigits out of range after the shift.
        const auto b = static_cast<unsigned char>(c);
        out += kDigits[b >> 4];
        out += kDigits[b & 0xF];
        out += ' ';
    }
    return out;
}

// Each malformed input with what the lenient decoder makes of it: one U+FFFD per
// maximal ill-formed subsequence, and every valid character around it kept.
TEST(Utf8Decoding, MalformedInputIsRefusedOrReplacedWithoutLosingTheNextCharacter)
{
    const struct
    {
        const char* what;
        std::string_view bytes;
        // A valid prefix that is cut short counts once, so "\xE4\xB8x" gives one U+FFFD. A lead
        // that no valid sequence starts with, such as C0 or F5, ends the subsequence at once, and
        // so does a second byte outside the range its lead allows, such as A0 after ED or 90 after
        // F4. In those cases every byte gets its own U+FFFD.
        std::u16string lenient;
    } cases[] = {
        {"lead byte without its continuation", "\xC3\x28", u"\uFFFD("},
        {"continuation byte alone", "a\x80z", u"a\uFFFDz"},
        {"two continuation bytes", "\x80\xBF", u"\uFFFD\uFFFD"},
        {"ASCII where the third byte should be", "\xE4\xB8x", u"\uFFFDx"},
        {"overlong 2-byte slash", "\xC0\xAF", u"\uFFFD\uFFFD"},
        {"overlong 2-byte U+007F", "\xC1\xBF", u"\uFFFD\uFFFD"},
        {"overlong 3-byte slash", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
        {"overlong 3-byte U+07FF", "\xE0\x9F\xBF", u"\uFFFD\uFFFD\uFFFD"},
        {"overlong 4-byte slash", "\xF0\x80\x80\xAF", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"overlong 4-byte U+FFFF", "\xF0\x8F\xBF\xBF", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"surrogate D800", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"surrogate DBFF", "\xED\xAF\xBF", u"\uFFFD\uFFFD\uFFFD"},
        {"surrogate DC00", "\xED\xB0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"surrogate DFFF", "\xED\xBF\xBF", u"\uFFFD\uFFFD\uFFFD"},
        {"surrogate pair encoded separately", "\xED\xA0\xBD\xED\xB8\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"U+110000", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"U+1FFFFF", "\xF7\xBF\xBF\xBF", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"lead F5", "\xF5\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"5-byte form", "\xF8\x88\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"6-byte form", "\xFC\x84\x80\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"FE and FF", "a\xFE\xFFz", u"a\uFFFD\uFFFDz"},
        {"2-byte truncated at the end", "ab\xC3", u"ab\uFFFD"},
        {"3-byte truncated at the end", "ab\xE4\xB8", u"ab\uFFFD"},
        {"4-byte truncated at the end", "ab\xF0\x9F\x98", u"ab\uFFFD"},
        {"3-byte truncated mid-string", "\xE4\xB8\xE4\xB8\xAD", u"\uFFFD中"},
        {"4-byte truncated mid-string", "\xF0\x9F\x98 b", u"\uFFFD b"},
        {"4-byte cut after its lead", "\xF0z", u"\uFFFDz"},
        // The worked example of the recommended practice for U+FFFD.
        {"mixed", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64", u"a\uFFFD\uFFFD\uFFFDb\uFFFDc\uFFFD\uFFFDd"},
    };
    // Trace of the mixed case: F1 80 80 is a cut four-byte prefix giving one U+FFFD, E1 80 gives
    // another, C2 a third before b, and then each lone 80 or BF gets its own.
    for (const auto& c : cases) {
        // Every case must be refused outright by the strict decoder, not merely altered.
        EXPECT_FALSE(Utf8ToUtf16Strict(c.bytes)) << c.what << ": " << Hex(c.bytes);
        EXPECT_EQ(Utf8ToUtf16(c.bytes), c.lenient) << c.what << ": " << Hex(c.bytes);
    }
}

// The first and last character of each encoded length and around the gaps.
TEST(Utf8Decoding, EveryBoundaryCharacterDecodesAndEncodesBack)
{
    const struct
    {
        std::string_view bytes;
        // U+10000 and U+10FFFF need a surrogate pair, so one character can be two units here.
        std::u16string text;
    } cases[] = {
        {std::string_view("\0", 1), std::u16string(1, u'\0')},
        {"\x7F", u"\u007F"},
        {"\xC2\x80", u"\u0080"},
        {"\xDF\xBF", u"\u07FF"},
        {"\xE0\xA0\x80", u"\u0800"},
        {"\xED\x9F\xBF", u"\uD7FF"},
        {"\xEE\x80\x80", u"\uE000"},
        {"\xEF\xBF\xBD", u"\uFFFD"},
        {"\xEF\xBF\xBF", u"\uFFFF"},
        {"\xF0\x90\x80\x80", u"\U00010000"},
        {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
        {"\xE4\xB8\xAD\xE6\x96\x87 ab\xF0\x9F\x98\x80", u"中文 ab\U0001F600"},
    };
    // None of these inputs is malformed, so strict and lenient functions must agree and each
    // character must survive both directions unchanged.
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8ToUtf16Strict(c.bytes), c.text) << Hex(c.bytes);
        EXPECT_EQ(Utf8ToUtf16(c.bytes), c.text) << Hex(c.bytes);
        EXPECT_EQ(Utf16ToUtf8Strict(c.text), std::string(c.bytes)) << Hex(c.bytes);
        EXPECT_EQ(Utf16ToUtf8(c.text), c.bytes) << Hex(c.bytes);
        // A single character (all cases up to four bytes) cut short anywhere is malformed.
        if (c.bytes.size() > 4) continue;
        // Each proper prefix of a one-character encoding is a valid but unfinished sequence, so it
        // decodes to exactly one U+FFFD. For "\xF4\x8F\xBF\xBF", the cuts at 1, 2 and 3 bytes each
        // give a single replacement, and one-byte characters skip the loop.
        for (std::size_t cut = 1; cut < c.bytes.size(); ++cut) {
            EXPECT_FALSE(Utf8ToUtf16Strict(c.bytes.substr(0, cut))) << Hex(c.bytes.substr(0, cut));
            EXPECT_EQ(Utf8ToUtf16(c.bytes.substr(0, cut)), u"\uFFFD") << Hex(c.bytes.substr(0, cut));
        }
    }
}

TEST(Utf16Encoding, UnpairedSurrogatesAreRefusedOrReplacedWithoutLosingTheNextUnit)
{
    const struct
    {
        const char* what;
        std::u16string text;
        // EF BF BD is U+FFFD in UTF-8.
        std::string lenient;
    } cases[] = {
        {"high surrogate at the end", u"a\xD800", "a\xEF\xBF\xBD"},
        {"low surrogate alone", u"\xDC00z", "\xEF\xBF\xBDz"},
        {"high surrogate before a letter", u"\xD83Dz", "\xEF\xBF\xBDz"},
        {"pair in the wrong order", u"\xDE00\xD83D", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"high surrogate before a pair", u"\xD800\xD83D\xDE00", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
        {"low surrogate after a pair", u"\xD83D\xDE00\xDE00", "\xF0\x9F\x98\x80\xEF\xBF\xBD"},
    };
    // A high surrogate is paired only when the next unit is a low one. In "high surrogate before a
    // pair", D800 is replaced and the following D83D DE00 still encodes as one four-byte
    // character. In "low surrogate after a pair", the extra DE00 is replaced on its own.
    for (const auto& c : cases) {
        EXPECT_FALSE(Utf16ToUtf8Strict(c.text)) << c.what;
        EXPECT_EQ(Utf16ToUtf8(c.text), c.lenient) << c.what;
    }
}

}  // namespace
}  // namespace slatix
