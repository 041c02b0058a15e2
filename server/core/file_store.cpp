/*
 * Provides file operations that survive a crash, reporting errors as "what path: strerror"
 * strings, with an empty string meaning success. Whole files are replaced through a temporary
 * sibling that is written, fsynced, renamed and followed by an fsync of the folder. PartFile
 * builds a file of known size through positional writes and then commits it by the same rename.
 * Leftover ".part" and ".tmp-" names are what RemoveInterruptedWrites deletes. ReadOnlyFile serves
 * positional reads of a regular file.
 */
#include "server/core/file_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace slatix::server {

namespace {
std::string parentOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    // A bare name lives in the current directory.
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string errnoText(const std::string& what, const std::string& path)
{
    return what + " " + path + ": " + std::strerror(errno);
}
}  // namespace

bool SyncDirectory(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

std::string EnsureDirectory(const std::string& path)
{
    struct stat st
    {
    };
    // An existing path stops the recursion, so a bare name bottoms out at "." and an absolute path
    // at "/".
    if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? std::string() : path + " is not a folder";
    const std::string parent = parentOf(path);
    if (parent != path) {
        if (auto error = EnsureDirectory(parent); !error.empty()) return error;
    }
    // EEXIST is tolerated in case another process created the folder between stat and mkdir.
    if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) return errnoText("cannot create", path);
    SyncDirectory(parent);
    return {};
}

std::string WriteFileDurably(const std::string& path, std::span<const std::uint8_t> bytes)
{
    // The temporary file lives in the same folder, so the rename stays on one filesystem and
    // replaces the target in a single step.
    std::string tmp = path + ".tmp-XXXXXX";
    const int fd = ::mkstemp(tmp.data());
    if (fd < 0) return errnoText("cannot create", tmp);
    ::fchmod(fd, 0644);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += std::size_t(n);
    }
    if (done != bytes.size() || ::fsync(fd) != 0) {
        // The message is built before close and unlink can overwrite errno.
        std::string error = errnoText("cannot write", tmp);
        ::close(fd);
        ::unlink(tmp.c_str());
        return error;
    }
    ::close(fd);
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        std::string error = errnoText("cannot replace", path);
        ::unlink(tmp.c_str());
        return error;
    }
    SyncDirectory(parentOf(path));
    return {};
}

void RemoveInterruptedWrites(const std::string& folder)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    while (dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        // The length test keeps a name of exactly ".part" from matching.
        const bool part = name.size() > 5 && name.compare(name.size() - 5, 5, ".part") == 0;
        const bool tmp = name.find(".tmp-") != std::string::npos;
        if (!part && !tmp) continue;
        std::string path = folder;
        path += '/';
        path += name;
        ::unlink(path.c_str());
    }
    ::closedir(dir);
}

PartFile::PartFile(int fd, std::string partPath, std::string finalPath, std::uint64_t size)
    : m_fd(fd), m_partPath(std::move(partPath)), m_finalPath(std::move(finalPath)), m_size(size)
{
}

std::unique_ptr<PartFile> PartFile::Create(const std::string& finalPath, const std::string& tag, std::uint64_t size,
                                           std::string& error)
{
    std::string partPath = finalPath + "." + tag + ".part";
    const int fd = ::open(partPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = errnoText("cannot create", partPath);
        return nullptr;
    }
    // The file is sized up front, so WriteAt can fill any range in any order.
    if (::ftruncate(fd, off_t(size)) != 0) {
        error = errnoText("cannot size", partPath);
        ::close(fd);
        ::unlink(partPath.c_str());
        return nullptr;
    }
    return std::unique_ptr<PartFile>(new PartFile(fd, std::move(partPath), finalPath, size));
}

std::unique_ptr<PartFile> PartFile::OpenResumable(const std::string& finalPath, const std::string& partPath,
                                                  std::uint64_t size, bool fresh, std::string& error)
{
    const int fd = ::open(partPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | (fresh ? O_TRUNC : 0), 0644);
    if (fd < 0) {
        error = errnoText("cannot open", partPath);
        return nullptr;
    }
    struct stat st
    {
    };
    // A kept file of another size is not the same upload: it starts again.
    const bool keep = !fresh && ::fstat(fd, &st) == 0 && std::uint64_t(st.st_size) == size;
    // Truncating to zero first discards stale bytes, which then read back as zeros after the
    // resize.
    if ((!keep && ::ftruncate(fd, 0) != 0) || ::ftruncate(fd, off_t(size)) != 0) {
        error = errnoText("cannot size", partPath);
        ::close(fd);
        return nullptr;
    }
    std::unique_ptr<PartFile> file(new PartFile(fd, partPath, finalPath, size));
    // A resumable part file is never unlinked by the destructor, so an unfinished upload can
    // continue later.
    file->m_keep = true;
    return file;
}

PartFile::~PartFile()
{
    if (m_fd >= 0) ::close(m_fd);
    if (!m_committed && !m_keep) ::unlink(m_partPath.c_str());
}

bool PartFile::WriteAt(std::uint64_t offset, std::span<const std::uint8_t> data)
{
    // The check is written so that offset + size cannot wrap; for example, with size 100, a
    // 20-byte write at offset 90 fails because 20 > 10.
    if (offset > m_size || data.size() > m_size - offset) return false;
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::pwrite(m_fd, data.data() + done, data.size() - done, off_t(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += std::size_t(n);
    }
    return true;
}

std::string PartFile::Commit()
{
    // Syncing before the rename keeps the final name from ever pointing at unflushed data.
    if (::fsync(m_fd) != 0) return errnoText("cannot sync", m_partPath);
    ::close(m_fd);
    // The descriptor is already closed, so the destructor must not close it again.
    m_fd = -1;
    // m_committed stays false when the rename fails, so the destructor still unlinks a
    // non-resumable part file.
    if (::rename(m_partPath.c_str(), m_finalPath.c_str()) != 0) return errnoText("cannot rename", m_partPath);
    m_committed = true;
    SyncDirectory(parentOf(m_finalPath));
    return {};
}

std::unique_ptr<ReadOnlyFile> ReadOnlyFile::Open(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st
    {
    };
    // Folders and special files are refused.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<ReadOnlyFile>(new ReadOnlyFile(fd, std::uint64_t(st.st_size)));
}

ReadOnlyFile::~ReadOnlyFile() { ::close(m_fd); }

std::vector<std::uint8_t> ReadOnlyFile::ReadAt(std::uint64_t offset, std::size_t n) const
{
    if (offset >= m_size) return {};
    // The read is clamped to the end of the file; with size 100, reading 50 bytes at offset 90
    // returns 10.
    n = std::size_t(std::min<std::uint64_t>(n, m_size - offset));
    std::vector<std::uint8_t> out(n);
    std::size_t done = 0;
    while (done < n) {
        const ssize_t r = ::pread(m_fd, out.data() + done, n - done, off_t(offset + done));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        done += std::size_t(r);
    }
    // An error or an early end of the file shortens the result rather than failing.
    out.resize(done);
    return out;
}

}  // namespace slatix::server
