/*
 * Keeps a file room on disk under rooms/<number>: a command log, snapshots with metadata records,
 * pictures, and a checksummed state file naming the newest and previous snapshot. Open clears
 * interrupted writes, opens the log and rebuilds the snapshot table from the state file, keeping
 * only snapshots whose record and data size agree. PromoteSnapshot rotates the two kept snapshots,
 * rewrites the state and compacts the log. FileRoomManager opens rooms on demand, caches them by
 * number and caps how many are open.
 */
#include "server/filed/file_room.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "lib/wire/frame.h"
#include "server/core/crc32c.h"
#include "server/core/file_store.h"
#include "server/core/log.h"

namespace slatix::server {

namespace {
constexpr std::uint32_t kStateMagic = 0x534C5853;  // "SXLS" as stored
constexpr std::size_t kMaxRecordFile = 64 * 1024;

// Reads a whole file of at most kMaxRecordFile bytes; a missing, larger or short-read file gives
// nullopt.
std::optional<std::vector<std::uint8_t>> readSmallFile(const std::string& path)
{
    auto file = ReadOnlyFile::Open(path);
    if (!file || file->Size() > kMaxRecordFile) return std::nullopt;
    auto bytes = file->ReadAt(0, std::size_t(file->Size()));
    if (bytes.size() != file->Size()) return std::nullopt;
    return bytes;
}

std::uint64_t fileSize(const std::string& path)
{
    struct stat st
    {
    };
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::uint64_t(-1);
    return std::uint64_t(st.st_size);
}
}  // namespace

std::optional<wire::FileRecord> ReadRecordFile(const std::string& path)
{
    const auto bytes = readSmallFile(path);
    if (!bytes) return std::nullopt;
    const auto frame = wire::ParseFrame(*bytes, kMaxRecordFile);
    // The file must hold exactly one complete frame, so a trailing byte or a torn frame makes it
    // unreadable.
    if (frame.status != wire::FrameStatus::Complete || frame.frameSize != bytes->size()) return std::nullopt;
    return wire::ParseFileRecord(frame.body);
}

std::string WriteRecordFile(const std::string& path, const wire::FileRecord& record)
{
    return WriteFileDurably(path, wire::EncodeFileRecord(record));
}

FileRoom::FileRoom(const asio::any_io_executor& executor, std::string dir, std::uint32_t number)
    : m_dir(std::move(dir)), m_number(number), m_strand(asio::make_strand(executor))
{
}

std::shared_ptr<FileRoom> FileRoom::Open(const asio::any_io_executor& executor, const std::string& dataDir,
                                         std::uint32_t number, std::size_t maxBody, std::string& error)
{
    const std::string dir = dataDir + "/rooms/" + std::to_string(number);
    for (const char* sub : {"/snapshots", "/pictures"}) {
        error = EnsureDirectory(dir + sub);
        if (!error.empty()) return nullptr;
    }
    RemoveInterruptedWrites(dir);
    RemoveInterruptedWrites(dir + "/snapshots");
    RemoveInterruptedWrites(dir + "/pictures");

    std::shared_ptr<FileRoom> room(new FileRoom(executor, dir, number));
    auto opened = CommandLog::Open(dir + "/log", maxBody);
    if (!opened.log) {
        error = opened.error;
        return nullptr;
    }
    // truncatedBytes counts a torn tail cut from the end of the log; it is logged together with
    // the last whole record's sequence.
    if (opened.truncatedBytes)
        LogLine("room " + std::to_string(number) + ": cut a torn log tail of " + std::to_string(opened.truncatedBytes) +
                " bytes after record " + std::to_string(opened.log->LastSeq()));
    room->m_log = std::move(opened.log);

    // The state file is 16 bytes: magic, newest id, previous id, then the CRC32C of the first 12
    // bytes. Any mismatch leaves the room with no snapshots.
    if (const auto state = readSmallFile(dir + "/state");
        state && state->size() == 16 && wire::LoadU32(state->data()) == kStateMagic &&
        Crc32c(std::span(*state).first(12)) == wire::LoadU32(state->data() + 12)) {
        // A snapshot is kept only if its metadata record parses and the data file's size equals
        // the recorded size; id 0 means no snapshot.
        for (const std::uint32_t id : {wire::LoadU32(state->data() + 4), wire::LoadU32(state->data() + 8)}) {
            if (id == 0) continue;
            auto record = ReadRecordFile(room->SnapshotMetaPath(id));
            if (record && fileSize(room->SnapshotPath(id)) == record->size) room->m_snapshots[id] = *record;
        }
        const std::uint32_t newest = wire::LoadU32(state->data() + 4);
        const std::uint32_t previous = wire::LoadU32(state->data() + 8);
        room->m_newest = room->m_snapshots.count(newest) ? newest : 0;
        room->m_previous = room->m_snapshots.count(previous) ? previous : 0;
        // If the newest snapshot failed the check, the previous one becomes newest: a state of
        // newest 7 and previous 5, with 7 missing, yields newest 5 and previous 0.
        if (room->m_newest == 0) std::swap(room->m_newest, room->m_previous);
    }
    return room;
}

std::optional<wire::FileRecord> FileRoom::SnapshotRecord(std::uint32_t id) const
{
    const auto it = m_snapshots.find(id);
    if (it == m_snapshots.end()) return std::nullopt;
    return it->second;
}

std::string FileRoom::writeState() const
{
    std::vector<std::uint8_t> state(16);
    wire::StoreU32(state.data(), kStateMagic);
    wire::StoreU32(state.data() + 4, m_newest);
    wire::StoreU32(state.data() + 8, m_previous);
    wire::StoreU32(state.data() + 12, Crc32c(std::span(state).first(12)));
    return WriteFileDurably(m_dir + "/state", state);
}

void FileRoom::removeSnapshotFiles(std::uint32_t id) const
{
    ::unlink(SnapshotPath(id).c_str());
    ::unlink(SnapshotMetaPath(id).c_str());
}

// With newest 5 and previous 3, promoting 7 gives newest 7 and previous 5, and deletes snapshot
// 3's files. Promoting the previous (3, with newest 5) swaps the two and deletes nothing.
// Promoting the newest only replaces its record.
std::string FileRoom::PromoteSnapshot(std::uint32_t id, const wire::FileRecord& record)
{
    if (id != m_newest) {
        const std::uint32_t dropped = m_previous;
        m_previous = m_newest;
        m_newest = id;
        if (dropped != 0 && dropped != id && dropped != m_previous) {
            m_snapshots.erase(dropped);
            removeSnapshotFiles(dropped);
        }
    }
    m_snapshots[id] = record;
    if (auto error = writeState(); !error.empty()) return error;
    compactLog();
    return {};
}

void FileRoom::compactLog()
{
    // Replays start at the previous snapshot at the earliest. Rewriting only
    // when that frees half the log keeps the cost per record constant.
    const auto& oldest = m_snapshots.at(m_previous != 0 ? m_previous : m_newest);
    const std::uint64_t unused = m_log->BytesBefore(oldest.reservedA);
    // The log is rewritten only when at least half of it comes before the oldest kept snapshot's
    // reservedA: 600 of 1000 bytes rewrites, while 400 of 1000 skips. A failed rewrite is only
    // logged, since the state is already written.
    if (unused == 0 || unused * 2 < m_log->SizeBytes()) return;
    if (auto error = m_log->DropBefore(oldest.reservedA); !error.empty())
        LogLine("room " + std::to_string(m_number) + ": " + error);
}

std::string FileRoom::SnapshotPath(std::uint32_t id) const
{
    return m_dir + "/snapshots/" + std::to_string(id) + ".snap";
}

std::string FileRoom::SnapshotMetaPath(std::uint32_t id) const
{
    return m_dir + "/snapshots/" + std::to_string(id) + ".meta";
}

std::string FileRoom::PicturePath(std::uint32_t id) const { return m_dir + "/pictures/" + std::to_string(id) + ".pic"; }

std::string FileRoom::PictureMetaPath(std::uint32_t id) const
{
    return m_dir + "/pictures/" + std::to_string(id) + ".meta";
}

std::string FileRoom::PictureUploadPath(std::uint32_t id) const
{
    return m_dir + "/pictures/" + std::to_string(id) + ".upload";
}

std::string FileRoom::PictureUploadMetaPath(std::uint32_t id) const
{
    return m_dir + "/pictures/" + std::to_string(id) + ".upmeta";
}

// Read from disk on each call, unlike snapshot records. The record must name this id and match the
// picture file's size.
std::optional<wire::FileRecord> FileRoom::PictureRecord(std::uint32_t id) const
{
    auto record = ReadRecordFile(PictureMetaPath(id));
    if (!record || record->fileId != id || fileSize(PicturePath(id)) != record->size) return std::nullopt;
    return record;
}

FileRoomManager::FileRoomManager(asio::any_io_executor executor, std::string dataDir, std::size_t maxBody,
                                 std::size_t maxRooms)
    : m_executor(std::move(executor)), m_dataDir(std::move(dataDir)), m_maxBody(maxBody), m_maxRooms(maxRooms)
{
}

std::vector<std::string> FileRoomManager::LoadAll()
{
    std::vector<std::string> problems;
    const std::string roomsDir = m_dataDir + "/rooms";
    if (auto error = EnsureDirectory(roomsDir); !error.empty()) {
        problems.push_back(error);
        return problems;
    }
    std::vector<std::uint32_t> numbers;
    if (DIR* dir = ::opendir(roomsDir.c_str())) {
        while (dirent* e = ::readdir(dir)) {
            const std::string name = e->d_name;
            // Only canonical decimal names from 1 to 4294967295 count as rooms. Names longer than
            // 10 digits are skipped before stoull can overflow, and "007" fails the round trip
            // through to_string.
            if (name.empty() || name.size() > 10 || name.find_first_not_of("0123456789") != std::string::npos) continue;
            const unsigned long long n = std::stoull(name);
            if (n > 0 && n <= 0xFFFFFFFFull && std::to_string(n) == name) numbers.push_back(std::uint32_t(n));
        }
        ::closedir(dir);
    }
    for (const std::uint32_t n : numbers) {
        std::string error;
        // A room that fails to open, including one stopped by the room limit, is reported, and
        // loading continues with the next.
        if (!Get(n, error)) problems.push_back("room " + std::to_string(n) + ": " + error);
    }
    return problems;
}

std::shared_ptr<FileRoom> FileRoomManager::Get(std::uint32_t number, std::string& error)
{
    // The lock is held across FileRoom::Open, so two callers asking for the same new room never
    // open it twice; other lookups wait meanwhile.
    std::lock_guard lock(m_mutex);
    if (const auto it = m_rooms.find(number); it != m_rooms.end()) return it->second;
    // The limit counts only rooms already open; an existing room is returned even at the limit.
    if (m_rooms.size() >= m_maxRooms) {
        error = "room limit reached";
        return nullptr;
    }
    auto room = FileRoom::Open(m_executor, m_dataDir, number, m_maxBody, error);
    if (room) m_rooms.emplace(number, room);
    return room;
}

std::vector<std::shared_ptr<FileRoom>> FileRoomManager::All() const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::shared_ptr<FileRoom>> out;
    out.reserve(m_rooms.size());
    for (const auto& [n, r] : m_rooms) out.push_back(r);
    return out;
}

}  // namespace slatix::server
