#pragma once
// The append-only command log of one room.
//
// Record layout on disk (little-endian):
//   uint32 L       length of what follows the checksum
//   uint32 CRC     CRC-32C of those L bytes
//   uint32 seq     sequence number, one more than the record before
//   L - 4 bytes    the command body as the board sent it
//
// A record that is cut short, fails its checksum or breaks the sequence marks
// the torn tail of an interrupted write: Open truncates the file there, keeping
// every record before it.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace slatix::server {

class CommandLog
{
public:
    static constexpr std::size_t kRecordHeader = 8;

    struct OpenResult
    {
        std::unique_ptr<CommandLog> log;
        std::uint64_t truncatedBytes = 0;  // size of the torn tail that was cut off
        std::string error;
    };
    // Opens or creates the log. maxBody bounds one record when reading.
    static OpenResult Open(const std::string& path, std::size_t maxBody);

    ~CommandLog();
    CommandLog(const CommandLog&) = delete;
    CommandLog& operator=(const CommandLog&) = delete;

    // Appends one body (written at once, made durable by Sync). Returns its
    // sequence number, or 0 when the write failed (the file is left as before).
    std::uint32_t Append(std::span<const std::uint8_t> body);
    // 0 when the log is empty.
    std::uint32_t FirstSeq() const { return m_index.empty() ? 0 : m_firstSeq; }
    std::uint32_t LastSeq() const { return m_firstSeq + std::uint32_t(m_index.size()) - 1; }
    std::size_t Count() const { return m_index.size(); }
    std::optional<std::vector<std::uint8_t>> Read(std::uint32_t seq) const;
    // fdatasync when records were appended since the last call.
    bool Sync();
    // Rewrites the log without the records before `seq` (temporary file,
    // fsync, rename, folder fsync); the others keep their numbers. The last
    // record always stays, so that the numbering survives a restart. Empty
    // string on success; on failure the log is unchanged.
    std::string DropBefore(std::uint32_t seq);
    std::uint64_t SizeBytes() const { return m_end; }
    // Bytes taken by the records before `seq`.
    std::uint64_t BytesBefore(std::uint32_t seq) const;

private:
    struct Entry
    {
        std::uint64_t offset;  // of the body
        std::uint32_t length;  // of the body
    };
    CommandLog(int fd, std::string path);

    int m_fd;
    std::string m_path;
    std::uint64_t m_end = 0;
    std::uint32_t m_firstSeq = 1;
    std::vector<Entry> m_index;
    bool m_dirty = false;
};

}  // namespace slatix::server
