/*
 * Formats printf-style diagnostics and writes each one as a line to standard error, but only when
 * the SLATIX_TRACE variable enables it.
 */
#include "platform/core/trace.h"

#include <cstdio>
#include <cstdlib>

namespace slatix {

bool TraceEnabled()
{
    static const bool enabled = [] {
        const char* v = std::getenv("SLATIX_TRACE");
        // Unset, empty, or starting with '0' means off, so "0" and "0x" both disable tracing.
        return v && *v && *v != '0';
    }();
    return enabled;
}

void Trace(const char* format, ...)
{
    if (!TraceEnabled()) return;
    char buffer[1024];
    va_list args;
    va_start(args, format);
    // Longer texts are cut to 1023 characters plus the terminator.
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    std::fprintf(stderr, "%s\n", buffer);
}

}  // namespace slatix
