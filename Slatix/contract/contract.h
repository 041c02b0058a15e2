#pragma once
// The numbers the board's components exchange: the engine, the drawing view,
// the frame and its bars, the control and the host that embeds it. Each number
// is defined here once; a component that needs one includes this header rather
// than spelling the number itself. The numbers are fixed: other boards, saved
// settings and hosts rely on them.

#include "platform/win/messages.h"

namespace slatix {

// ---- messages (wParam, lParam as noted) ----

// Board sockets → the drawing view's window, which hands them to the room session.
constexpr UINT kMsgRoomConnected = WM_USER + 1;  // error, socket handle
constexpr UINT kMsgPacket = WM_USER + 2;         // body length, body pointer (valid during the call)
constexpr UINT kMsgRoomClosed = WM_USER + 3;     // error, socket handle
constexpr UINT kMsgFileConnected = WM_USER + 6;  // error, socket handle

// Engine → frame: the page tabs.
constexpr UINT kMsgNewPageTab = WM_USER + 105;  // page id, owned name (TakeOwnedString)
constexpr UINT kMsgRenameTab = WM_USER + 106;   // page id, owned name
// A page became available or unavailable (page id, 1 or 0): the frame's document
// tab bar enables or disables its entry. Posted, so any thread may announce it.
constexpr UINT kMsgPageAvailable = WM_USER + 107;
constexpr UINT kMsgTabSelected = WM_USER + 109;  // tab number from 1, send flag
constexpr UINT kMsgSelectPage = WM_USER + 110;   // page id, send flag
constexpr UINT kMsgSubPage = WM_USER + 111;      // document page id, sub page id
constexpr UINT kMsgCloseTab = WM_USER + 112;     // tab number from 1
// Engine and drawing tool bar → frame: 1 pen, 0 fill; lParam 1 asks for a colour, 0 repaints.
constexpr UINT kMsgChooseColor = WM_USER + 113;
// Another program → the frame's communication window: wParam is the asker's
// window, which gets kMsgFrameIs back with the frame's handle in wParam.
constexpr UINT kMsgWhereIsFrame = WM_USER + 114;
constexpr UINT kMsgFrameIs = WM_USER + 115;
// To the main tool bar: 0 disables, 1 enables the full-screen buttons. The same
// number to the recording bar: lParam 1 stops a recording, any other lParam is
// an owned path (PostStringMessage) that starts one; the path rides in lParam
// so the queue frees it when the bar is gone before the message arrives.
constexpr UINT kMsgRecordingState = WM_USER + 116;
// File transfer progress to the frame.
constexpr UINT kMsgDownloadStep = WM_USER + 120;
constexpr UINT kMsgUploadStep = WM_USER + 121;
constexpr UINT kMsgFileInfo = WM_USER + 122;
// Upload worker → board: a picture upload completed; its page becomes available.
constexpr UINT kMsgUploadDone = WM_USER + 123;
// Slide-show event sink and converter → the sub tool bar: the slide show ended,
// or the presentation had no slides (0, 1).
constexpr UINT kMsgPptShowEnded = WM_USER + 130;
// Host → drawing view: a key the host caught (virtual-key code in lParam), and Esc.
constexpr UINT kMsgHostKey = WM_USER + 132;
constexpr UINT kMsgHostEscape = WM_USER + 135;
// The region selection → its fixed-region dialog: a rectangle drawn for it is ready.
constexpr UINT kMsgFixedRegionReady = WM_USER + 256;
// Registered messages ("WM_USER_RECORDSTART_MSG": a recording region was
// chosen, to the drawing view; "WM_USER_SAVECURSOR_MSG": the pointer hook's
// pointer handle in wParam). Registered numbers live in 0xC000…0xFFFF; here
// they are fixed once so every component agrees without a registry.
constexpr UINT kMsgRecordStart = 0xC0A1;
constexpr UINT kMsgSaveCursor = 0xC0A2;
inline constexpr char kRecordStartMessageName[] = "WM_USER_RECORDSTART_MSG";
inline constexpr char kSaveCursorMessageName[] = "WM_USER_SAVECURSOR_MSG";

// The title of the frame's hidden communication window, by which other programs find it.
inline constexpr char kCommunicationTitle[] = "SlatixFrame!!%";

// Tabs with a meaning of their own, recognised by their text.
inline const char16_t kSketchpadTab[] = u"几何画板";
inline const char16_t kCameraTab[] = u"拍 照";

// ---- command ids (WM_COMMAND, tool bars and menus) ----
enum CommandId : int {
    // The drawing tools, in tool-bar order.
    ID_PICK = 32768,
    ID_ROTATE = 32769,
    ID_ERASE_FREE = 32770,
    ID_ERASE_AREA = 32771,
    ID_PENCIL = 32772,
    ID_WATERCOLOR = 32773,
    ID_LINE = 32774,
    ID_TRIANGLE = 32775,
    ID_QUADRILATERAL = 32776,
    ID_CIRCLE = 32777,
    ID_ELLIPSE = 32778,
    ID_POLYGON = 32779,
    ID_FILL = 32780,
    ID_EYEDROPPER = 32781,
    ID_TEXT = 32782,
    ID_COLOR = 32783,
    ID_TOOL_FIRST = ID_PICK,
    ID_TOOL_LAST = ID_TEXT,
    // The common tools.
    ID_POINTER = 32804,
    ID_SPOTLIGHT = 32812,
    ID_PLAYBACK = 32814,
    ID_DRAGALL = 32816,
    // Pages and the main tool bar.
    ID_NEWPAGE = 32795,
    ID_SCREEN_CAPTURE = 32801,
    ID_CLEARSCREEN = 32802,
    ID_PREVIEW = 32806,
    ID_INSERT_PICTURE = 32819,
    ID_NEWWEBPAGE = 32828,
    ID_OPEN_DOCUMENT = 32829,
    ID_FULLSCREEN = 32839,
    ID_FULLSCREEN_ALL = 32840,
    ID_SYNCHRONISE = 32868,
    ID_PPT_RECORD = 32869,
    ID_SKETCHPAD = 32879,
    ID_CAMERA = 32880,
    ID_REGION_RECORD = 32881,
    // The board's context menus (kMenuBoard, kMenuEntity).
    ID_PASTE = 32810,
    ID_COPY = 32831,
    ID_CUT = 32832,
    ID_DELETE = 32833,
    ID_LAYER_UP = 32834,
    ID_LAYER_DOWN = 32835,
    ID_LAYER_TOP = 32836,
    ID_LAYER_BOTTOM = 32837,
    ID_ROTATE_CW90 = 32862,
    ID_ROTATE_CW45 = 32863,
    ID_ROTATE_CCW90 = 32864,
    ID_ROTATE_CCW45 = 32865,
    ID_ROTATE_CW180 = 32866,
    ID_ROTATE_CCW180 = 32867,
    ID_LOCK_PICTURE = 32873,
    ID_UNLOCK_ALL_PICTURES = 32875,
    ID_LOCK_ALL_PICTURES = 32877,
    // The button bar: save, open, print in the bar's order. The frame's buttons
    // and the drawing view's command handler read these numbers alike.
    ID_BAR_SAVE = 208,
    ID_BAR_OPEN = 209,
    ID_BAR_PRINT = 210,
    // Lesson notes: every page of the board as one PDF.
    ID_BAR_EXPORT_PDF = 211,
    ID_BAR_ABOUT = 220,
    // The recording bar.
    ID_REC_FONT = 1001,
    ID_REC_COLOR = 1003,
    ID_REC_WIDTH = 1004,
    ID_REC_DASH = 1005,
    ID_REC_LINEEND = 1006,
    ID_REC_RECORD = 1007,
    ID_REC_HAND = 1008,
    ID_REC_SETTINGS = 1009,
    ID_REC_PAUSE = 1010,
    ID_REC_TIME = 215,
    ID_ZOOM_IN = 1064,
    ID_ZOOM_OUT = 1065,
    // The web bar. Its buttons reach the frame beside the recording bar's, so
    // its ids are its own rather than the recording bar's 1008 … 1010 again.
    ID_WEB_ADDRESS = 1108,
    ID_WEB_GO = 1109,
    ID_WEB_BACK = 1110,
    ID_WEB_FORWARD = 1111,
    ID_WEB_STOP = 1112,
    ID_WEB_REFRESH = 1113,
    ID_WEB_ANNOTATE = 1114,
    ID_WEB_HISTORY = 32821,
    // The document tabs.
    ID_DOC_PREV = 204,
    ID_DOC_COMBO = 206,
    ID_DOC_NEXT = 1052,
    ID_DRAWER_FIRST = 1902,
    ID_PROGRESS = 1063,
};

// ---- context menus the engine asks the view to open ----
enum MenuId : int {
    kMenuBoard = 140,   // on the empty board
    kMenuEntity = 141,  // on a selected entity
};

// ---- cursors the engine asks the view for, by resource number ----
enum CursorId : int {
    kCursorDefault = 0,
    kCursorMove = 131,
    kCursorSizeNeSw = 132,
    kCursorSizeNwSe = 133,
    kCursorSizeWE = 134,
    kCursorSizeNS = 135,
    kCursorText = 222,
    kCursorWatercolor = 224,
    kCursorEraseFree = 225,
    kCursorEraseArea = 226,
    kCursorPencil = 227,
    kCursorEyedropper = 229,
    kCursorShape = 230,
    kCursorArrow = 240,
    kCursorFill = 310,
    kCursorPointer = 312,
    kCursorRotate = 1025,
    kCursorSkewLeftRight = 1026,
    kCursorSkewTopBottom = 1027,
};

// ---- the engine's modes ----
enum CoreMode : int {
    kModeDraw = 0,
    kModePick = 1,
    kModeRotate = 2,
    kModePlayback = 3,
    kModeSpotlight = 4,
    kModeErase = 5,
    kModeDragAll = 6,
    kModePointer = 7,
    kModePickColor = 8,
    // Set by the frame while the sketchpad or camera tab shows: the board takes no tool input.
    kModeSketchpad = 10,
    kModeCamera = 11,
};

}  // namespace slatix
