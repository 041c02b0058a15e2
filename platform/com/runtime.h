#pragma once
// Creating objects by class identity: the registry store names the library
// that serves a CLSID (InprocServer32), which is loaded with dlopen and asked
// for its class object through DllGetClassObject. Libraries stay loaded for the
// life of the process. Class objects registered in-process with
// CoRegisterClassObject are found first.

#include <string>
#include <string_view>

#include "platform/com/class_factory.h"

namespace slatix {

// Per-process start of the object layer; S_OK the first time, S_FALSE after.
HRESULT CoInitialize();
void CoUninitialize();

HRESULT CoGetClassObject(const CLSID& clsid, const IID& iid, void** object);
HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, const IID& iid, void** object);
// CO_E_CLASSSTRING when the ProgID is not registered.
HRESULT CLSIDFromProgID(std::string_view progId, CLSID* clsid);

HRESULT CoRegisterClassObject(const CLSID& clsid, IUnknown* factory, std::uint32_t* cookie);
HRESULT CoRevokeClassObject(std::uint32_t cookie);

// A library's four entry points, loaded from a path (regsvr, tests).
struct ServerLibrary
{
    void* handle = nullptr;
    DllRegisterServerFn registerServer = nullptr;
    DllUnregisterServerFn unregisterServer = nullptr;
    DllGetClassObjectFn getClassObject = nullptr;
    DllCanUnloadNowFn canUnloadNow = nullptr;
    std::string error;  // why loading failed, empty on success
};
ServerLibrary LoadServerLibrary(const std::string& path);

// The file of the executable or library that contains the address (dladdr);
// what the system calls a module's file name.
std::string ModuleFileName(const void* addressInModule);
// The running program's file (/proc/self/exe).
std::string ProgramFileName();

}  // namespace slatix
