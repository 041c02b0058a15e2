/*
 * Checks the command body layout. A frame is a four-byte little-endian length followed by that
 * many body bytes, and a command body is a code byte, a length-prefixed payload and a terminator
 * byte. Addressed frames wrap a whole inner frame behind a code byte and a four-byte target.
 */
#include "lib/wire/command_body.h"

#include <gtest/gtest.h>

#include "lib/wire/command_codes.h"
#include "tests/support/hex.h"

namespace slatix::wire {
namespace {

using test::FromHex;
using test::ToHex;

TEST(CommandBody, EmptyPayloadIsASixByteBody)
{
    // The length 6 counts the code byte, the zero payload length and the final 0D, but not the
    // four length bytes themselves.
    EXPECT_EQ(ToHex(EncodeCommandFrame(CC_HIDEPOINT, {})), "06 00 00 00 66 00 00 00 00 0D");
}

TEST(CommandBody, PayloadIsTheBlobAtOffsetOne)
{
    const auto frame = EncodeCommandFrame(CC_PAINT, std::vector<std::uint8_t>{1, 2, 3});
    EXPECT_EQ(ToHex(frame), "09 00 00 00 25 03 00 00 00 01 02 03 0D");
    // The span skips the four length bytes because CommandPayload works on a body.
    const auto payload = CommandPayload(std::span(frame).subspan(4));
    ASSERT_TRUE(payload);
    EXPECT_EQ(ToHex(*payload), "01 02 03");

    // Cuts of up to seven bytes lose the length field or a payload byte, and each must give no
    // payload rather than a short one.
    for (std::size_t n = 0; n < 8; ++n)
        EXPECT_FALSE(CommandPayload(std::span(frame).subspan(4, n))) << "body cut to " << n;
}

TEST(CommandBody, AddressedEmptyBodyForUserSeven)
{
    const auto frame = EncodeAddressedFrame(7, CC_HIDEPOINT, {});
    EXPECT_EQ(ToHex(frame), "10 00 00 00 20 07 00 00 00 06 00 00 00 E6 00 00 00 00 0D 09");

    const auto parsed = ParseAddressed(std::span(frame).subspan(4));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->target, 7u);
    EXPECT_EQ(ToHex(parsed->innerFrame), "06 00 00 00 E6 00 00 00 00 0D");
    EXPECT_EQ(ToHex(parsed->innerBody), "E6 00 00 00 00 0D");
}

TEST(CommandBody, AddressedLengthIsPayloadPlusSixteen)
{
    const auto payload = test::Pattern(100);
    const auto frame = EncodeAddressedFrame(0x01020304, CC_DRAWENTITY, payload);
    // Sixteen bytes of overhead: code 1, target 4, inner length 4, inner code 1, inner payload
    // length 4, inner terminator 1 and the outer final byte 1.
    EXPECT_EQ(frame.size(), payload.size() + 20);
    EXPECT_EQ(frame[0] | (frame[1] << 8), int(payload.size() + 16));
}

TEST(CommandBody, AddressedInnerLengthIsChecked)
{
    const struct
    {
        const char* body;
        bool ok;
    } cases[] = {
        {"20 07 00 00 00 02 00 00 00 E6 0D", true},
        {"20 07 00 00 00 03 00 00 00 E6 0D", false},  // inner frame runs past the body
        {"20 07 00 00 00 01 00 00 00 E6 0D", false},  // below MIN_PACK
        {"20 07 00 00 00 FF FF FF FF E6 0D", false},
        {"20 07 00 00 00 02 00 00", false},
        {"21 07 00 00 00 02 00 00 00 E6 0D", false},
    };
    // The accepted body has an inner length of 2, the minimum, and nothing after the inner frame.
    // The refused ones have an inner length past the body, below the minimum or negative, a cut
    // inner length field, or the wrong outer code.
    for (const auto& c : cases) EXPECT_EQ(ParseAddressed(FromHex(c.body)).has_value(), c.ok) << c.body;
}

}  // namespace
}  // namespace slatix::wire
