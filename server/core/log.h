#pragma once
// Daemon diagnostics on standard error, one line per event. Standard output is
// kept for the "port N" line and statistics.

#include <string_view>

namespace slatix::server {

void LogLine(std::string_view text);
void SetQuiet(bool quiet);

}  // namespace slatix::server
