#pragma once
// The exit statuses every `slatix-board` command answers with.

namespace slatix {

constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

}  // namespace slatix
