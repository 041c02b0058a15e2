/*
 * Tests how CommandLog recovers its file on reopening. The fixture writes three records of
 * different sizes and records the byte offset where the last record starts. Each test then reopens
 * the log as it is, or first cuts, corrupts, prunes or extends the file. Records are numbered from
 * 1. A damaged or torn tail is cut back to the last whole record, and the number of bytes removed
 * is reported as truncatedBytes. Numbering carries on from the last record that was kept.
 */
#include "server/core/command_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "server_process.h"

namespace slatix::server::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Bytes count up from code and wrap at 256, so body(0x11, 7) is 0x11 through 0x17 and the 300-byte
// body wraps past 0xFF; each body is distinct.
Bytes body(std::uint8_t code, std::size_t n)
{
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = std::uint8_t(code + i);
    b[0] = code;
    return b;
}

class CommandLogFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        path = dir.Path() + "/log";
        auto opened = CommandLog::Open(path, 1 << 20);
        ASSERT_TRUE(opened.log) << opened.error;
        for (const auto& b : bodies) ASSERT_NE(opened.log->Append(b), 0u);
        // The last record takes kRecordHeader + 4 + body bytes on disk, so for the 40-byte third
        // body it starts kRecordHeader + 44 bytes before the end of the file.
        lastRecordStart = std::filesystem::file_size(path) - (CommandLog::kRecordHeader + 4 + bodies.back().size());
    }

    // Shared check after damage to the third record: only records 1 and 2 remain, the file ends
    // exactly where record 3 began, and the next append is numbered 3 again.
    void expectFirstTwoKept(CommandLog& log)
    {
        ASSERT_EQ(log.Count(), 2u);
        EXPECT_EQ(log.Read(1), bodies[0]);
        EXPECT_EQ(log.Read(2), bodies[1]);
        EXPECT_EQ(std::filesystem::file_size(path), lastRecordStart);
        EXPECT_EQ(log.Append(bodies[2]), 3u) << "numbering goes on after the cut";
    }

    TempDir dir;
    std::string path;
    const std::vector<Bytes> bodies{body(0x11, 7), body(0x60, 300), body(0x62, 40)};
    std::uint64_t lastRecordStart = 0;
};

TEST_F(CommandLogFile, ReopeningKeepsEveryRecordInOrder)
{
    auto opened = CommandLog::Open(path, 1 << 20);
    ASSERT_TRUE(opened.log);
    EXPECT_EQ(opened.truncatedBytes, 0u);
    EXPECT_EQ(opened.log->FirstSeq(), 1u);
    EXPECT_EQ(opened.log->LastSeq(), 3u);
    for (std::uint32_t i = 0; i < 3; ++i) EXPECT_EQ(opened.log->Read(i + 1), bodies[i]);
    EXPECT_FALSE(opened.log->Read(4));
    EXPECT_EQ(opened.log->Append(body(0x65, 9)), 4u);
}

TEST_F(CommandLogFile, EveryCutInsideTheLastRecordLosesOnlyThatRecord)
{
    const auto full = std::filesystem::file_size(path);
    const std::string copy = path + ".full";
    std::filesystem::copy_file(path, copy);
    // Each cut keeps at least one byte of the last record but never all of it, so every torn
    // length from 1 byte to one byte short is tried.
    for (auto cut = lastRecordStart + 1; cut < full; ++cut) {
        SCOPED_TRACE(cut);
        // The intact copy is restored before each cut so that the truncations do not build on one
        // another.
        std::filesystem::copy_file(copy, path, std::filesystem::copy_options::overwrite_existing);
        std::filesystem::resize_file(path, cut);
        auto opened = CommandLog::Open(path, 1 << 20);
        ASSERT_TRUE(opened.log);
        EXPECT_EQ(opened.truncatedBytes, cut - lastRecordStart);
        expectFirstTwoKept(*opened.log);
    }
}

TEST_F(CommandLogFile, AnyDamagedByteOfTheLastRecordLosesOnlyThatRecord)
{
    const auto full = std::filesystem::file_size(path);
    const std::string copy = path + ".full";
    std::filesystem::copy_file(path, copy);
    // A single byte is corrupted by flipping bit 0x40, at every offset of the last record
    // including its header, so the checks must catch damage anywhere in the record.
    for (auto at = lastRecordStart; at < full; ++at) {
        SCOPED_TRACE(at);
        std::filesystem::copy_file(copy, path, std::filesystem::copy_options::overwrite_existing);
        {
            std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
            f.seekg(std::streamoff(at));
            const char c = char(f.get() ^ 0x40);
            f.seekp(std::streamoff(at));
            f.put(c);
        }
        auto opened = CommandLog::Open(path, 1 << 20);
        ASSERT_TRUE(opened.log);
        expectFirstTwoKept(*opened.log);
    }
}

TEST_F(CommandLogFile, DroppingOldRecordsKeepsTheirNumbersAcrossARestart)
{
    const auto full = std::filesystem::file_size(path);
    const Bytes later = body(0x66, 5);
    {
        auto opened = CommandLog::Open(path, 1 << 20);
        ASSERT_TRUE(opened.log);
        // DropBefore returns an empty string on success. Dropping records 1 and 2 shrinks the file
        // to exactly the third record while keeping its number 3.
        ASSERT_EQ(opened.log->DropBefore(3), "");
        EXPECT_EQ(opened.log->FirstSeq(), 3u);
        EXPECT_FALSE(opened.log->Read(2));
        EXPECT_EQ(opened.log->Read(3), bodies[2]);
        EXPECT_EQ(std::filesystem::file_size(path), full - lastRecordStart);
        ASSERT_EQ(opened.log->DropBefore(100), "");
        EXPECT_EQ(opened.log->FirstSeq(), 3u) << "the last record stays";
        EXPECT_EQ(opened.log->Append(later), 4u);
    }
    // Reopening must read the first number as 3 from the file itself and not renumber the records
    // from 1.
    auto again = CommandLog::Open(path, 1 << 20);
    ASSERT_TRUE(again.log);
    EXPECT_EQ(again.truncatedBytes, 0u);
    EXPECT_EQ(again.log->FirstSeq(), 3u);
    EXPECT_EQ(again.log->LastSeq(), 4u);
    EXPECT_EQ(again.log->Read(4), later);
}

TEST_F(CommandLogFile, GarbageAfterTheLastRecordIsCut)
{
    const auto full = std::filesystem::file_size(path);
    {
        std::ofstream f(path, std::ios::app | std::ios::binary);
        // The 11 appended bytes do not form a valid record, so all of them are cut and the file
        // goes back to its earlier size.
        f.write("\x30\x00\x00\x00garbage", 11);
    }
    auto opened = CommandLog::Open(path, 1 << 20);
    ASSERT_TRUE(opened.log);
    EXPECT_EQ(opened.truncatedBytes, 11u);
    EXPECT_EQ(opened.log->Count(), 3u);
    EXPECT_EQ(std::filesystem::file_size(path), full);
}

}  // namespace
}  // namespace slatix::server::test
