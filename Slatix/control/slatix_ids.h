#pragma once
// The whiteboard control's identity and its dispatch and event numbers: the
// contract between the control and any container that creates it by CLSID.

#include "platform/com/dispatch.h"
#include "platform/com/guid.h"

namespace slatix::slatix_ids {

constexpr GUID LIBID_SlatixLib = MakeGuid("{2CC77FB1-E3F4-44C3-AAA4-C7A92FA84096}");
// The dispinterface names follow the type library's own convention.
// NOLINTNEXTLINE(bugprone-reserved-identifier)
constexpr IID DIID__DSlatix = MakeGuid("{CC1BD555-AAAE-420E-AB0E-44E3DDFD88CD}");
// NOLINTNEXTLINE(bugprone-reserved-identifier)
constexpr IID DIID__DSlatixEvents = MakeGuid("{CCAB03BA-63CF-49B6-80CB-CDF96C62B270}");
constexpr CLSID CLSID_Slatix = MakeGuid("{DF24682E-4D10-4C64-9784-5CDDFFEB2B80}");
constexpr CLSID CLSID_SlatixPropPage = MakeGuid("{CC1896F8-79DE-4DA8-84CC-2E0A1F8C1B60}");
inline constexpr char kProgId[] = "SLATIX.SlatixCtrl.1";
inline constexpr char kPropPageProgId[] = "SLATIX.SlatixPropPage.1";
inline constexpr char16_t kVersion[] = u"1.0.17";
constexpr std::uint32_t kMiscStatus = 0x20191;

// _DSlatix
constexpr DISPID DISPID_AboutBox = DISPID_ABOUTBOX;
constexpr DISPID DISPID_ConnectToServer = 1;
constexpr DISPID DISPID_DisConnectServer = 2;
constexpr DISPID DISPID_SetRole = 3;
constexpr DISPID DISPID_InitWhiteBoard = 4;
constexpr DISPID DISPID_TestCommand = 5;
constexpr DISPID DISPID_IsInitOk = 6;
constexpr DISPID DISPID_GetVersion = 7;
constexpr DISPID DISPID_EnableFullScreen = 8;
constexpr DISPID DISPID_IsRecording = 9;
constexpr DISPID DISPID_testControl = 10;
constexpr DISPID DISPID_GetTotalInfo = 11;
constexpr DISPID DISPID_IsReconnect = 12;
constexpr DISPID DISPID_DoPresentation = 13;
constexpr DISPID DISPID_GetIsRecordStatus = 14;

// _DSlatixEvents
constexpr DISPID DISPID_OnSocketDisConnect = 1;
constexpr DISPID DISPID_OnSocketConnect = 2;
constexpr DISPID DISPID_OnUserLogin = 3;
constexpr DISPID DISPID_OnUserLogout = 4;
constexpr DISPID DISPID_OnUserList = 5;
constexpr DISPID DISPID_OnRecvMessage = 6;
constexpr DISPID DISPID_OnInitOk = 7;
constexpr DISPID DISPID_OnRequestExit = 8;

}  // namespace slatix::slatix_ids
