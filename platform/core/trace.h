#pragma once
// Diagnostic texts. They are formatted and dropped unless SLATIX_TRACE is set in
// the environment, in which case they go to standard error.

#include <cstdarg>

namespace slatix {

bool TraceEnabled();
void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace slatix
