/*
 * Checks the NavUrl message: a four-byte number, then the address, headers and target as UTF-16
 * texts, each behind a four-byte byte count, then the posted data behind its own count. Parsing
 * refuses cut bodies, counts that run past the end or are negative, and odd byte counts for texts.
 */
#include "lib/wire/nav_url.h"

#include <gtest/gtest.h>

#include "tests/support/hex.h"

namespace slatix::wire {
namespace {

using test::ToHex;

TEST(NavUrl, LayoutByteForByteAndBack)
{
    const NavUrl nav{7, u"h:/", u"A", u"", {0x61, 0x3D}};
    const std::vector<std::uint8_t> bytes = EncodeNavUrl(nav);
    // The counts are in bytes: "h:/" is three units, so its count is 06.
    EXPECT_EQ(ToHex(bytes),
              "07 00 00 00 "
              "06 00 00 00 68 00 3A 00 2F 00 "
              "02 00 00 00 41 00 "
              "00 00 00 00 "
              "02 00 00 00 61 3D");
    EXPECT_EQ(ParseNavUrl(bytes), nav);
    // Nothing shorter is a message: a cut one is refused, never half applied.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        EXPECT_FALSE(ParseNavUrl(std::span(bytes).first(n))) << n;
    }
}

TEST(NavUrl, EachTextEndsAtItsFirstZero)
{
    // Explicit lengths keep the embedded zeros in the strings. Parsing drops everything from the
    // first zero, so headers that start with a zero come back empty.
    NavUrl nav{3, std::u16string(u"http://a/\0junk", 14), std::u16string(u"\0H", 2), u"_top", {}};
    const auto parsed = ParseNavUrl(EncodeNavUrl(nav));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->address, u"http://a/");
    EXPECT_EQ(parsed->headers, u"");
    EXPECT_EQ(parsed->target, u"_top");
}

TEST(NavUrl, RefusesLengthsPastTheBodyAndOddTexts)
{
    const struct
    {
        const char* name;
        const char* hex;
    } cases[] = {
        {"address longer than the body", "01 00 00 00 10 00 00 00 68 00"},
        {"negative address length", "01 00 00 00 FE FF FF FF 68 00"},
        {"odd address length", "01 00 00 00 03 00 00 00 68 00 3A 00 00 00 00 00 00 00 00 00 00 00 00 00"},
        {"odd target length", "01 00 00 00 00 00 00 00 00 00 00 00 01 00 00 00 41 00 00 00 00"},
        {"posted data past the body", "01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 09 00 00 00 61"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(ParseNavUrl(test::FromHex(c.hex))) << c.name;
    }
}

}  // namespace
}  // namespace slatix::wire
