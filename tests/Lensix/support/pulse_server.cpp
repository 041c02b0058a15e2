/*
 * Runs a private PulseAudio daemon from a start script written into the object's temporary folder,
 * waits for the pid file it writes, then points PULSE_SERVER at its socket and keeps the earlier
 * value. Stop ends the daemon, first with SIGTERM and then by force, and restores that value.
 * Pactl reaches the daemon through m_server, which is empty until Start succeeds. NoPulseServer
 * keeps the same save and restore around a socket that nobody serves.
 */
#include "tests/Lensix/support/pulse_server.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace slatix::lensix::testing {

bool PulseServer::Start(std::string& error, const std::string& extraCommands)
{
    const std::string dir = m_dir.Path();
    const std::string socket = dir + "/native";
    {
        // The stream lives only in this block, so the script is flushed and closed before the
        // daemon reads it.
        std::ofstream script(dir + "/daemon.pa");
        script << "load-module module-native-protocol-unix auth-anonymous=1 socket=" << socket << "\n"
               << "load-module module-null-sink sink_name=nullsink\n"
               << "load-module module-sine-source rate=48000 frequency=440\n"
               << "set-default-source sine_input\n"
               << "set-default-sink nullsink\n"
               << extraCommands;
    }
    ::mkdir((dir + "/home").c_str(), 0700);
    // Everything the daemon keeps (pid file, cookie, state) stays inside the folder.
    const std::string env = "HOME=" + dir + "/home PULSE_RUNTIME_PATH=" + dir + " PULSE_STATE_PATH=" + dir +
                            " XDG_RUNTIME_DIR=" + dir + " XDG_CONFIG_HOME=" + dir + "/home ";
    int status = 0;
    RunCommand("env " + env + "pulseaudio --daemonize=yes --exit-idle-time=-1 -n -F " + dir +
                   "/daemon.pa --log-target=file:" + dir + "/daemon.log >/dev/null 2>&1",
               &status);
    if (status != 0) {
        error = "pulseaudio did not start (status " + std::to_string(status) + "; is it installed?)";
        return false;
    }
    // The pid file appears a little after the command returns. This polls every 10 ms for up to
    // 200 tries, about two seconds, and a missing or half-written file just fails the read.
    for (int i = 0; i < 200 && m_pid < 0; ++i) {
        std::ifstream pidFile(dir + "/pid");
        pid_t pid = -1;
        if (pidFile >> pid && pid > 0) m_pid = pid;
        if (m_pid < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (m_pid < 0) {
        error = "pulseaudio wrote no pid file";
        return false;
    }
    m_server = "unix:" + socket;
    // The old value is saved before the overwrite, so Stop can put it back, or unset the variable
    // if there was none.
    const char* previous = std::getenv("PULSE_SERVER");
    m_hadPrevious = previous != nullptr;
    m_previous = previous ? previous : "";
    ::setenv("PULSE_SERVER", m_server.c_str(), 1);
    return true;
}

void PulseServer::Stop()
{
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGTERM);
    // Signal 0 only tests that the process still exists. The wait is again at most 200 steps of 10
    // ms before SIGKILL.
    for (int i = 0; i < 200 && ::kill(m_pid, 0) == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (::kill(m_pid, 0) == 0) ::kill(m_pid, SIGKILL);
    m_pid = -1;
    if (m_hadPrevious)
        ::setenv("PULSE_SERVER", m_previous.c_str(), 1);
    else
        ::unsetenv("PULSE_SERVER");
}

std::string PulseServer::Pactl(const std::string& arguments, int* status) const
{
    // The server is named on the command line, so this reaches the daemon whatever the process
    // environment holds now.
    return RunCommand("PULSE_SERVER=" + m_server + " pactl " + arguments + " 2>/dev/null", status);
}

NoPulseServer::NoPulseServer()
{
    const char* previous = std::getenv("PULSE_SERVER");
    m_hadPrevious = previous != nullptr;
    m_previous = previous ? previous : "";
    ::setenv("PULSE_SERVER", "unix:/nonexistent/lensix-no-sound-server", 1);
}

NoPulseServer::~NoPulseServer()
{
    if (m_hadPrevious)
        ::setenv("PULSE_SERVER", m_previous.c_str(), 1);
    else
        ::unsetenv("PULSE_SERVER");
}

}  // namespace slatix::lensix::testing
