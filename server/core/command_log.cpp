/*
 * Keeps an append-only file of numbered command records, plus an in-memory index for reading
 * bodies back by sequence number. Each record is a kRecordHeader-byte header holding a length and
 * a checksum, followed by a sequence number and the body; the length and checksum cover the
 * sequence number and body. Open keeps the longest valid prefix of consecutively numbered records
 * and truncates the rest. Append writes at m_end and extends the index. DropBefore rewrites the
 * file without its leading records through a temporary file and a rename. Appends mark the log
 * dirty, and Sync, also run by the destructor, flushes it.
 */
#include "server/core/command_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "lib/wire/frame.h"
#include "server/core/crc32c.h"
#include "server/core/file_store.h"

namespace slatix::server {

using wire::LoadU32;
using wire::StoreU32;

namespace {
// Retries on EINTR and short reads. End of file or any other error gives false, so a record cut
// short by the end of the file reads as invalid.
bool readFully(int fd, std::uint8_t* out, std::size_t n, std::uint64_t offset)
{
    std::size_t done = 0;
    while (done < n) {
        const ssize_t r = ::pread(fd, out + done, n - done, off_t(offset + done));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        done += std::size_t(r);
    }
    return true;
}

bool writeFully(int fd, const std::uint8_t* data, std::size_t n, std::uint64_t offset)
{
    std::size_t done = 0;
    while (done < n) {
        const ssize_t w = ::pwrite(fd, data + done, n - done, off_t(offset + done));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        done += std::size_t(w);
    }
    return true;
}
}  // namespace

CommandLog::CommandLog(int fd, std::string path) : m_fd(fd), m_path(std::move(path)) {}

CommandLog::~CommandLog()
{
    Sync();
    ::close(m_fd);
}

CommandLog::OpenResult CommandLog::Open(const std::string& path, std::size_t maxBody)
{
    OpenResult result;
    // O_CREAT makes a missing log open as an empty one.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        result.error = "cannot open " + path + ": " + std::strerror(errno);
        return result;
    }
    // Owned from here on, so every early return closes the descriptor through the destructor.
    std::unique_ptr<CommandLog> log(new CommandLog(fd, path));
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0) {
        result.error = "cannot stat " + path + ": " + std::strerror(errno);
        return result;
    }
    const auto fileSize = std::uint64_t(st.st_size);

    std::uint64_t at = 0;
    std::vector<std::uint8_t> record;
    std::uint32_t expected = 0;  // 0 until the first record fixes the numbering
    // Fewer bytes left than a header plus a 4-byte sequence number are a torn tail.
    while (fileSize - at >= kRecordHeader + 4) {
        std::uint8_t header[kRecordHeader];
        if (!readFully(fd, header, kRecordHeader, at)) break;
        const std::uint32_t length = LoadU32(header);
        const std::uint32_t crc = LoadU32(header + 4);
        // Rejects a length below 4 + wire::kMinPack, a body over maxBody, or a record running past
        // the end of the file. The last check also stops resize from allocating for a garbage
        // length.
        if (length < 4 + wire::kMinPack || length - 4 > maxBody || length > fileSize - at - kRecordHeader) break;
        record.resize(length);
        if (!readFully(fd, record.data(), length, at + kRecordHeader)) break;
        if (Crc32c(record) != crc) break;
        const std::uint32_t seq = LoadU32(record.data());
        // 0 is never a valid number, since Append returns it for failure. After the first record,
        // each number must be exactly one more: 7, 8, 10 keeps 7 and 8 and stops at 10.
        if (seq == 0 || (expected != 0 && seq != expected)) break;
        if (expected == 0) log->m_firstSeq = seq;
        expected = seq + 1;
        // The index holds where the body starts, past the header and sequence number, and the
        // body's length.
        log->m_index.push_back({at + kRecordHeader + 4, length - 4});
        at += kRecordHeader + length;
    }
    // Everything after the last good record is cut off, and the cut is synced before any append
    // follows it.
    if (at < fileSize) {
        if (::ftruncate(fd, off_t(at)) != 0 || ::fsync(fd) != 0) {
            result.error = "cannot truncate " + path + ": " + std::strerror(errno);
            return result;
        }
        result.truncatedBytes = fileSize - at;
    }
    log->m_end = at;
    result.log = std::move(log);
    return result;
}

std::uint32_t CommandLog::Append(std::span<const std::uint8_t> body)
{
    const std::uint32_t seq = LastSeq() + 1;
    if (seq == 0) return 0;  // the numbering ran out
    std::vector<std::uint8_t> record(kRecordHeader + 4 + body.size());
    // The stored length counts the sequence number plus the body, so a 10-byte body gives 14.
    StoreU32(record.data(), std::uint32_t(4 + body.size()));
    StoreU32(record.data() + kRecordHeader, seq);
    std::memcpy(record.data() + kRecordHeader + 4, body.data(), body.size());
    // The checksum covers everything after the header, which is what Open recomputes.
    StoreU32(record.data() + 4, Crc32c(std::span(record).subspan(kRecordHeader)));
    if (!writeFully(m_fd, record.data(), record.size(), m_end)) {
        // Leave no partial record behind; should this fail too, the next start
        // cuts the torn tail off.
        [[maybe_unused]] const int rc = ::ftruncate(m_fd, off_t(m_end));
        return 0;
    }
    // The index and m_end move only after the whole record is written, so a failed append changes
    // neither.
    m_index.push_back({m_end + kRecordHeader + 4, std::uint32_t(body.size())});
    m_end += record.size();
    m_dirty = true;
    return seq;
}

std::optional<std::vector<std::uint8_t>> CommandLog::Read(std::uint32_t seq) const
{
    // The subtraction runs only after seq >= m_firstSeq is checked, so it cannot wrap. With
    // m_firstSeq 5 and three records, sequences 5 to 7 are readable.
    if (m_index.empty() || seq < m_firstSeq || seq - m_firstSeq >= m_index.size()) return std::nullopt;
    const Entry& e = m_index[seq - m_firstSeq];
    std::vector<std::uint8_t> body(e.length);
    if (!readFully(m_fd, body.data(), body.size(), e.offset)) return std::nullopt;
    return body;
}

// Offset where record seq's header starts: 0 at or before the first record, m_end past the last
// one.
std::uint64_t CommandLog::BytesBefore(std::uint32_t seq) const
{
    if (m_index.empty() || seq <= m_firstSeq) return 0;
    if (seq - m_firstSeq >= m_index.size()) return m_end;
    return m_index[seq - m_firstSeq].offset - kRecordHeader - 4;
}

std::string CommandLog::DropBefore(std::uint32_t seq)
{
    if (m_index.empty()) return {};
    seq = std::min(seq, LastSeq());
    const std::uint64_t cut = BytesBefore(seq);
    // A cut of 0 means nothing precedes seq, so the file is not rewritten.
    if (cut == 0) return {};
    const std::size_t dropped = std::min<std::size_t>(seq - m_firstSeq, m_index.size());
    const std::string tmp = m_path + ".tmp-compact";
    const int out = ::open(tmp.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) return "cannot create " + tmp + ": " + std::strerror(errno);
    std::vector<std::uint8_t> buffer(1 << 16);
    bool ok = true;
    // Copies the kept tail in 64 KiB chunks, each written cut bytes lower than it was read.
    for (std::uint64_t at = cut; ok && at < m_end;) {
        const std::size_t n = std::size_t(std::min<std::uint64_t>(buffer.size(), m_end - at));
        ok = readFully(m_fd, buffer.data(), n, at) && writeFully(out, buffer.data(), n, at - cut);
        at += n;
    }
    // The copy is synced before rename replaces the log. On any failure the old file and the
    // in-memory state stay as they were.
    ok = ok && ::fsync(out) == 0 && ::rename(tmp.c_str(), m_path.c_str()) == 0;
    if (!ok) {
        std::string error = "cannot rewrite " + m_path + ": " + std::strerror(errno);
        ::close(out);
        ::unlink(tmp.c_str());
        return error;
    }
    const auto slash = m_path.find_last_of('/');
    // Flushes the containing directory, "." for a bare file name, so the rename itself is made
    // durable.
    SyncDirectory(slash == std::string::npos ? "." : m_path.substr(0, slash));
    ::close(m_fd);
    m_fd = out;
    m_index.erase(m_index.begin(), m_index.begin() + std::ptrdiff_t(dropped));
    // Surviving offsets shift down by cut to match the shifted file.
    for (auto& e : m_index) e.offset -= cut;
    m_firstSeq += std::uint32_t(dropped);
    m_end -= cut;
    // Everything appended before the rewrite was copied and synced with the new file, so nothing
    // is pending.
    m_dirty = false;
    return {};
}

bool CommandLog::Sync()
{
    if (!m_dirty) return true;
    // Cleared before the call, so a failed fdatasync is reported once and the next Sync does not
    // retry it unless more is appended.
    m_dirty = false;
    return ::fdatasync(m_fd) == 0;
}

}  // namespace slatix::server
