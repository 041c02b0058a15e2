/*
 * Runs a server binary as a forked child for tests, with its standard output and error sent to two
 * uniquely named temp files. The constructor polls the output file for a first line and takes the
 * port from a "port N" line. Stop, Signal and the destructor act on the saved process id, which
 * becomes -1 once the child is reaped. The output readers reread a whole file on each call.
 * TempDir owns a folder under the temp directory.
 */
#include "server_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace slatix::server::test {

namespace {
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Names differ by process id and a per-process counter: for example, prefix "slatix-out-", pid
// 4242 and the third call give "slatix-out-4242-3" in the temp directory.
std::string uniqueName(const char* prefix)
{
    static int counter = 0;
    return (std::filesystem::temp_directory_path() /
            (std::string(prefix) + std::to_string(::getpid()) + "-" + std::to_string(++counter)))
        .string();
}
}  // namespace

TempDir::TempDir() : m_path(uniqueName("slatix-test-")) { std::filesystem::create_directories(m_path); }

TempDir::~TempDir()
{
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(m_path, ignored);
}

ServerProcess::ServerProcess(const std::string& program, std::vector<std::string> args)
    : m_stdoutPath(uniqueName("slatix-out-")), m_stderrPath(uniqueName("slatix-err-"))
{
    std::vector<std::string> argvStrings{program};
    argvStrings.insert(argvStrings.end(), args.begin(), args.end());
    // Everything the child needs is prepared before fork: only async-signal-safe
    // calls may follow it.
    std::vector<char*> argv;
    argv.reserve(argvStrings.size() + 1);
    for (auto& s : argvStrings) argv.push_back(s.data());
    argv.push_back(nullptr);
    m_pid = ::fork();
    if (m_pid == 0) {
        const int out = ::open(m_stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(m_stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string out = readFile(m_stdoutPath);
        const auto eol = out.find('\n');
        if (eol != std::string::npos) {
            // Any first line ends the wait, but only one starting with "port " sets m_port;
            // otherwise Started stays false.
            if (out.compare(0, 5, "port ") == 0) m_port = std::uint16_t(std::atoi(out.c_str() + 5));
            return;
        }
        int status = 0;
        // A child that exits before printing a line is reaped here, so later Stop and Signal calls
        // do nothing.
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

ServerProcess::~ServerProcess()
{
    // SIGKILL cannot be caught, so Stop reaps the child here before its output files are unlinked.
    if (m_pid > 0) Stop(SIGKILL);
    ::unlink(m_stdoutPath.c_str());
    ::unlink(m_stderrPath.c_str());
}

void ServerProcess::Signal(int signal) const
{
    if (m_pid > 0) ::kill(m_pid, signal);
}

int ServerProcess::Stop(int signal, std::chrono::milliseconds wait)
{
    if (m_pid <= 0) return -1;
    ::kill(m_pid, signal);
    const auto deadline = std::chrono::steady_clock::now() + wait;
    int status = 0;
    for (;;) {
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) break;
        // After the deadline the child is killed and waited for without WNOHANG, so no zombie is
        // left behind.
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &status, 0);
            m_pid = -1;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    m_pid = -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // For example, a child ended by SIGTERM (15) gives 143.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

std::string ServerProcess::Stdout() const { return readFile(m_stdoutPath); }

std::string ServerProcess::Stderr() const { return readFile(m_stderrPath); }

bool ServerProcess::WaitForStdout(const std::string& text, int count, std::chrono::milliseconds wait) const
{
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        std::istringstream lines(Stdout());
        int found = 0;
        for (std::string line; std::getline(lines, line);)
            if (line.find(text) != std::string::npos) ++found;
        // Lines are counted, not occurrences. The deadline is checked after counting, so a zero
        // wait still looks once.
        if (found >= count) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace slatix::server::test
