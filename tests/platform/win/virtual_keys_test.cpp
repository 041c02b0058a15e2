/*
 * Checks two things: the table that turns Qt key codes into the system's virtual-key codes, and
 * the testing overrides for key state. The table also covers cases that look alike: Return and
 * Enter give the same code, lowercase letters give their uppercase code, and Comma and Less share
 * a code. Keys with no counterpart, and key 0, give 0.
 */
#include <gtest/gtest.h>

#include "platform/win/messages.h"

namespace slatix {
namespace {

TEST(VirtualKeysTest, QtKeysMapToTheSystemsCodes)
{
    struct Case
    {
        int qtKey;
        int vk;
    };
    const Case cases[] = {
        {Qt::Key_Backspace, 0x08},
        {Qt::Key_Tab, 0x09},
        {Qt::Key_Return, 0x0D},
        {Qt::Key_Enter, 0x0D},
        {Qt::Key_Shift, 0x10},
        {Qt::Key_Control, 0x11},
        {Qt::Key_Alt, 0x12},
        {Qt::Key_Pause, 0x13},
        {Qt::Key_Escape, 0x1B},
        {Qt::Key_Space, 0x20},
        {Qt::Key_PageUp, 0x21},
        {Qt::Key_PageDown, 0x22},
        {Qt::Key_End, 0x23},
        {Qt::Key_Home, 0x24},
        {Qt::Key_Left, 0x25},
        {Qt::Key_Up, 0x26},
        {Qt::Key_Right, 0x27},
        {Qt::Key_Down, 0x28},
        {Qt::Key_Insert, 0x2D},
        {Qt::Key_Delete, 0x2E},
        {Qt::Key_0, '0'},
        {Qt::Key_9, '9'},
        {Qt::Key_A, 'A'},
        {Qt::Key_Z, 'Z'},
        {'c', 'C'},
        {'z', 'Z'},
        {Qt::Key_F1, 0x70},
        {Qt::Key_F5, 0x74},
        {Qt::Key_F9, 0x78},
        {Qt::Key_F12, 0x7B},
        {Qt::Key_F24, 0x87},
        {Qt::Key_Comma, 0xBC},
        {Qt::Key_Less, 0xBC},
        {Qt::Key_Slash, 0xBF},
        {Qt::Key_F25, 0},
        {Qt::Key_unknown, 0},
        {Qt::Key_VolumeUp, 0},
        {0, 0},
    };
    for (const Case& c : cases) {
        // The key is printed in hex so that a failing row can be matched to its Qt constant.
        EXPECT_EQ(VirtualKeyFromQt(c.qtKey), c.vk) << "Qt key 0x" << std::hex << c.qtKey;
    }
}

TEST(VirtualKeysTest, TestingOverrideWinsOverTheKeyboardUntilCleared)
{
    // Overrides left behind by another test are cleared first, so realCtrl reads the keyboard
    // itself and not a leftover override.
    ClearKeyStateForTesting();
    const bool realCtrl = IsKeyDown(VK_CONTROL);
    // The override is set to the opposite of the real state, so the check proves the override is
    // what IsKeyDown reports, whether or not Ctrl is physically held.
    SetKeyStateForTesting(VK_CONTROL, !realCtrl);
    SetKeyStateForTesting('C', true);
    EXPECT_EQ(IsKeyDown(VK_CONTROL), !realCtrl);
    EXPECT_TRUE(IsKeyDown('C'));
    ClearKeyStateForTesting();
    EXPECT_EQ(IsKeyDown(VK_CONTROL), realCtrl);
    EXPECT_FALSE(IsKeyDown('C')) << "only the modifier keys are read from the keyboard";
}

}  // namespace
}  // namespace slatix
