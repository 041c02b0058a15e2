/*
 * Formats the daemon's counters as one space-separated key=value line. The Redis link fields are
 * appended only when cluster is not -1.
 */
#include "server/core/stats.h"

#include <cstdio>

namespace slatix::server {

std::string ServerStats::Line() const
{
    // 512 bytes hold the fixed keys with every counter at its 20-digit maximum; snprintf truncates
    // rather than overflowing.
    char line[512];
    std::snprintf(line, sizeof line,
                  "stats connections=%lld accepted=%llu rooms=%lld messages_in=%llu messages_out=%llu bytes_in=%llu "
                  "bytes_out=%llu slow_disconnects=%llu protocol_errors=%llu",
                  static_cast<long long>(connections.load()), static_cast<unsigned long long>(accepted.load()),
                  static_cast<long long>(rooms.load()), static_cast<unsigned long long>(messagesIn.load()),
                  static_cast<unsigned long long>(messagesOut.load()), static_cast<unsigned long long>(bytesIn.load()),
                  static_cast<unsigned long long>(bytesOut.load()),
                  static_cast<unsigned long long>(slowDisconnects.load()),
                  static_cast<unsigned long long>(protocolErrors.load()));
    std::string text = line;
    // Each counter is loaded separately, so the values can come from slightly different moments.
    // Any state other than 1, including 0, prints as down.
    const int state = cluster.load();
    if (state >= 0) {
        std::snprintf(line, sizeof line, " redis=%s redis_out=%llu redis_in=%llu redis_dropped=%llu redis_errors=%llu",
                      state == 1 ? "up" : "down", static_cast<unsigned long long>(clusterOut.load()),
                      static_cast<unsigned long long>(clusterIn.load()),
                      static_cast<unsigned long long>(clusterDropped.load()),
                      static_cast<unsigned long long>(clusterErrors.load()));
        text += line;
    }
    return text;
}

}  // namespace slatix::server
