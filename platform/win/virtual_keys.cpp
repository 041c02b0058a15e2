/*
 * Translates Qt key codes into virtual-key codes and answers modifier-state queries, with a layer
 * of test overrides on top. VirtualKeyFromQt handles digits, letters and function keys by
 * arithmetic and looks everything else up in kKeyTable, answering 0 for unmapped keys. IsKeyDown
 * checks the override map first under its mutex, and only then asks Qt for the live modifiers.
 * SetKeyStateForTesting and ClearKeyStateForTesting write that map, so an override stays until
 * cleared.
 */
#include <QGuiApplication>
#include <mutex>

#include "platform/win/messages.h"

namespace slatix {
namespace {

struct KeyMapping
{
    int qtKey;
    int vk;
};

// Punctuation maps by physical key on a US layout; Qt reports the shifted
// character as its own key, so both characters of a key are listed.
constexpr KeyMapping kKeyTable[] = {
    {Qt::Key_Backspace, VK_BACK},
    {Qt::Key_Tab, VK_TAB},
    {Qt::Key_Backtab, VK_TAB},
    {Qt::Key_Clear, VK_CLEAR},
    {Qt::Key_Return, VK_RETURN},
    {Qt::Key_Enter, VK_RETURN},
    {Qt::Key_Shift, VK_SHIFT},
    {Qt::Key_Control, VK_CONTROL},
    {Qt::Key_Alt, VK_MENU},
    {Qt::Key_AltGr, VK_MENU},
    {Qt::Key_Pause, VK_PAUSE},
    {Qt::Key_CapsLock, VK_CAPITAL},
    {Qt::Key_Escape, VK_ESCAPE},
    {Qt::Key_Space, VK_SPACE},
    {Qt::Key_PageUp, VK_PRIOR},
    {Qt::Key_PageDown, VK_NEXT},
    {Qt::Key_End, VK_END},
    {Qt::Key_Home, VK_HOME},
    {Qt::Key_Left, VK_LEFT},
    {Qt::Key_Up, VK_UP},
    {Qt::Key_Right, VK_RIGHT},
    {Qt::Key_Down, VK_DOWN},
    {Qt::Key_Print, VK_SNAPSHOT},
    {Qt::Key_Insert, VK_INSERT},
    {Qt::Key_Delete, VK_DELETE},
    {Qt::Key_Help, VK_HELP},
    {Qt::Key_Meta, VK_LWIN},
    {Qt::Key_Super_L, VK_LWIN},
    {Qt::Key_Menu, VK_APPS},
    {Qt::Key_NumLock, VK_NUMLOCK},
    {Qt::Key_ScrollLock, VK_SCROLL},
    {Qt::Key_Semicolon, VK_OEM_1},
    {Qt::Key_Colon, VK_OEM_1},
    {Qt::Key_Equal, VK_OEM_PLUS},
    {Qt::Key_Plus, VK_OEM_PLUS},
    {Qt::Key_Comma, VK_OEM_COMMA},
    {Qt::Key_Less, VK_OEM_COMMA},
    {Qt::Key_Minus, VK_OEM_MINUS},
    {Qt::Key_Underscore, VK_OEM_MINUS},
    {Qt::Key_Period, VK_OEM_PERIOD},
    {Qt::Key_Greater, VK_OEM_PERIOD},
    {Qt::Key_Slash, VK_OEM_2},
    {Qt::Key_Question, VK_OEM_2},
    {Qt::Key_QuoteLeft, VK_OEM_3},
    {Qt::Key_AsciiTilde, VK_OEM_3},
    {Qt::Key_BracketLeft, VK_OEM_4},
    {Qt::Key_BraceLeft, VK_OEM_4},
    {Qt::Key_Backslash, VK_OEM_5},
    {Qt::Key_Bar, VK_OEM_5},
    {Qt::Key_BracketRight, VK_OEM_6},
    {Qt::Key_BraceRight, VK_OEM_6},
    {Qt::Key_Apostrophe, VK_OEM_7},
    {Qt::Key_QuoteDbl, VK_OEM_7},
};

// Any entry present, true or false, hides the real state of that key.
struct KeyOverrides
{
    std::mutex mutex;
    std::map<int, bool> down;  // guarded by mutex
};

KeyOverrides& Overrides()
{
    // Function-local static, so the mutex and map are built on first use, whichever thread calls
    // first.
    static KeyOverrides overrides;
    return overrides;
}

}  // namespace

int VirtualKeyFromQt(int qtKey)
{
    // Digits and upper-case letters already equal their virtual-key codes; for example, Qt::Key_A
    // is 0x41.
    if ((qtKey >= '0' && qtKey <= '9') || (qtKey >= 'A' && qtKey <= 'Z')) {
        return qtKey;
    }
    if (qtKey >= 'a' && qtKey <= 'z') {
        // Lower case is folded: 'q' (0x71) becomes 'Q' (0x51).
        return qtKey - 'a' + 'A';
    }
    // Qt numbers F1…F35 consecutively; the system stops at F24.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) {
        // Qt::Key_F5 gives VK_F1 + 4 = 0x74. F25 and above fall through to the table and return 0.
        return VK_F1 + (qtKey - Qt::Key_F1);
    }
    // Each Qt key appears at most once in the table, so the first match is the only one.
    for (const KeyMapping& mapping : kKeyTable) {
        if (mapping.qtKey == qtKey) {
            return mapping.vk;
        }
    }
    return 0;
}

bool IsKeyDown(int vk)
{
    {
        KeyOverrides& overrides = Overrides();
        // The lock lives only in this block, so it is released before Qt is queried.
        std::lock_guard lock(overrides.mutex);
        const auto it = overrides.down.find(vk);
        if (it != overrides.down.end()) {
            return it->second;
        }
    }
    // Only these three keys have a live source; every other key without an override reads as up.
    Qt::KeyboardModifier modifier;
    switch (vk) {
        case VK_CONTROL:
            modifier = Qt::ControlModifier;
            break;
        case VK_SHIFT:
            modifier = Qt::ShiftModifier;
            break;
        case VK_MENU:
            modifier = Qt::AltModifier;
            break;
        default:
            return false;
    }
    return QGuiApplication::queryKeyboardModifiers().testFlag(modifier);
}

void SetKeyStateForTesting(int vk, bool down)
{
    KeyOverrides& overrides = Overrides();
    std::lock_guard lock(overrides.mutex);
    // Writing false is still an override: it forces the key up even when Qt reports it held.
    overrides.down[vk] = down;
}

void ClearKeyStateForTesting()
{
    KeyOverrides& overrides = Overrides();
    std::lock_guard lock(overrides.mutex);
    overrides.down.clear();
}

}  // namespace slatix
