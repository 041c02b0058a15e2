#pragma once
// Runs a daemon as a child process for a test: reads the "port N" line, then
// stops it with a signal. Output goes to files the test can read.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace slatix::server::test {

class ServerProcess
{
public:
    // Starts `program` with `args`, waits for its "port N" line.
    ServerProcess(const std::string& program, std::vector<std::string> args);
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    bool Started() const { return m_port != 0; }
    std::uint16_t Port() const { return m_port; }
    int Pid() const { return m_pid; }

    // Sends the signal and waits for the exit; returns the exit code, or
    // 128 + signal when killed, or -1 when it did not end in time (it is then
    // killed).
    int Stop(int signal, std::chrono::milliseconds wait = std::chrono::milliseconds(8000));
    void Signal(int signal) const;

    // Everything written so far.
    std::string Stdout() const;
    std::string Stderr() const;
    // Waits until standard output holds `count` lines containing `text`.
    bool WaitForStdout(const std::string& text, int count, std::chrono::milliseconds wait) const;

private:
    int m_pid = -1;
    std::uint16_t m_port = 0;
    std::string m_stdoutPath;
    std::string m_stderrPath;
};

// Folder of the test's own, removed with the object.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

}  // namespace slatix::server::test
