#pragma once
// Result codes of the media graph. They keep the numbers the capture control's
// callers and diagnostics know (HRESULT layout: bit 31 set = failure), and stay
// inside the capture engine: the dispatch interface turns them into 0 / -1.

#include <cstdint>

namespace slatix::lensix {

using HRESULT = std::int32_t;

constexpr HRESULT MakeResult(std::uint32_t v) { return static_cast<HRESULT>(v); }
constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = MakeResult(0x80004001);
constexpr HRESULT E_NOINTERFACE = MakeResult(0x80004002);
constexpr HRESULT E_POINTER = MakeResult(0x80004003);
constexpr HRESULT E_FAIL = MakeResult(0x80004005);
constexpr HRESULT E_UNEXPECTED = MakeResult(0x8000FFFF);
constexpr HRESULT E_OUTOFMEMORY = MakeResult(0x8007000E);
constexpr HRESULT E_INVALIDARG = MakeResult(0x80070057);

// Property-set answers (Win32 errors 1168 and 1170 as results).
constexpr HRESULT E_PROP_ID_UNSUPPORTED = MakeResult(0x80070490);
constexpr HRESULT E_PROP_SET_UNSUPPORTED = MakeResult(0x80070492);

constexpr HRESULT VFW_S_NO_MORE_ITEMS = MakeResult(0x00040103);
constexpr HRESULT VFW_S_CANT_CUE = MakeResult(0x00040268);
constexpr HRESULT VFW_E_ALREADY_CONNECTED = MakeResult(0x80040204);
constexpr HRESULT VFW_E_NO_ACCEPTABLE_TYPES = MakeResult(0x80040207);
constexpr HRESULT VFW_E_INVALID_DIRECTION = MakeResult(0x80040208);
constexpr HRESULT VFW_E_NOT_CONNECTED = MakeResult(0x80040209);
constexpr HRESULT VFW_E_NOT_COMMITTED = MakeResult(0x80040211);
constexpr HRESULT VFW_E_SIZENOTSET = MakeResult(0x80040212);
constexpr HRESULT VFW_E_NO_CLOCK = MakeResult(0x80040213);
constexpr HRESULT VFW_E_NOT_FOUND = MakeResult(0x80040216);
constexpr HRESULT VFW_E_NOT_STOPPED = MakeResult(0x80040224);
constexpr HRESULT VFW_E_WRONG_STATE = MakeResult(0x80040227);
constexpr HRESULT VFW_E_TYPE_NOT_ACCEPTED = MakeResult(0x8004022A);
constexpr HRESULT VFW_E_SAMPLE_TIME_NOT_SET = MakeResult(0x80040249);

// The one preview build failure the camera start reports as 2 instead of -1.
constexpr HRESULT kPreviewBuildResultTwo = MakeResult(0xC00D003C);

}  // namespace slatix::lensix
