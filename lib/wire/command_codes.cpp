/*
 * Maps command codes to trace names through a 128-entry table built at compile time. It also tells
 * which drawing commands the file server logs. Each lookup first masks off the forwarded mark, so
 * a code read from an addressed inner body gets the same name and class as the plain code. Codes
 * without an entry stay null, and the trace prints them as hexadecimal.
 */
#include "lib/wire/command_codes.h"

#include <array>
#include <cstdio>

namespace slatix::wire {

namespace {

constexpr std::array<const char*, 128> makeNameTable()
{
    // The table is value-initialised, so every code not assigned below stays nullptr.
    // JOIN_FILE_SERVER (0x02) is one such code.
    std::array<const char*, 128> t{};
    t[0x01] = "JOIN_STREAM_CONTROLLER";
    t[0x10] = "CC_DRAW";
    t[0x11] = "CC_CLEAR";
    t[0x12] = "CC_POINT";
    t[0x13] = "CC_SCROLL";
    t[0x14] = "CC_ERASE";
    t[0x15] = "CC_TEXT";
    t[0x16] = "CC_ZOOM";
    t[0x17] = "CC_LINE";
    t[0x18] = "CC_INIT";
    t[0x19] = "CC_EXTENTSIZE";
    t[0x1A] = "CC_CHECK";
    t[0x1B] = "CC_PRESENTATION";
    t[0x1C] = "CC_ELLIPSE";
    t[0x1D] = "CC_RECTANGLE";
    t[0x1E] = "CC_MOVE";
    t[0x1F] = "CC_LINEEX";
    t[0x20] = "CC_USERDATA";
    t[0x21] = "CC_EARSEPOINT";
    t[0x22] = "CC_BOARD_PAGE";
    t[0x23] = "CC_IMAGE";
    t[0x24] = "CC_LAYER";
    t[0x25] = "CC_PAINT";
    t[0x26] = "CC_COMBINATION";
    t[0x27] = "CC_UNDO";
    t[0x28] = "CC_SYNCHRONOUSEND";
    t[0x29] = "RR_BOARD_COUNT";
    t[0x2A] = "CC_PING";
    t[0x2B] = "CC_MESSAGE";
    t[0x2E] = "CC_TABPAGE";
    t[0x30] = "CS_USERDATA";
    t[0x31] = "CS_GETUSERLIST";
    t[0x32] = "CS_SYNCHRONOUS";
    t[0x33] = "CC_REQUESTFILEBODY";
    t[0x34] = "CC_REQUESTFILEBODY_ACK";
    t[0x35] = "CS_GETFILEINFO";
    // The code 0x36 is also named CC_SYNCHRONOUSBEGIN, but the trace shows it as CC_SETBKIMGINFO.
    t[0x36] = "CC_SETBKIMGINFO";
    t[0x37] = "CC_SYNCHRONOUSEBODY";
    t[0x38] = "CC_PAGEAVAILABLY";
    t[0x39] = "CC_RemovePage";
    t[0x40] = "SC_USERDATA";
    t[0x41] = "SC_USERLOGOUT";
    t[0x42] = "SC_SYNCHRONOUS";
    t[0x43] = "SC_SYNCHRONOUSFAILED";
    t[0x60] = "CC_DRAWENTITY";
    t[0x61] = "CC_OPERATOR";
    t[0x62] = "CC_NEWPAGE";
    t[0x63] = "CC_REDO";
    t[0x64] = "CC_NAV_URL";
    t[0x65] = "CC_BACKCOLOR";
    t[0x66] = "CC_HIDEPOINT";
    t[0x67] = "CC_SYNCHRONOUSEEND";
    t[0x68] = "CC_TESTCONTROL";
    t[0x69] = "CC_IMAGERECVCOMPLETE";
    t[0x70] = "CC_SEGMENTMSG";
    t[0x71] = "CC_MOVESCREEN";
    t[0x72] = "SOCK_FILEINFO";
    t[0x73] = "SOCK_FILEBODY";
    t[0x74] = "SOCK_FILEINFOFAILED";
    return t;
}

constexpr auto kNames = makeNameTable();

}  // namespace

// The mask keeps the index within 0..127, so any byte value is a valid index.
const char* CommandName(std::uint8_t code) { return kNames[code & kCodeMask]; }

std::string CommandTraceName(std::uint8_t code)
{
    if (const char* name = CommandName(code)) return name;
    // After masking, the code is at most 0x7F: two hex digits plus the terminating zero, so four
    // bytes suffice. The code 0x83 prints as "3", in lowercase and without a prefix or padding.
    char hex[4];
    std::snprintf(hex, sizeof hex, "%x", unsigned(code & kCodeMask));
    return hex;
}

bool IsLoggedDrawingCommand(std::uint8_t code)
{
    switch (code & kCodeMask) {
        case CC_CLEAR:
        case CC_POINT:
        case CC_SCROLL:
        case CC_ERASE:
        case CC_ZOOM:
        case CC_EXTENTSIZE:
        case CC_PRESENTATION:
        case CC_LAYER:
        case CC_PAINT:
        case CC_UNDO:
        case CC_TABPAGE:
        case CC_PAGEAVAILABLY:
        case CC_RemovePage:
        case CC_DRAWENTITY:
        case CC_OPERATOR:
        case CC_NEWPAGE:
        case CC_REDO:
        case CC_NAV_URL:
        case CC_BACKCOLOR:
        case CC_HIDEPOINT:
        case CC_MOVESCREEN:
            return true;
        // Every other code, CC_DRAW, CC_TEXT and CC_LINE among them, is not logged.
        default:
            return false;
    }
}

}  // namespace slatix::wire
