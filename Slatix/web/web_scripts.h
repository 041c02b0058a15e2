#pragma once
// The scripts every web page gets at document creation: the external object's
// GetUserID for the page's own scripts, and, in a world of its own the page
// cannot reach, the report of forms posted (so the posted data can travel to
// the other boards with the navigation).

#include <QString>
#include <cstdint>

namespace slatix {

// Name of the object the form report talks to over the web channel.
inline constexpr char kWebHostObject[] = "slatixHost";

QString UserIdScript(std::int32_t userId);
// Empty when the web channel's own script is missing.
QString FormReportScript();

}  // namespace slatix
