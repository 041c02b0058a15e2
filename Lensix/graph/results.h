#pragma once
// Result codes of the media graph: the object layer's codes plus those of
// filters and pins. They stay inside the capture engine: the dispatch
// interface turns them into 0 / -1.

#include "platform/com/hresult.h"

namespace slatix::lensix {

// Property-set answers (Win32 errors 1168 and 1170 as results).
constexpr HRESULT E_PROP_ID_UNSUPPORTED = MakeHresult(0x80070490);
constexpr HRESULT E_PROP_SET_UNSUPPORTED = MakeHresult(0x80070492);

constexpr HRESULT VFW_S_NO_MORE_ITEMS = MakeHresult(0x00040103);
constexpr HRESULT VFW_S_CANT_CUE = MakeHresult(0x00040268);
constexpr HRESULT VFW_E_ALREADY_CONNECTED = MakeHresult(0x80040204);
constexpr HRESULT VFW_E_NO_ACCEPTABLE_TYPES = MakeHresult(0x80040207);
constexpr HRESULT VFW_E_INVALID_DIRECTION = MakeHresult(0x80040208);
constexpr HRESULT VFW_E_NOT_CONNECTED = MakeHresult(0x80040209);
constexpr HRESULT VFW_E_NOT_COMMITTED = MakeHresult(0x80040211);
constexpr HRESULT VFW_E_SIZENOTSET = MakeHresult(0x80040212);
constexpr HRESULT VFW_E_NO_CLOCK = MakeHresult(0x80040213);
constexpr HRESULT VFW_E_NOT_FOUND = MakeHresult(0x80040216);
constexpr HRESULT VFW_E_NOT_STOPPED = MakeHresult(0x80040224);
constexpr HRESULT VFW_E_WRONG_STATE = MakeHresult(0x80040227);
constexpr HRESULT VFW_E_TYPE_NOT_ACCEPTED = MakeHresult(0x8004022A);
constexpr HRESULT VFW_E_SAMPLE_TIME_NOT_SET = MakeHresult(0x80040249);

// The one preview build failure the camera start reports as 2 instead of -1.
constexpr HRESULT kPreviewBuildResultTwo = MakeHresult(0xC00D003C);

}  // namespace slatix::lensix
