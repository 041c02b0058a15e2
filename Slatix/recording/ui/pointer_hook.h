#pragma once
// The pointer hook of the outside hook component: while a recording region is
// framed, it may post kMsgSaveCursor with the current pointer handle to the
// window it was installed for. Nothing in the whiteboard uses that handle
// beyond storing it, and the capture engine never draws the pointer, so on
// this platform both calls are kept at their places without effect.

#include "platform/win/messages.h"

namespace slatix {

void InstallMyHook(HWND window, UINT message);
void UninstallMyHook(HWND window);

}  // namespace slatix
