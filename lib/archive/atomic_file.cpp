/*
 * Replaces a file by writing a temporary sibling, syncing it, renaming it over the target and then
 * syncing the folder. It also reads a whole regular file back under a size limit. Failures come
 * back as text built from errno.
 */
#include "lib/archive/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace slatix {

namespace {
std::string errorText(const char* what, const std::string& path)
{
    // Appends rather than operator+: g++ 12 warns falsely about overlap for chains of +.
    std::string text(what);
    text.append(" ").append(path).append(": ").append(std::strerror(errno));
    return text;
}

// Loops because write may take fewer bytes than asked; a call interrupted by a signal is retried,
// and any other error returns false.
bool writeAll(int fd, std::span<const std::uint8_t> bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += std::size_t(n);
    }
    return true;
}
}  // namespace

std::string WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes)
{
    std::string tmp = path;
    tmp.append(".tmp-XXXXXX");
    // mkstemp fills in the six X in place, so tmp then names the file actually created, in the
    // same folder as path so that rename stays on one file system.
    int fd = ::mkstemp(tmp.data());
    if (fd < 0) return errorText("cannot create", tmp);
    ::fchmod(fd, 0644);
    // The message is built before close and unlink, which may overwrite errno.
    if (!writeAll(fd, bytes) || ::fsync(fd) != 0) {
        std::string err = errorText("cannot write", tmp);
        ::close(fd);
        ::unlink(tmp.c_str());
        return err;
    }
    ::close(fd);
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        std::string err = errorText("cannot replace", path);
        ::unlink(tmp.c_str());
        return err;
    }
    std::filesystem::path dir = std::filesystem::path(path).parent_path();
    // A bare file name has no parent, so the current folder is synced; failing to open or sync it
    // does not change the result.
    if (dir.empty()) dir = std::filesystem::path(".");
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return {};
}

std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::string& path, std::uint64_t maxBytes)
{
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return std::nullopt;
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || std::uint64_t(st.st_size) > maxBytes) {
        ::close(fd);
        return std::nullopt;
    }
    std::vector<std::uint8_t> data(std::size_t(st.st_size));
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::read(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += std::size_t(n);
    }
    ::close(fd);
    // Non-regular files and files above maxBytes were refused before allocating; reading stops at
    // end of file or on an error, and the vector is cut to what was read.
    data.resize(done);
    return data;
}

}  // namespace slatix
