#pragma once
// Durable files under a daemon's data directory.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace slatix::server {

// Creates the folder and its missing parents; each new folder's parent is
// fsynced so that the folder survives a crash. Empty string on success.
std::string EnsureDirectory(const std::string& path);
bool SyncDirectory(const std::string& path);

// Replaces `path` atomically: temporary file, fsync, rename, folder fsync.
std::string WriteFileDurably(const std::string& path, std::span<const std::uint8_t> bytes);

// Removes leftovers of writes that a crash interrupted (".part" files and
// temporaries of atomic writes) from one folder.
void RemoveInterruptedWrites(const std::string& folder);

// A file that arrives in blocks: a temporary file beside its final name, sized
// up front, written at each block's offset (so a block sent twice is harmless),
// then fsynced and renamed into place. Destroying it uncommitted removes it.
class PartFile
{
public:
    static std::unique_ptr<PartFile> Create(const std::string& finalPath, const std::string& tag, std::uint64_t size,
                                            std::string& error);
    // A part file that outlives its writer (a connection lost, the daemon
    // restarted) so the upload can go on later: kept at `partPath`, which must
    // not end in ".part", when destroyed uncommitted. `fresh` empties it; else
    // its bytes are kept when it already has `size` bytes.
    static std::unique_ptr<PartFile> OpenResumable(const std::string& finalPath, const std::string& partPath,
                                                   std::uint64_t size, bool fresh, std::string& error);
    ~PartFile();
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    bool WriteAt(std::uint64_t offset, std::span<const std::uint8_t> data);
    // fsync, rename over the final name, fsync the folder.
    std::string Commit();
    std::uint64_t Size() const { return m_size; }

private:
    PartFile(int fd, std::string partPath, std::string finalPath, std::uint64_t size);

    int m_fd;
    bool m_keep = false;
    std::string m_partPath;
    std::string m_finalPath;
    std::uint64_t m_size;
    bool m_committed = false;
};

// A stored file read block by block.
class ReadOnlyFile
{
public:
    static std::unique_ptr<ReadOnlyFile> Open(const std::string& path);
    ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    std::uint64_t Size() const { return m_size; }
    // Reads up to `n` bytes at `offset`; fewer at the end of the file.
    std::vector<std::uint8_t> ReadAt(std::uint64_t offset, std::size_t n) const;

private:
    ReadOnlyFile(int fd, std::uint64_t size) : m_fd(fd), m_size(size) {}
    int m_fd;
    std::uint64_t m_size;
};

}  // namespace slatix::server
