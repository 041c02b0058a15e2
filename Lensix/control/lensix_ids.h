/*
 * Identifiers and strings shared by the control, its property page, its registration and its
 * dispatch table. The GUIDs name the two classes, the type library and its two dispinterfaces; the
 * text constants go into the registry, and the DISPIDs are the numbers the control binds its
 * methods to.
 */
#pragma once
// The capture control's registration identity and dispatch numbers.

#include "platform/com/dispatch.h"
#include "platform/com/guid.h"

namespace slatix::lensix_ids {

constexpr CLSID CLSID_Lensix = MakeGuid("{DEB020CF-1088-43FB-B21E-38D6329ADE63}");
// The dispinterface names follow the type library's own convention.
// NOLINTNEXTLINE(bugprone-reserved-identifier)
constexpr IID DIID__DLensix = MakeGuid("{25E36FE5-9380-4FD8-81B2-965AFE7B523D}");
// NOLINTNEXTLINE(bugprone-reserved-identifier)
constexpr IID DIID__DLensixEvents = MakeGuid("{94775A15-1DD6-4A9B-911E-4FF1E3BC197D}");
constexpr GUID LIBID_LensixLib = MakeGuid("{6FAA0ADC-27F9-49DD-8685-11D97BA54688}");
constexpr CLSID CLSID_LensixPropPage = MakeGuid("{6D95021D-6845-4D64-8467-A8323E7F2C32}");

// Registered with each class as its program id, beside the type name below.
constexpr const char* kProgId = "LENSIX.LensixCtrl.1";
constexpr const char* kPropPageProgId = "LENSIX.LensixPropPage.1";
constexpr const char* kTypeName = "Lensix Control";
constexpr const char* kPropPageTypeName = "Lensix Property Page";
constexpr const char* kDispatchHelp = "Lensix Control 的调度接口";
constexpr const char* kEventsHelp = "Lensix Control 的事件接口";
constexpr const char* kTypeLibHelp = "Lensix ActiveX 控件模块";
// Activate when visible, set client site first, inside out, can't link inside, recompose on resize.
constexpr std::uint32_t kMiscStatus = 0x20191;
// Returned by GetVersion and shown in the about box.
constexpr const char16_t* kVersion = u"1.0.2";

// Component categories the control implements.
constexpr GUID CATID_SafeForInitializing = MakeGuid("{7DD95802-9882-11CF-9FA9-00AA006C42C4}");
constexpr GUID CATID_SafeForScripting = MakeGuid("{7DD95801-9882-11CF-9FA9-00AA006C42C4}");
// Descriptions registered for the two categories, which DllRegisterServer then marks as
// implemented by the control's class.
constexpr const char* kSafeForInitializing = "Controls safely initializable from persistent data!";
constexpr const char* kSafeForScripting = "Controls safely scriptable!";

// Numbered 1 to 22 without gaps, each bound once in BuildDispatchTable; AboutBox uses
// DISPID_ABOUTBOX instead.
constexpr DISPID DISPID_evcStart = 1;
constexpr DISPID DISPID_evcStop = 2;
constexpr DISPID DISPID_evcIsRecording = 3;
constexpr DISPID DISPID_GetVersion = 4;
constexpr DISPID DISPID_evcPause = 5;
constexpr DISPID DISPID_evcResume = 6;
constexpr DISPID DISPID_evcRun = 7;
constexpr DISPID DISPID_evcInitSound = 8;
constexpr DISPID DISPID_evcSetRecordWindow = 9;
constexpr DISPID DISPID_evcSetVideoFps = 10;
constexpr DISPID DISPID_evcStartCaptureVideo = 11;
constexpr DISPID DISPID_evcHandleGraphEvent = 12;
constexpr DISPID DISPID_evcCloseVideoCapture = 13;
constexpr DISPID DISPID_evcNotifyVideoOwnerMessage = 14;
constexpr DISPID DISPID_evcResizeVideoWindow = 15;
constexpr DISPID DISPID_evcCaptureVideoPause = 16;
constexpr DISPID DISPID_evcCaptureVideoResume = 17;
constexpr DISPID DISPID_evcCaptureAVConfig = 18;
constexpr DISPID DISPID_evcCaptureImageSaveBitMap = 19;
constexpr DISPID DISPID_evcSetAudioMixMode = 20;
constexpr DISPID DISPID_evcSetAudioDeNoiseMode = 21;
constexpr DISPID DISPID_evcSetFileFormat = 22;

}  // namespace slatix::lensix_ids
