#pragma once
// Numbers the frame shares with the bars, the engine and other components:
// command ids, custom messages, timers and the special tab names.

#include "platform/win/messages.h"

namespace slatix {

// Custom messages to the frame.
constexpr UINT kMsgNewPageTab = WM_USER + 105;   // page id, owned name
constexpr UINT kMsgRenameTab = WM_USER + 106;    // page id, owned name
constexpr UINT kMsgTabSelected = WM_USER + 109;  // tab number from 1, send flag
constexpr UINT kMsgSelectPage = WM_USER + 110;   // page id, send flag
constexpr UINT kMsgSubPage = WM_USER + 111;      // document page id, sub page id
constexpr UINT kMsgCloseTab = WM_USER + 112;     // tab number from 1
constexpr UINT kMsgChooseColor = WM_USER + 113;  // 1 pen, 0 fill; lParam 1 asks, 0 repaints
constexpr UINT kMsgDownloadStep = WM_USER + 120;
constexpr UINT kMsgUploadStep = WM_USER + 121;
constexpr UINT kMsgFileInfo = WM_USER + 122;
// To the main tool bar: 0 disable, 1 enable the full-screen buttons.
constexpr UINT kMsgRecordingState = WM_USER + 116;

// Notification codes in the high word of a WM_COMMAND wParam.
constexpr int BN_CLICKED = 0;
constexpr int CBN_SELCHANGE = 1;
constexpr WPARAM MakeCommand(int id, int notify) { return WPARAM(id & 0xFFFF) | (WPARAM(notify & 0xFFFF) << 16); }

// Commands.
enum FrameCommand : int {
    ID_MAIN_NEW = 32795,
    ID_OPEN_DOCUMENT = 32829,
    ID_PPT_RECORD = 32869,
    ID_CAMERA = 32880,
    ID_REGION_RECORD = 32881,
    ID_INSERT_PICTURE = 32819,
    ID_SCREEN_CAPTURE = 32801,
    ID_CLEAR = 32802,
    ID_PREVIEW = 32806,
    ID_FULLSCREEN = 32839,
    ID_FULLSCREEN_ALL = 32840,
    ID_SYNCHRONISE = 32868,
    ID_SKETCHPAD = 32879,
    ID_TOOL_FIRST = 32768,
    ID_TOOL_LAST = 32782,
    ID_TOOL_COLOR = 32783,
    ID_BAR_SAVE = 208,
    ID_BAR_OPEN = 209,
    ID_BAR_PRINT = 210,
    ID_BAR_ABOUT = 220,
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
    ID_WEB_GO = 1009,
    ID_WEB_BACK = 1010,
    ID_WEB_FORWARD = 1011,
    ID_WEB_STOP = 1012,
    ID_WEB_REFRESH = 1013,
    ID_WEB_ANNOTATE = 1014,
    ID_WEB_ADDRESS = 1008,
    ID_WEB_HISTORY = 32821,
    ID_DOC_PREV = 204,
    ID_DOC_COMBO = 206,
    ID_DOC_NEXT = 1052,
    ID_DRAWER_FIRST = 1902,
    ID_PROGRESS = 1063,
};

// Frame timers.
constexpr UINT kTimerHideProgress = 1002;
constexpr UINT kTimerClearStatus = 1003;
constexpr UINT kTimerShowStatus = 1004;
constexpr UINT kStatusDelayMs = 1500;

// Tabs with a meaning of their own.
inline const char16_t kSketchpadTab[] = u"几何画板";
inline const char16_t kCameraTab[] = u"拍 照";
inline const char16_t kPhotoName[] = u"照片";

}  // namespace slatix
