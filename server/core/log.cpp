/*
 * Writes one UTC-stamped line per call to standard error, and nothing at all once SetQuiet(true)
 * has run. A mutex keeps lines from different threads from interleaving.
 */
#include "server/core/log.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

namespace slatix::server {

namespace {
std::atomic<bool> g_quiet{false};
std::mutex g_mutex;
}  // namespace

void SetQuiet(bool quiet) { g_quiet = quiet; }

void LogLine(std::string_view text)
{
    if (g_quiet) return;
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &tm);
    // Only the write is locked; the stamp is formatted before the lock is taken.
    std::lock_guard lock(g_mutex);
    std::fprintf(stderr, "%s %.*s\n", stamp, int(text.size()), text.data());
    std::fflush(stderr);
}

}  // namespace slatix::server
