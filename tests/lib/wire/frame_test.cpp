/*
 * Drives FrameAssembler and ParseFrame. FrameAssembler takes reads of any size, holds an
 * incomplete frame as a remainder between reads and calls its callback once per complete body.
 * ParseFrame classifies the start of a buffer from its four-byte length field. Receiver records
 * both the bodies the callback got and the Result of each Feed, so tests can see dispatch order,
 * drops and the remainder size after each read.
 */
#include "lib/wire/frame.h"

#include <gtest/gtest.h>

#include "lib/wire/command_body.h"
#include "tests/support/hex.h"

namespace slatix::wire {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Collects what a board's receive path would dispatch, read by read.
struct Receiver
{
    FrameAssembler assembler;
    std::vector<Bytes> bodies;
    std::vector<FrameAssembler::Result> results;

    // The cap on bytes held as a remainder; tests pass a small one to reach Overflow.
    explicit Receiver(std::size_t max = kDefaultMaxRemainder) : assembler(max) {}
    void read(std::span<const std::uint8_t> bytes)
    {
        results.push_back(assembler.Feed(
            bytes, [&](std::span<const std::uint8_t> body) { bodies.emplace_back(body.begin(), body.end()); }));
    }
};

// A's two-byte payload gives an 8-byte body and a 12-byte frame; B's 300-byte payload gives a
// 306-byte body and a 310-byte frame.
const Bytes kFrameA = EncodeCommandFrame(0x11, Bytes{1, 0});
const Bytes kFrameB = EncodeCommandFrame(0x60, test::Pattern(300));
// The callback receives bodies without the four length bytes, so these are what the tests compare
// against.
const Bytes kBodyA(kFrameA.begin() + 4, kFrameA.end());
const Bytes kBodyB(kFrameB.begin() + 4, kFrameB.end());

TEST(FrameAssembler, TwoFramesInOneReadAreDispatchedInOrder)
{
    Receiver r;
    r.read(concat({kFrameA, kFrameB}));
    ASSERT_EQ(r.bodies.size(), 2u);
    EXPECT_EQ(r.bodies[0], kBodyA);
    EXPECT_EQ(r.bodies[1], kBodyB);
    // Nothing is kept once a read ends on a frame boundary.
    EXPECT_EQ(r.assembler.RemainderSize(), 0u);
}

TEST(FrameAssembler, AFrameSplitOverThreeReadsIsDispatchedOnceAfterTheLast)
{
    Receiver r;
    const std::span<const std::uint8_t> b(kFrameB);
    r.read(b.first(2));  // not even the whole length field
    r.read(b.subspan(2, 100));
    // After 102 of its 310 bytes the frame is still incomplete, so nothing is dispatched yet.
    EXPECT_TRUE(r.bodies.empty());
    r.read(b.subspan(102));
    ASSERT_EQ(r.bodies.size(), 1u);
    EXPECT_EQ(r.bodies[0], kBodyB);
}

TEST(FrameAssembler, LengthBelowMinPackDropsTheRestOfThatReadOnly)
{
    for (std::uint8_t shortLength : {0, 1}) {
        SCOPED_TRACE(int(shortLength));
        Receiver r;
        // A length of 0 or 1 is below the two-byte minimum. Everything after it in this read is
        // discarded, kFrameB included, while kFrameA before it has already been dispatched.
        const Bytes bad{shortLength, 0, 0, 0, 0x11, 0x22};
        r.read(concat({kFrameA, bad, kFrameB}));
        ASSERT_EQ(r.bodies.size(), 1u) << "the frame after the bad length is part of the dropped rest";
        EXPECT_EQ(r.results.back(), FrameAssembler::Result::DroppedShortLength);
        EXPECT_EQ(r.assembler.RemainderSize(), 0u);

        // The next read starts clean, so a later frame is not lost.
        r.read(kFrameB);
        ASSERT_EQ(r.bodies.size(), 2u);
        EXPECT_EQ(r.bodies[1], kBodyB);
    }
}

TEST(FrameAssembler, ShortLengthAfterARemainderDropsTheJoinedRest)
{
    Receiver r;
    const std::span<const std::uint8_t> a(kFrameA);
    // Five bytes leave A's length field and one body byte held. The next read completes A from
    // that remainder, then meets length 1 and drops the rest, B included.
    r.read(a.first(5));
    r.read(concat({Bytes(a.begin() + 5, a.end()), Bytes{1, 0, 0, 0, 9}, kFrameB}));
    ASSERT_EQ(r.bodies.size(), 1u);
    EXPECT_EQ(r.bodies[0], kBodyA);
}

TEST(FrameAssembler, ARemainderBeyondTheLimitIsRefused)
{
    Receiver r(1024);
    const Bytes big = EncodeCommandFrame(0x60, test::Pattern(1100));
    // The 1100-byte payload makes a 1110-byte frame, whose length field already exceeds the 1024
    // limit, so it is refused after 100 bytes and nothing is held.
    r.read(std::span(big).first(100));
    EXPECT_EQ(r.results.back(), FrameAssembler::Result::Overflow) << "known from the length field alone";
    EXPECT_EQ(r.assembler.RemainderSize(), 0u);

    Receiver fits(1024);
    // A 1014-byte payload gives a frame of exactly 1024 bytes (4 + 1 + 4 + 1014 + 1), which may
    // still be held across the split at 500.
    const Bytes edge = EncodeCommandFrame(0x60, test::Pattern(1024 - 10));
    fits.read(std::span(edge).first(500));
    fits.read(std::span(edge).subspan(500));
    EXPECT_EQ(fits.results.back(), FrameAssembler::Result::Ok);
    EXPECT_EQ(fits.bodies.size(), 1u);
}

TEST(FrameAssembler, AnySplitOfAStreamGivesTheSameBodies)
{
    const Bytes stream = concat({kFrameA, kFrameB, kFrameA});
    // first covers every cut point and second steps by 37 from it. Some of the three reads are
    // empty, and cuts fall inside length fields, payload lengths and terminators.
    for (std::size_t first = 0; first <= stream.size(); ++first) {
        for (std::size_t second = first; second <= stream.size(); second += 37) {
            Receiver r;
            r.read(std::span(stream).first(first));
            r.read(std::span(stream).subspan(first, second - first));
            r.read(std::span(stream).subspan(second));
            ASSERT_EQ(r.bodies.size(), 3u) << first << "/" << second;
            EXPECT_EQ(r.bodies[1], kBodyB);
            EXPECT_EQ(r.bodies[2], kBodyA);
        }
    }
}

TEST(ParseFrame, EveryProperPrefixNeedsMore)
{
    // Even a prefix holding the whole length field is NeedMore until the frame's last byte
    // arrives.
    for (std::size_t n = 0; n < kFrameB.size(); ++n)
        EXPECT_EQ(ParseFrame(std::span(kFrameB).first(n), 1 << 20).status, FrameStatus::NeedMore) << n;
    // frameSize includes the four length bytes.
    const auto whole = ParseFrame(kFrameB, 1 << 20);
    EXPECT_EQ(whole.status, FrameStatus::Complete);
    EXPECT_EQ(whole.frameSize, kFrameB.size());
}

TEST(ParseFrame, ClassifiesTheLengthField)
{
    struct Case
    {
        Bytes bytes;
        std::uint32_t max;
        FrameStatus status;
    };
    // A length of 100, equal to max, waits for data, while 101 is refused from the header alone. A
    // length at the top of the unsigned range is Bad even though max allows it.
    const Case cases[] = {
        {{0, 0, 0, 0}, 100, FrameStatus::Bad},
        {{1, 0, 0, 0, 7}, 100, FrameStatus::Bad},
        {{2, 0, 0, 0, 7, 8}, 100, FrameStatus::Complete},
        {{101, 0, 0, 0}, 100, FrameStatus::TooLarge},
        {{100, 0, 0, 0}, 100, FrameStatus::NeedMore},
        {{0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFFFFFF, FrameStatus::Bad},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseFrame(c.bytes, c.max).status, c.status) << test::ToHex(c.bytes);
}

}  // namespace
}  // namespace slatix::wire
