/*
 * Owns a PulseAudio threaded main loop and one context on it. Connect creates both, starts the
 * loop thread, then waits under the loop lock until the context is ready, fails or reaches a
 * deadline. The state callback and the deadline timer both only signal the loop, so the waiting
 * thread re-reads the state on each wake. Run and Lock use the same lock: Run starts an operation
 * with the lock held and waits until the operation leaves the running state. The destructor stops
 * the loop thread before disconnecting and releasing the context, then frees the loop.
 */
#include "Lensix/audio/pulse_context.h"

namespace slatix::lensix {

namespace {
// Runs on the loop thread on each context state change; it only wakes waiters, and the waiter
// reads the state itself.
void OnStateChange(pa_context*, void* loop)
{
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
}
}  // namespace

PulseContext::~PulseContext()
{
    // Stopping first ends the loop thread, so no callback runs while the context is torn down;
    // m_context is set only after a successful Connect.
    if (m_loop) pa_threaded_mainloop_stop(m_loop);
    if (m_context) {
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
    }
    if (m_loop) pa_threaded_mainloop_free(m_loop);
}

bool PulseContext::Connect(const char* clientName, std::string& error, std::chrono::milliseconds timeout)
{
    // After any failure below, m_loop stays allocated and the destructor frees it, while m_context
    // stays null, so IsConnected reports false.
    m_loop = pa_threaded_mainloop_new();
    if (!m_loop) {
        error = "cannot create a PulseAudio main loop";
        return false;
    }
    pa_context* ctx = pa_context_new(pa_threaded_mainloop_get_api(m_loop), clientName);
    if (!ctx) {
        error = "cannot create a PulseAudio context";
        return false;
    }
    // The callback is installed before connecting so that no state change is missed.
    pa_context_set_state_callback(ctx, OnStateChange, m_loop);
    // PA_CONTEXT_NOAUTOSPAWN keeps the client from starting a server when none runs; nullptr
    // selects the default server.
    if (pa_context_connect(ctx, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        error = std::string("no sound server: ") + pa_strerror(pa_context_errno(ctx));
        pa_context_unref(ctx);
        return false;
    }
    if (pa_threaded_mainloop_start(m_loop) < 0) {
        error = "cannot start the PulseAudio main loop";
        pa_context_disconnect(ctx);
        pa_context_unref(ctx);
        return false;
    }
    bool ready = false;
    {
        pa_threaded_mainloop_lock(m_loop);
        // A server that takes the connection but never answers must not hang
        // us: a timer wakes the wait below at the deadline.
        bool expired = false;
        struct Timer
        {
            pa_threaded_mainloop* loop;
            bool* expired;
        } timer{m_loop, &expired};
        // With the default 2000 ms the event fires 2,000,000 microseconds after now on the
        // rtclock. Timer lives on this stack frame, so the event must be freed before the block
        // ends, which happens below.
        pa_time_event* deadline = pa_context_rttime_new(
            ctx, pa_rtclock_now() + pa_usec_t(timeout.count()) * PA_USEC_PER_MSEC,
            [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata) {
                auto* t = static_cast<Timer*>(userdata);
                *t->expired = true;
                pa_threaded_mainloop_signal(t->loop, 0);
            },
            &timer);
        // pa_threaded_mainloop_wait releases the lock while sleeping so the loop thread can run
        // callbacks; each wake re-reads the state.
        for (;;) {
            const pa_context_state_t state = pa_context_get_state(ctx);
            if (state == PA_CONTEXT_READY) {
                ready = true;
                break;
            }
            // The state is checked before expired, so a context that became ready just as the
            // timer fired still counts as connected.
            if (!PA_CONTEXT_IS_GOOD(state) || expired) {
                error = std::string("no sound server: ") +
                        (expired ? "the server did not answer" : pa_strerror(pa_context_errno(ctx)));
                break;
            }
            pa_threaded_mainloop_wait(m_loop);
        }
        // Freeing the event under the lock keeps it from firing after timer and expired go out of
        // scope.
        if (deadline) pa_threaded_mainloop_get_api(m_loop)->time_free(deadline);
        pa_threaded_mainloop_unlock(m_loop);
    }
    if (!ready) {
        // The loop is stopped before the failed context is disconnected, so no callback runs
        // during teardown; the stopped loop is freed later by the destructor.
        pa_threaded_mainloop_stop(m_loop);
        pa_context_disconnect(ctx);
        pa_context_unref(ctx);
        return false;
    }
    m_context = ctx;
    return true;
}

bool PulseContext::Run(const std::function<pa_operation*()>& start)
{
    Lock lock(*this);
    pa_operation* op = start();
    if (!op) return false;
    while (pa_operation_get_state(op) == PA_OPERATION_RUNNING) pa_threaded_mainloop_wait(m_loop);
    // An operation that ends cancelled rather than done yields false.
    const bool done = pa_operation_get_state(op) == PA_OPERATION_DONE;
    pa_operation_unref(op);
    return done;
}

std::string PulseContext::LastError() const
{
    // Before a successful Connect there is no context to read an error code from.
    return m_context ? pa_strerror(pa_context_errno(m_context)) : "not connected";
}

}  // namespace slatix::lensix
