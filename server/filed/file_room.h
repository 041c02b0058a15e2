#pragma once
// One room of the file server: its command log, its snapshots and its
// pictures, under <data>/rooms/<number>/. Owned by one strand: every member
// function except Open, Number and Strand runs on it.
//
//   log                     command log (see command_log.h)
//   state                   newest and previous snapshot ids
//   snapshots/<id>.snap     compressed board file as uploaded
//   snapshots/<id>.meta     its file record (the GET_SYNCINFO answer)
//   pictures/<id>.pic       picture file as uploaded
//   pictures/<id>.meta      its file record (the SOCK_FILEINFO answer)
//   pictures/<id>.upload    a picture upload not finished yet, kept so that it
//   pictures/<id>.upmeta    can go on after a lost connection or a restart

#include <asio.hpp>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "lib/wire/file_messages.h"
#include "server/core/command_log.h"

namespace slatix::server {

class FileRoom
{
public:
    // Creates the folders when missing, removes leftovers of interrupted
    // writes, opens the log (cutting a torn tail) and reads the state.
    static std::shared_ptr<FileRoom> Open(const asio::any_io_executor& executor, const std::string& dataDir,
                                          std::uint32_t number, std::size_t maxBody, std::string& error);

    std::uint32_t Number() const { return m_number; }
    asio::strand<asio::any_io_executor>& Strand() { return m_strand; }

    CommandLog& Log() { return *m_log; }
    std::uint32_t NewestSnapshot() const { return m_newest; }
    std::uint32_t PreviousSnapshot() const { return m_previous; }
    // The stored record of a kept snapshot (newest or previous).
    std::optional<wire::FileRecord> SnapshotRecord(std::uint32_t id) const;
    // Makes a completely stored snapshot the newest: the previous one is kept,
    // older ones are deleted. Empty string on success.
    std::string PromoteSnapshot(std::uint32_t id, const wire::FileRecord& record);

    std::string SnapshotPath(std::uint32_t id) const;
    std::string SnapshotMetaPath(std::uint32_t id) const;
    std::string PicturePath(std::uint32_t id) const;
    std::string PictureMetaPath(std::uint32_t id) const;
    std::string PictureUploadPath(std::uint32_t id) const;
    std::string PictureUploadMetaPath(std::uint32_t id) const;
    // The stored record of a picture whose data is complete.
    std::optional<wire::FileRecord> PictureRecord(std::uint32_t id) const;

private:
    FileRoom(const asio::any_io_executor& executor, std::string dir, std::uint32_t number);
    std::string writeState() const;
    void compactLog();
    void removeSnapshotFiles(std::uint32_t id) const;

    const std::string m_dir;
    const std::uint32_t m_number;
    asio::strand<asio::any_io_executor> m_strand;
    std::unique_ptr<CommandLog> m_log;
    std::uint32_t m_newest = 0;
    std::uint32_t m_previous = 0;
    std::unordered_map<std::uint32_t, wire::FileRecord> m_snapshots;  // newest and previous
};

// Reads a record written by WriteRecordFile; empty when missing or damaged.
std::optional<wire::FileRecord> ReadRecordFile(const std::string& path);
std::string WriteRecordFile(const std::string& path, const wire::FileRecord& record);

class FileRoomManager
{
public:
    FileRoomManager(asio::any_io_executor executor, std::string dataDir, std::size_t maxBody, std::size_t maxRooms);

    // Opens every room found under <data>/rooms (cutting torn log tails).
    // Returns a description of each problem found.
    std::vector<std::string> LoadAll();
    // The room, opened or created; nullptr with `error` set when it cannot be
    // opened or the room limit is reached.
    std::shared_ptr<FileRoom> Get(std::uint32_t number, std::string& error);
    std::vector<std::shared_ptr<FileRoom>> All() const;

private:
    asio::any_io_executor m_executor;
    std::string m_dataDir;
    std::size_t m_maxBody;
    std::size_t m_maxRooms;
    mutable std::mutex m_mutex;
    std::unordered_map<std::uint32_t, std::shared_ptr<FileRoom>> m_rooms;  // guarded by m_mutex
};

}  // namespace slatix::server
