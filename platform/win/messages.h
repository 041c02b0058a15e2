#pragma once
// Window handles and numbered messages between components.
//
// A process-wide table maps integer handles to message windows. A message
// window belongs to a widget and hands every (msg, wParam, lParam) it receives
// to one handler function, the way a window procedure does. Numbered messages
// (WM_USER + n) are the contract between components, so they keep their numbers.
//
// Threads: everything here runs on the UI thread except PostMessage,
// PostStringMessage, IsWindow, PostOwnedString, TakeOwnedString and
// OwnedStringCount, which any thread may call.

#include <QObject>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "lib/core/wintypes.h"

class QWidget;
class QTimerEvent;

namespace slatix {

using UINT = std::uint32_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_USER = 0x0400;

// Virtual-key codes. Digits and letters are their upper-case ASCII codes.
constexpr int VK_BACK = 0x08;
constexpr int VK_TAB = 0x09;
constexpr int VK_CLEAR = 0x0C;
constexpr int VK_RETURN = 0x0D;
constexpr int VK_SHIFT = 0x10;
constexpr int VK_CONTROL = 0x11;
constexpr int VK_MENU = 0x12;
constexpr int VK_PAUSE = 0x13;
constexpr int VK_CAPITAL = 0x14;
constexpr int VK_ESCAPE = 0x1B;
constexpr int VK_SPACE = 0x20;
constexpr int VK_PRIOR = 0x21;
constexpr int VK_NEXT = 0x22;
constexpr int VK_END = 0x23;
constexpr int VK_HOME = 0x24;
constexpr int VK_LEFT = 0x25;
constexpr int VK_UP = 0x26;
constexpr int VK_RIGHT = 0x27;
constexpr int VK_DOWN = 0x28;
constexpr int VK_SNAPSHOT = 0x2C;
constexpr int VK_INSERT = 0x2D;
constexpr int VK_DELETE = 0x2E;
constexpr int VK_HELP = 0x2F;
constexpr int VK_LWIN = 0x5B;
constexpr int VK_APPS = 0x5D;
constexpr int VK_F1 = 0x70;
constexpr int VK_F2 = 0x71;
constexpr int VK_F3 = 0x72;
constexpr int VK_F4 = 0x73;
constexpr int VK_F5 = 0x74;
constexpr int VK_F6 = 0x75;
constexpr int VK_F7 = 0x76;
constexpr int VK_F8 = 0x77;
constexpr int VK_F9 = 0x78;
constexpr int VK_F10 = 0x79;
constexpr int VK_F11 = 0x7A;
constexpr int VK_F12 = 0x7B;
constexpr int VK_F24 = 0x87;
constexpr int VK_NUMLOCK = 0x90;
constexpr int VK_SCROLL = 0x91;
// Punctuation keys, named by their US-layout position.
constexpr int VK_OEM_1 = 0xBA;  // ; :
constexpr int VK_OEM_PLUS = 0xBB;
constexpr int VK_OEM_COMMA = 0xBC;
constexpr int VK_OEM_MINUS = 0xBD;
constexpr int VK_OEM_PERIOD = 0xBE;
constexpr int VK_OEM_2 = 0xBF;  // / ?
constexpr int VK_OEM_3 = 0xC0;  // ` ~
constexpr int VK_OEM_4 = 0xDB;  // [ {
constexpr int VK_OEM_5 = 0xDC;  // \ |
constexpr int VK_OEM_6 = 0xDD;  // ] }
constexpr int VK_OEM_7 = 0xDE;  // ' "

// Qt::Key → virtual-key code, 0 when the key has none. Letters come back as
// their upper-case ASCII whatever case is passed in.
int VirtualKeyFromQt(int qtKey);

// Whether VK_CONTROL, VK_SHIFT or VK_MENU is held now, read from the keyboard
// modifiers; any other key reads as up. A testing override wins over the real state.
bool IsKeyDown(int vk);
void SetKeyStateForTesting(int vk, bool down);
void ClearKeyStateForTesting();

// A window that receives (msg, wParam, lParam): posted and sent messages and
// its own timers all reach the handler on the UI thread.
//
// Ownership: with a widget, the message window is a Qt child of it and dies
// with it; without one (a window that only exchanges messages) the creator owns it.
// Destruction unregisters the handle; messages still queued for it are dropped.
// Handles are never reused, so a stale handle stays unknown.
class MessageWindow : public QObject
{
public:
    using Handler = std::function<LRESULT(UINT msg, WPARAM wParam, LPARAM lParam)>;

    MessageWindow(QWidget* widget, Handler handler);
    ~MessageWindow() override;
    MessageWindow(const MessageWindow&) = delete;
    MessageWindow& operator=(const MessageWindow&) = delete;

    HWND Handle() const { return m_handle; }
    QWidget* Widget() const { return m_widget; }

    // Calls the handler now; what SendMessage does once the handle is found.
    LRESULT Dispatch(UINT msg, WPARAM wParam, LPARAM lParam);

    // Timer ids are per window. Setting an id that runs restarts it with the new
    // period. Periods below 10 ms run at 10 ms. Each expiry sends WM_TIMER with
    // wParam = id, lParam = 0; the timer keeps running until killed.
    void SetTimer(UINT id, UINT ms);
    void KillTimer(UINT id);
    bool HasTimer(UINT id) const;

protected:
    bool event(QEvent* e) override;
    void timerEvent(QTimerEvent* e) override;

private:
    // Shared so a handler that destroys its own window finishes running safely.
    std::shared_ptr<const Handler> m_handler;
    QWidget* m_widget;
    HWND m_handle;
    std::map<UINT, int> m_timers;  // our id → Qt timer id
};

MessageWindow* MessageWindowFromHandle(HWND h);  // UI thread; nullptr when unknown
QWidget* WidgetFromHandle(HWND h);               // UI thread; nullptr when unknown
bool IsWindow(HWND h);

// The handle of the widget's first message window. A widget without one gets a
// passive message window (its handler ignores everything, answering 0) so it
// can still be named by a handle. 0 for a null widget.
HWND HandleOfWidget(QWidget* widget);

// Queues the message to the UI thread; messages arrive in the order posted.
// False for an unknown handle (nothing is queued).
bool PostMessage(HWND h, UINT msg, WPARAM w, LPARAM l);

// Calls the handler directly and returns its result; 0 for an unknown handle.
// UI thread only.
LRESULT SendMessage(HWND h, UINT msg, WPARAM w, LPARAM l);

// Our own top-level widgets (shown or hidden) whose window title matches,
// ignoring case as the system's window search does; the first match's handle
// (see HandleOfWidget), 0 when none.
HWND FindWindowByTitle(const QString& title);

// Strings that travel in a message parameter are handed over: the sender makes
// one with PostOwnedString and posts it; the receiver takes it with
// TakeOwnedString while it handles the message. A posted string nobody takes is
// freed by the queue: when its window is gone before the message arrives, when
// the program ends with the message queued, and when the handler returns without
// taking it (or posting it on). A post that is refused (unknown handle) leaves
// the string with the sender, who takes it back. Taking 0, a string already
// taken or any other number gives an empty string.
LPARAM PostOwnedString(const std::u16string& text);
std::u16string TakeOwnedString(LPARAM l);

// PostOwnedString and PostMessage in one; a refused post frees the string here.
bool PostStringMessage(HWND h, UINT msg, WPARAM w, const std::u16string& text);

// Strings made by PostOwnedString and not yet taken or freed (for leak checks).
std::size_t OwnedStringCount();

}  // namespace slatix
