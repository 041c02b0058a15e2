/*
 * Checks the GBK (code page 936) converters and the base-name filters that decide whether a
 * received name can stand as one file name. The Cp936 tests set the lenient converters'
 * replacement rules against the strict decoder. The SafeBaseName tests cover both the yes/no check
 * and the function that strips a path to its last part, including names that arrive as CP936
 * bytes.
 */
#include <gtest/gtest.h>

#include "lib/text/cp936.h"
#include "lib/wire/safe_name.h"

namespace slatix::wire {
namespace {

TEST(Cp936, ConvertsChineseBothWays)
{
    EXPECT_EQ(Utf16ToCp936(u"中文 ab"), "\xD6\xD0\xCE\xC4 ab");
    EXPECT_EQ(Cp936ToUtf16("\xD6\xD0\xCE\xC4 ab"), u"中文 ab");
}

TEST(Cp936, UnconvertibleTextIsReplacedNotLost)
{
    // Characters CP936 cannot hold become '?', so the text on either side is kept.
    EXPECT_EQ(Utf16ToCp936(u"a\U0001F600b"), "a?b") << "a surrogate pair is one character";
    EXPECT_EQ(Cp936ToUtf16("a\xFF"
                           "b"),
              u"a\uFFFDb");
    // Where the lenient decoder puts U+FFFD for the bad byte, the strict one refuses the whole
    // input.
    EXPECT_FALSE(
        Cp936ToUtf16Strict("a\xFF"
                           "b"));
    EXPECT_EQ(Cp936ToUtf16("\xD6"), u"\uFFFD") << "a lead byte at the end";
}

TEST(SafeBaseName, AcceptsPlainNamesAndRefusesEscapes)
{
    const struct
    {
        std::u16string name;
        bool safe;
    } cases[] = {
        {u"picture.png", true},
        {u"中文 图片.jpg", true},
        {u"..png", true},
        {u"", false},
        {u".", false},
        {u"..", false},
        {u"../x.png", false},
        {u"a/b", false},
        {u"a\\b", false},
        {u"c:x", false},
        {u"a\nb", false},
        {u"a\x7F", false},
        {std::u16string(1, char16_t(0xD800)), false},
        {std::u16string(255, u'a'), true},
        {std::u16string(256, u'a'), false},
    };
    // Separators of both kinds, a drive colon, control characters and a lone surrogate are refused
    // here. "..png" passes because only "." and ".." themselves are refused as dot names, and 255
    // units pass while 256 fail. The failure message prints the name as UTF-8.
    for (const auto& c : cases) EXPECT_EQ(IsSafeBaseName(c.name), c.safe) << Utf16ToUtf8(c.name);
}

TEST(SafeBaseName, ReducesAPathToItsLastPart)
{
    EXPECT_EQ(SafeBaseName(u"C:\\doc\\Recv\\p.png"), u"p.png");
    EXPECT_EQ(SafeBaseName(u"/tmp/a/../p.png"), u"p.png");
    // A path whose last part is ".." or empty gives no name at all, rather than falling back to an
    // earlier part.
    EXPECT_FALSE(SafeBaseName(u"dir/.."));
    EXPECT_FALSE(SafeBaseName(u"dir\\"));
}

TEST(SafeBaseName, ChecksCp936NamesAfterDecoding)
{
    // 0x81 0x5C is one GBK character whose second byte looks like a backslash.
    EXPECT_EQ(SafeBaseNameCp936("\x81\x5C.png"), u"乗.png");
    EXPECT_TRUE(IsSafeBaseNameCp936("\x81\x5C.png"));
    EXPECT_FALSE(IsSafeBaseNameCp936("..\\x.png"));
    EXPECT_FALSE(IsSafeBaseNameCp936("a\xFF.png"));
    // The whole CP936 name fails the check, yet reducing it still yields its last part, so the
    // check and the reduction answer different questions.
    EXPECT_EQ(SafeBaseNameCp936("..\\x.png"), u"x.png");
}

}  // namespace
}  // namespace slatix::wire
