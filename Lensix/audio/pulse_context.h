#pragma once
// A connection to the PulseAudio server (or PipeWire's Pulse server) on a
// threaded main loop of its own, and synchronous requests over it.
//
// Threads: any thread may call; every call takes the main loop's lock.

#include <pulse/pulseaudio.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace slatix::lensix {

class PulseContext
{
public:
    PulseContext() = default;
    ~PulseContext();
    PulseContext(const PulseContext&) = delete;
    PulseContext& operator=(const PulseContext&) = delete;

    // False (with the reason) when no server answers within the timeout. Never
    // starts a server.
    bool Connect(const char* clientName, std::string& error,
                 std::chrono::milliseconds timeout = std::chrono::milliseconds(2000));
    bool IsConnected() const { return m_context != nullptr; }

    pa_threaded_mainloop* Loop() const { return m_loop; }
    pa_context* Context() const { return m_context; }
    // Wakes a thread waiting in Wait (call with the lock held, e.g. from a callback).
    void Signal() { pa_threaded_mainloop_signal(m_loop, 0); }

    // Runs `start` with the lock held; it returns the operation to wait for
    // (nullptr: nothing to wait for, a failure). True when the operation ran to the end.
    bool Run(const std::function<pa_operation*()>& start);

    class Lock
    {
    public:
        explicit Lock(const PulseContext& c) : m_loop(c.m_loop) { pa_threaded_mainloop_lock(m_loop); }
        ~Lock() { pa_threaded_mainloop_unlock(m_loop); }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        pa_threaded_mainloop* m_loop;
    };

    std::string LastError() const;

private:
    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
};

}  // namespace slatix::lensix
