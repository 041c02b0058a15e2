/*
 * Pins the byte layouts of room and file-server messages and of log blocks. Each Encode function
 * builds a whole frame, and each Parse function reads a body: the frame minus its four length
 * bytes. Fixed layouts are compared as hex, others are round-tripped, truncated bodies are tried
 * at every cut, and log blocks are checked for where reading stops.
 */
#include <gtest/gtest.h>

#include <functional>

#include "lib/wire/command_codes.h"
#include "lib/wire/file_messages.h"
#include "lib/wire/frame.h"
#include "lib/wire/room_messages.h"
#include "tests/support/hex.h"

namespace slatix::wire {
namespace {

using test::ToHex;

// Skips the four-byte length so parsers see only the body.
Body bodyOf(const Frame& frame) { return std::span(frame).subspan(4); }

TEST(RoomMessages, FixedLayoutsByteForByte)
{
    const struct
    {
        const char* name;
        Frame frame;
        const char* hex;
    } cases[] = {
        {"GET_USERID", EncodeGetUserId(), "0A 00 00 00 7F 00 00 00 00 C3 D6 01 00 0A"},
        {"CS_GETUSERLIST", EncodeGetUserList(5), "06 00 00 00 31 05 00 00 00 09"},
        {"GET_FILE_SERVER", EncodeGetFileServer(), "02 00 00 00 4B 09"},
        {"CC_PING", EncodePing({1, 1, 0x11223344, -1}), "0C 00 00 00 2A 01 01 44 33 22 11 FF FF FF FF 0D"},
        {"JOIN", EncodeJoin({"12", 9, "Bo"}), "11 00 00 00 01 00 00 00 02 00 00 00 31 32 09 00 00 00 42 6F 0D"},
        {"CS_SYNCHRONOUS", EncodeSyncRequest(3), "06 00 00 00 32 03 00 00 00 09"},
        {"BEGIN_RESYNC", EncodeBeginResync(), "06 00 00 00 7D 00 00 00 00 0D"},
        {"JOIN_FILE_SERVER", EncodeFileJoin({JOIN_FILE_SERVER, 9, 12, 0}),
         "0B 00 00 00 02 09 00 00 00 0C 00 00 00 00 0D"},
        {"CS_GETFILEINFO", EncodeIdPair(CS_GETFILEINFO, {77, 2}), "0A 00 00 00 35 4D 00 00 00 02 00 00 00 0D"},
        {"CC_REQUESTFILEBODY", EncodeBlockRequest(CC_REQUESTFILEBODY, {77, 4078, 4078}),
         "0E 00 00 00 33 4D 00 00 00 EE 0F 00 00 EE 0F 00 00 0D"},
        {"SOCK_FILEBODY", EncodeUploadBlock(SOCK_FILEBODY, 0, 77, std::vector<std::uint8_t>{0xAB}),
         "0B 00 00 00 73 00 00 00 00 4D 00 00 00 AB 0D"},
    };
    // In CC_PING, for one, the two bytes 01 01 are followed by 0x11223344 and -1 as little-endian
    // int32s.
    for (const auto& c : cases) EXPECT_EQ(ToHex(c.frame), c.hex) << c.name;
}

TEST(RoomMessages, RoundTrips)
{
    const JoinMessage join{"1001", 77, "\xD5\xC5\xC8\xFD"};
    // The name is raw CP936 bytes and must come back unchanged.
    EXPECT_EQ(ParseJoin(bodyOf(EncodeJoin(join))), join);
    EXPECT_EQ(ParseUserIdReply(bodyOf(EncodeUserIdReply(123))), 123u);
    EXPECT_EQ(ParseUserLogout(bodyOf(EncodeUserLogout(9))), 9u);
    EXPECT_EQ(ParseUserListReply(bodyOf(EncodeUserListReply("1\rA\n"))), "1\rA\n");
    // An empty list survives the round trip as an empty string.
    EXPECT_EQ(ParseUserListReply(bodyOf(EncodeUserListReply(""))), "");
    const FileServerInfo info{9001, "files.example"};
    EXPECT_EQ(ParseFileServerInfo(bodyOf(EncodeFileServerInfo(info))), info);
    EXPECT_EQ(ParsePing(bodyOf(EncodePing({0, 1, 5, 120}))), (Ping{0, 1, 5, 120}));
    // ParsePingTick reads only the third field of the same body.
    EXPECT_EQ(ParsePingTick(bodyOf(EncodePing({0, 1, 5, 120}))), 5u);
    EXPECT_EQ(ParseSyncAsk(bodyOf(EncodeSyncAsk(4))), 4u);
}

TEST(RoomMessages, UserListLines)
{
    // Each line is an id, a CR and a name, ended by LF. The last line needs no LF, as "8\rC" below
    // shows.
    const auto two = ParseUserList("12\rAnna\n34\rBo\n");
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0], (Participant{12, "Anna"}));
    EXPECT_EQ(two[1], (Participant{34, "Bo"}));

    EXPECT_TRUE(ParseUserList("").empty());
    EXPECT_EQ(ParseUserList("5").front(), (Participant{5, ""})) << "no CR: the whole line is the id";
    // The quotes span the whole first line, so "7\rA\nB" counts as one line and 8\rC as the
    // second.
    EXPECT_EQ(ParseUserList("\"7\rA\nB\"\n8\rC").size(), 2u) << "LF inside quotes does not split";

    const std::vector<Participant> odd{{1, "line\nbreak"}, {2, "say \"hi\""}, {3, "plain"}};
    // Formatting then parsing keeps a name's LF, but its double quotes are dropped, so "say
    // \"hi\"" comes back as "say hi".
    const auto back = ParseUserList(FormatUserList(odd));
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[0], odd[0]);
    EXPECT_EQ(back[1], (Participant{2, "say hi"}));
    EXPECT_EQ(back[2], odd[2]);
}

TEST(FileMessages, RecordsCarryBothNames)
{
    const FileRecord r{SOCK_FILEINFO, 5000, 0, 77, 0, "a.png", "a.png"};
    const auto frame = EncodeFileRecord(r);
    // EncodeFileRecord ends its frame with the CR terminator.
    EXPECT_EQ(frame.back(), kTerminatorCR);
    EXPECT_EQ(ParseFileRecord(bodyOf(frame)), r);
    EXPECT_EQ(ParseFileJoinReply(bodyOf(EncodeFileJoinReply({0, 10, 9}))), (FileJoinReply{0, 10, 9}));
    // ParseUploadAck is told which code to expect, as ParseBlockData and ParseBlockRequest are.
    // ParseBlockData is used with two different codes in this file.
    EXPECT_EQ(ParseUploadAck(bodyOf(EncodeUploadAck(SOCK_SYNCBODY, {4082, 3})), SOCK_SYNCBODY), (UploadAck{4082, 3}));

    const auto data = test::Pattern(4078);
    // The parsed block points into its frame, so the frame must outlive it.
    const auto dataFrame = EncodeBlockData(GET_SYNCBODY_ACK, 3, 4078, data);
    const auto block = ParseBlockData(bodyOf(dataFrame), GET_SYNCBODY_ACK);
    ASSERT_TRUE(block);
    EXPECT_EQ(block->position, 4078u);
    EXPECT_TRUE(std::ranges::equal(block->data, data));
}

// A body cut anywhere before its last field must not parse.
TEST(FileMessages, EveryTruncatedBodyIsRefused)
{
    const struct
    {
        const char* name;
        Frame frame;
        std::size_t minimum;  // body bytes that carry every field
        std::function<bool(Body)> parses;
    } cases[] = {
        {"record", EncodeFileRecord({SOCK_FILEINFO, 1, 0, 2, 0, "n", "m"}), 21,
         [](Body b) { return ParseFileRecord(b).has_value(); }},
        {"join", EncodeFileJoin({SYNC_FILE_SERVER, 1, 2, 1}), 10, [](Body b) { return ParseFileJoin(b).has_value(); }},
        {"block request", EncodeBlockRequest(GET_SYNCBODY, {1, 2, 3}), 13,
         [](Body b) { return ParseBlockRequest(b, GET_SYNCBODY).has_value(); }},
        {"block data", EncodeBlockData(CC_REQUESTFILEBODY_ACK, 1, 0, std::vector<std::uint8_t>(9, 1)), 22,
         [](Body b) { return ParseBlockData(b, CC_REQUESTFILEBODY_ACK).has_value(); }},
        {"join message", EncodeJoin({"12", 3, ""}), 15, [](Body b) { return ParseJoin(b).has_value(); }},
        {"ping", EncodePing({}), 11, [](Body b) { return ParsePing(b).has_value(); }},
    };
    for (const auto& c : cases) {
        const Body body = bodyOf(c.frame);
        // The whole body must parse first, so any failure below comes from the cut and not from
        // the encoding.
        EXPECT_TRUE(c.parses(body)) << c.name;
        // For ping, 11 covers the code byte, the two one-byte fields and the two int32s:
        // everything but the terminator.
        for (std::size_t n = 0; n < c.minimum; ++n) EXPECT_FALSE(c.parses(body.first(n))) << c.name << " cut to " << n;
    }
}

TEST(LogBlocks, AFullBlockIs4096BytesAndRoundTrips)
{
    const auto a = EncodeUserLogout(1);
    // The two records fill the record space exactly: a's 6-byte body plus its 8-byte tick and
    // size, then b with its own 8 bytes. The frame therefore reaches 4096 bytes.
    const auto b = test::Pattern(kLogBlockRecordSpace - (8 + 6) - 8);
    const auto frame = EncodeLogBlock(0, {{5, bodyOf(a)}, {6, b}});
    EXPECT_EQ(frame.size(), 4096u);
    const auto back = ParseLogBlock(bodyOf(frame));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].tick, 5u);
    EXPECT_TRUE(std::ranges::equal(back[0].body, bodyOf(a)));
    EXPECT_TRUE(std::ranges::equal(back[1].body, b));

    const auto oneMore = test::Pattern(b.size() + 1);
    // One byte over the space, and EncodeLogBlock returns an empty frame instead of a shortened
    // one.
    EXPECT_TRUE(EncodeLogBlock(0, {{5, bodyOf(a)}, {6, oneMore}}).empty());
}

TEST(LogBlocks, ReadingStopsWhereABoardStops)
{
    const std::vector<std::uint8_t> body3{0x11, 0x00, 0x0D};
    const auto valid = EncodeLogBlock(0, {{5, body3}, {6, body3}, {7, body3}});
    const Body full = bodyOf(valid);
    // Copies the body and overwrites one u32 at a body offset, leaving full intact for the next
    // case.
    auto patched = [&](std::size_t at, std::uint32_t v) {
        std::vector<std::uint8_t> copy(full.begin(), full.end());
        StoreU32(copy.data() + at, v);
        return copy;
    };
    const std::size_t second = kLogBlockHeader + 11;  // records are 8 + 3 bytes
    EXPECT_EQ(ParseLogBlock(full).size(), 3u);
    EXPECT_EQ(ParseLogBlock(patched(second, 0)).size(), 1u) << "tick 0 ends the block";
    EXPECT_EQ(ParseLogBlock(patched(second + 4, 1)).size(), 1u) << "a size below 2 ends the block";
    // Body offset 12 holds U; lowering it to 32 leaves room for only two of the 11-byte records.
    EXPECT_EQ(ParseLogBlock(patched(12, 32)).size(), 2u) << "the third record ends beyond U";
    // A huge size ends the block after the first record, the same as any record that runs past U.
    EXPECT_EQ(ParseLogBlock(patched(second + 4, 0xFFFFFFF0)).size(), 1u);
    EXPECT_EQ(ParseLogBlock(full.first(full.size() - 1)).size(), 2u) << "a record cut by the body end";

    // Records beyond the first 4092 body bytes are not read even when U says so.
    std::vector<std::uint8_t> big(full.begin(), full.begin() + kLogBlockHeader);
    // big has room beyond kLogBlockBodyMax, and U at offset 12 claims everything up to that limit
    // is in use.
    big.resize(kLogBlockBodyMax + 100, 0);
    // s puts the end of the single record 50 bytes past kLogBlockBodyMax. The record is therefore
    // cut by that limit, not by the body's end, and is not read.
    const std::uint32_t s = kLogBlockBodyMax + 50 - kLogBlockHeader - 8;
    StoreU32(big.data() + 12, kLogBlockBodyMax);
    StoreU32(big.data() + kLogBlockHeader, 9);
    StoreU32(big.data() + kLogBlockHeader + 4, s);
    EXPECT_TRUE(ParseLogBlock(big).empty());
}

}  // namespace
}  // namespace slatix::wire
