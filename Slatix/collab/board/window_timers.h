#pragma once
// The session's parts keep their timers on the board's message window, so a
// tick arrives on the UI thread with the socket notifications. A window that
// is already gone has no timers to set or kill.

#include "platform/win/messages.h"

namespace slatix {

inline void SetWindowTimer(HWND wnd, UINT id, UINT ms)
{
    if (MessageWindow* window = MessageWindowFromHandle(wnd)) window->SetTimer(id, ms);
}

inline void KillWindowTimer(HWND wnd, UINT id)
{
    if (MessageWindow* window = MessageWindowFromHandle(wnd)) window->KillTimer(id);
}

}  // namespace slatix
