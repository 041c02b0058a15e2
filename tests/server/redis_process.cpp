/*
 * Runs a private redis-server child for a test, on a loopback port found by binding port 0. The
 * constructor picks a port and calls Start, which forks and execs redis-server, then sends PING
 * through Command until it answers, the child exits, or five seconds pass. Kill sends SIGKILL and
 * reaps the child but keeps m_port, so a later Start brings the server back on the same address.
 * m_pid above zero is the only running flag, and each Command uses a new TCP connection.
 */
#include "redis_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

namespace slatix::server::test {

namespace {

// Binding port 0 makes the kernel choose a free port, read back with getsockname. The result is 0
// if bind or getsockname fails. The socket is closed before returning, so redis can bind the port.
std::uint16_t freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    std::uint16_t port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) == 0)
        port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

}  // namespace

RedisProcess::RedisProcess()
{
    // A port found free may be taken before redis binds it; try a few.
    for (int attempt = 0; attempt < 5 && m_pid <= 0; ++attempt) {
        m_port = freePort();
        if (m_port != 0 && !Start()) Kill();
    }
}

RedisProcess::~RedisProcess() { Kill(); }

void RedisProcess::Kill()
{
    // This guard lets Kill run again from the destructor after an explicit Kill.
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGKILL);
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    m_pid = -1;
}

bool RedisProcess::Start()
{
    // A running server is kept as is, without a second fork.
    if (m_pid > 0) return true;
    const std::string port = std::to_string(m_port);
    // An empty --save value turns off snapshots and --appendonly no turns off the log, so a
    // restart comes back empty. --daemonize no keeps redis as the forked child, so m_pid is its
    // pid for waitpid.
    std::vector<std::string> args{"redis-server", "--port", port,          "--bind", "127.0.0.1",  "--save", "",
                                  "--appendonly", "no",     "--daemonize", "no",     "--loglevel", "warning"};
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    m_pid = ::fork();
    // The child sends stdout to /dev/null and keeps stderr. If exec fails, exit code 127 is seen
    // by the parent's WNOHANG waitpid, and Start returns false.
    if (m_pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::execvp("redis-server", argv.data());
        ::_exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        // A refused connection gives an empty reply, so the loop keeps polling. rfind with
        // position 0 is a prefix test.
        if (Command("PING").rfind("+PONG", 0) == 0) return true;
        int status = 0;
        // An exited child, for example one whose port was taken, resets m_pid so the constructor
        // tries another port.
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

std::string RedisProcess::Command(const std::string& line) const
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(m_port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string reply;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        const std::string request = line + "\r\n";
        // MSG_NOSIGNAL stops a peer that closed from raising SIGPIPE in the test process. A
        // partial send counts as failure and returns "".
        if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size())) {
            pollfd p{fd, POLLIN, 0};
            char buffer[4096];
            // Waits up to 2000 ms, then returns only what one recv delivers, at most 4096 bytes.
            if (::poll(&p, 1, 2000) > 0) {
                const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                if (n > 0) reply.assign(buffer, std::size_t(n));
            }
        }
    }
    ::close(fd);
    return reply;
}

}  // namespace slatix::server::test
