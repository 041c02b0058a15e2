#pragma once
// Command codes of the room and file connections. One table for the code that
// writes messages and the code that reads them; names are the system's own.

#include <cstdint>
#include <string>

namespace slatix::wire {

// Bit 7 of a body's first byte: the message travelled inside an addressed
// wrapper. The low seven bits are the command code.
constexpr std::uint8_t kForwardedMark = 0x80;
constexpr std::uint8_t kCodeMask = 0x7F;

// Terminator bytes that close bodies.
constexpr std::uint8_t kTerminatorCR = 0x0D;
constexpr std::uint8_t kTerminatorTab = 0x09;
constexpr std::uint8_t kTerminatorLF = 0x0A;

// Named codes (traced by name).
constexpr std::uint8_t JOIN_STREAM_CONTROLLER = 0x01;
constexpr std::uint8_t CC_DRAW = 0x10;
constexpr std::uint8_t CC_CLEAR = 0x11;
constexpr std::uint8_t CC_POINT = 0x12;
constexpr std::uint8_t CC_SCROLL = 0x13;
constexpr std::uint8_t CC_ERASE = 0x14;
constexpr std::uint8_t CC_TEXT = 0x15;
constexpr std::uint8_t CC_ZOOM = 0x16;
constexpr std::uint8_t CC_LINE = 0x17;
constexpr std::uint8_t CC_INIT = 0x18;
constexpr std::uint8_t CC_EXTENTSIZE = 0x19;
constexpr std::uint8_t CC_CHECK = 0x1A;
constexpr std::uint8_t CC_PRESENTATION = 0x1B;
constexpr std::uint8_t CC_ELLIPSE = 0x1C;
constexpr std::uint8_t CC_RECTANGLE = 0x1D;
constexpr std::uint8_t CC_MOVE = 0x1E;
constexpr std::uint8_t CC_LINEEX = 0x1F;
constexpr std::uint8_t CC_USERDATA = 0x20;
constexpr std::uint8_t CC_EARSEPOINT = 0x21;
constexpr std::uint8_t CC_BOARD_PAGE = 0x22;
constexpr std::uint8_t CC_IMAGE = 0x23;
constexpr std::uint8_t CC_LAYER = 0x24;
constexpr std::uint8_t CC_PAINT = 0x25;
constexpr std::uint8_t CC_COMBINATION = 0x26;
constexpr std::uint8_t CC_UNDO = 0x27;
constexpr std::uint8_t CC_SYNCHRONOUSEND = 0x28;
constexpr std::uint8_t RR_BOARD_COUNT = 0x29;
constexpr std::uint8_t CC_PING = 0x2A;
constexpr std::uint8_t CC_MESSAGE = 0x2B;
constexpr std::uint8_t CC_TABPAGE = 0x2E;
constexpr std::uint8_t CS_USERDATA = 0x30;
constexpr std::uint8_t CS_GETUSERLIST = 0x31;
constexpr std::uint8_t CS_SYNCHRONOUS = 0x32;
constexpr std::uint8_t CC_REQUESTFILEBODY = 0x33;
constexpr std::uint8_t CC_REQUESTFILEBODY_ACK = 0x34;
constexpr std::uint8_t CS_GETFILEINFO = 0x35;
constexpr std::uint8_t CC_SETBKIMGINFO = 0x36;
constexpr std::uint8_t CC_SYNCHRONOUSBEGIN = 0x36;  // same code, second name
constexpr std::uint8_t CC_SYNCHRONOUSEBODY = 0x37;
constexpr std::uint8_t CC_PAGEAVAILABLY = 0x38;
constexpr std::uint8_t CC_RemovePage = 0x39;
constexpr std::uint8_t SC_USERDATA = 0x40;
constexpr std::uint8_t SC_USERLOGOUT = 0x41;
constexpr std::uint8_t SC_SYNCHRONOUS = 0x42;
constexpr std::uint8_t SC_SYNCHRONOUSFAILED = 0x43;
constexpr std::uint8_t CC_DRAWENTITY = 0x60;
constexpr std::uint8_t CC_OPERATOR = 0x61;
constexpr std::uint8_t CC_NEWPAGE = 0x62;
constexpr std::uint8_t CC_REDO = 0x63;
constexpr std::uint8_t CC_NAV_URL = 0x64;
constexpr std::uint8_t CC_BACKCOLOR = 0x65;
constexpr std::uint8_t CC_HIDEPOINT = 0x66;
constexpr std::uint8_t CC_SYNCHRONOUSEEND = 0x67;
constexpr std::uint8_t CC_TESTCONTROL = 0x68;
constexpr std::uint8_t CC_IMAGERECVCOMPLETE = 0x69;
constexpr std::uint8_t CC_SEGMENTMSG = 0x70;
constexpr std::uint8_t CC_MOVESCREEN = 0x71;
constexpr std::uint8_t SOCK_FILEINFO = 0x72;
constexpr std::uint8_t SOCK_FILEBODY = 0x73;
constexpr std::uint8_t SOCK_FILEINFOFAILED = 0x74;

// Codes that are used but traced as hexadecimal.
constexpr std::uint8_t JOIN_FILE_SERVER = 0x02;
constexpr std::uint8_t SYNC_FILE_SERVER = 0x03;
constexpr std::uint8_t GET_FILE_SERVER = 0x4B;
constexpr std::uint8_t FILE_SERVER_INFO = 0x4C;
constexpr std::uint8_t GET_BLOCKINFO = 0x52;
constexpr std::uint8_t SOCK_BLOCKBODY = 0x53;
constexpr std::uint8_t SYNC_END = 0x55;
constexpr std::uint8_t GET_SYNCINFO = 0x57;
constexpr std::uint8_t GET_SYNCBODY = 0x58;
constexpr std::uint8_t GET_SYNCBODY_ACK = 0x59;
constexpr std::uint8_t SOCK_SYNCINFO = 0x5A;
constexpr std::uint8_t SOCK_SYNCBODY = 0x5B;
constexpr std::uint8_t SYNC_FAILED = 0x5C;
constexpr std::uint8_t CC_RESYNC = 0x7C;
constexpr std::uint8_t BEGIN_RESYNC = 0x7D;
constexpr std::uint8_t REQUEST_RESYNC = 0x7E;
constexpr std::uint8_t GET_USERID = 0x7F;

// The magic number a board sends in GET_USERID.
constexpr std::int32_t kGetUserIdMagic = 120515;

// Name of a code (the forwarded mark is ignored), or nullptr for codes that the
// system traces as hexadecimal.
const char* CommandName(std::uint8_t code);

// What "send %s" / "%s received" print: the name, or the code as "%x".
std::string CommandTraceName(std::uint8_t code);

// True for the drawing commands that boards write on both connections, and
// which the file server keeps in a room's command log.
bool IsLoggedDrawingCommand(std::uint8_t code);

}  // namespace slatix::wire
