#pragma once
// Numbers of the frame's own: command notification codes, timers and names.
// What it shares with the engine, the control and the host is in contract.h.

#include "Slatix/contract/contract.h"

namespace slatix {

// Notification codes in the high word of a WM_COMMAND wParam.
constexpr int BN_CLICKED = 0;
constexpr int CBN_SELCHANGE = 1;
constexpr WPARAM MakeCommand(int id, int notify) { return WPARAM(id & 0xFFFF) | (WPARAM(notify & 0xFFFF) << 16); }

// Frame timers.
constexpr UINT kTimerHideProgress = 1002;
constexpr UINT kTimerClearStatus = 1003;
constexpr UINT kTimerShowStatus = 1004;
constexpr UINT kStatusDelayMs = 1500;

// The name the camera tab's pictures take.
inline const char16_t kPhotoName[] = u"照片";

}  // namespace slatix
