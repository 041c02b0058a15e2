/*
 * Offers two ways to write the muxed file behind one interface: InProcessMuxSink hands packets
 * straight to an AsfMuxer here, while HelperMuxSink starts the lensix-mux program and streams it
 * the stream header, each packet header and payload, and an end marker over a socket.
 * FindMuxHelper looks for that program through LENSIX_MUX_HELPER or beside the module holding this
 * code, and MakeDefaultMuxSink uses the in-process sink when none is found. Callers Open once,
 * Write packets, then Close; the helper sink's Close waits for the child and turns its exit status
 * into the result.
 */
#include "Lensix/writer/mux_sink.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <span>
#include <utility>

#include "Lensix/writer/asf_muxer.h"
#include "platform/core/trace.h"

extern char** environ;

namespace slatix::lensix {

namespace {

class InProcessMuxSink : public MuxSink
{
public:
    HRESULT Open(const std::string& path, const std::vector<StreamInfo>& streams) override
    {
        return m_muxer.Open(path, streams, m_error);
    }
    HRESULT Write(const EncodedPacket& packet) override { return m_muxer.Write(packet, m_error); }
    // S_FALSE when the muxer never opened, so Close after a failed Open does nothing.
    HRESULT Close() override { return m_muxer.IsOpen() ? m_muxer.Finish(m_error) : S_FALSE; }
    std::string LastError() const override { return m_error; }

private:
    AsfMuxer m_muxer;
    std::string m_error;
};

// A file descriptor with one owner.
class UniqueFd
{
public:
    explicit UniqueFd(int fd = -1) : m_fd(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& o) noexcept : m_fd(std::exchange(o.m_fd, -1)) {}
    UniqueFd& operator=(UniqueFd&& o) noexcept
    {
        if (this != &o) {
            reset();
            m_fd = std::exchange(o.m_fd, -1);
        }
        return *this;
    }
    int get() const { return m_fd; }
    void reset()
    {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd;
};

class HelperMuxSink : public MuxSink
{
public:
    explicit HelperMuxSink(std::string helper) : m_helper(std::move(helper)) {}
    // Closing here sends the end marker and reaps the child even when the owner never called
    // Close.
    ~HelperMuxSink() override { Close(); }

    HRESULT Open(const std::string& path, const std::vector<StreamInfo>& streams) override
    {
        int fds[2];
        // A socket rather than a pipe: sending with MSG_NOSIGNAL reports a dead
        // helper as an error instead of raising SIGPIPE in this process.
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return Fail("socketpair");
        // Both ends are owned, so every early return closes them; SOCK_CLOEXEC keeps them out of
        // the child, which sees only the dup2 copy as standard input, and `theirs` closes when
        // Open returns.
        UniqueFd ours(fds[0]), theirs(fds[1]);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, theirs.get(), STDIN_FILENO);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        // Its own process group, so a terminal's Ctrl-C aimed at the recorder
        // does not kill the helper before it has finished the file.
        posix_spawnattr_setpgroup(&attr, 0);
        sigset_t none;
        sigemptyset(&none);
        // An empty mask, so the helper starts with no signals blocked whatever this thread blocks.
        posix_spawnattr_setsigmask(&attr, &none);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
        std::string arg0 = m_helper, arg1 = path;
        // posix_spawn takes non-const char pointers, hence the local copies.
        char* argv[] = {arg0.data(), arg1.data(), nullptr};
        pid_t pid = -1;
        const int err = posix_spawn(&pid, m_helper.c_str(), &actions, &attr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
        if (err != 0) {
            // posix_spawn returns its error instead of setting errno; it is copied there so Fail's
            // text names it.
            errno = err;
            return Fail("cannot start " + m_helper);
        }
        m_pid = pid;
        m_socket = std::move(ours);
        // A failed header send still leaves m_pid set, so Close will reap the child.
        return Send(EncodeMuxHeader(streams));
    }

    HRESULT Write(const EncodedPacket& packet) override
    {
        HRESULT hr = Send(EncodeMuxPacketHeader(packet));
        if (SUCCEEDED(hr)) hr = Send(packet.data);
        return hr;
    }

    HRESULT Close() override
    {
        if (m_pid < 0) return S_FALSE;
        if (m_socket.get() >= 0) {
            Send(EncodeMuxEnd());
            ::shutdown(m_socket.get(), SHUT_WR);
            m_socket.reset();
        }
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_pid = -1;
        // Any non-zero exit or death by a signal yields E_FAIL with the raw wait status in the
        // message.
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return S_OK;
        m_error = "lensix-mux ended with status " + std::to_string(status);
        return E_FAIL;
    }

    std::string LastError() const override { return m_error; }

private:
    HRESULT Send(std::span<const std::uint8_t> bytes)
    {
        // After a failed send the socket is reset, so later writes fail at once without touching
        // the helper.
        if (m_socket.get() < 0) return VFW_E_WRONG_STATE;
        while (!bytes.empty()) {
            const ssize_t n = ::send(m_socket.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n < 0) {
                if (errno == EINTR) continue;
                m_socket.reset();
                return Fail("lensix-mux stopped taking packets");
            }
            // send may take only part of the bytes; the loop continues with the rest.
            bytes = bytes.subspan(std::size_t(n));
        }
        return S_OK;
    }
    HRESULT Fail(const std::string& what)
    {
        m_error = what + ": " + std::strerror(errno);
        return E_FAIL;
    }

    std::string m_helper;
    UniqueFd m_socket;
    pid_t m_pid = -1;
    std::string m_error;
};

}  // namespace

std::unique_ptr<MuxSink> MakeInProcessMuxSink() { return std::make_unique<InProcessMuxSink>(); }

std::unique_ptr<MuxSink> MakeHelperMuxSink(std::string helper)
{
    return std::make_unique<HelperMuxSink>(std::move(helper));
}

std::string FindMuxHelper()
{
    // A non-empty variable is used as given, without checking it exists.
    if (const char* env = std::getenv("LENSIX_MUX_HELPER"); env && *env) return env;
    Dl_info info{};
    // dladdr on this function names the module containing it, the library or the program itself.
    if (!dladdr(reinterpret_cast<void*>(&FindMuxHelper), &info) || !info.dli_fname) return {};
    std::string module = info.dli_fname;
    // The main program reports the name it was started with; resolve it.
    if (module.find('/') == std::string::npos) {
        char self[4096];
        const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
        if (n <= 0) return {};
        module.assign(self, std::size_t(n));
    }
    // The directory of that module plus lensix-mux, used only when it is executable.
    const std::string candidate = module.substr(0, module.rfind('/') + 1) + "lensix-mux";
    return ::access(candidate.c_str(), X_OK) == 0 ? candidate : std::string();
}

std::unique_ptr<MuxSink> MakeDefaultMuxSink()
{
    const std::string helper = FindMuxHelper();
    if (helper.empty()) {
        Trace("lensix-mux not found beside the library: muxing in this process (a crash loses the file)");
        return MakeInProcessMuxSink();
    }
    return MakeHelperMuxSink(helper);
}

}  // namespace slatix::lensix
