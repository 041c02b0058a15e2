#pragma once
// A private PulseAudio daemon for a suite: a null sink and a 440 Hz sine
// source as the default source, in a runtime folder of its own. PULSE_SERVER
// points at it while the object lives; the daemon is killed with it.

#include <sys/types.h>

#include <string>

#include "tests/Lensix/support/media_probe.h"

namespace slatix::lensix::testing {

class PulseServer
{
public:
    PulseServer() = default;
    ~PulseServer() { Stop(); }
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    // `extraCommands` are more lines of the daemon's start script.
    bool Start(std::string& error, const std::string& extraCommands = {});
    void Stop();
    // Runs pactl against this daemon; its standard output.
    std::string Pactl(const std::string& arguments, int* status = nullptr) const;
    const std::string& Server() const { return m_server; }

private:
    TempDir m_dir;
    pid_t m_pid = -1;
    std::string m_server;
    std::string m_previous;
    bool m_hadPrevious = false;
};

// Sets PULSE_SERVER to a socket nobody listens on, for the "no sound server" path.
class NoPulseServer
{
public:
    NoPulseServer();
    ~NoPulseServer();

private:
    std::string m_previous;
    bool m_hadPrevious = false;
};

}  // namespace slatix::lensix::testing
