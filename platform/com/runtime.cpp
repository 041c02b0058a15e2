/*
 * Loads in-process servers and hands out their class objects. All shared state lives in one
 * function-local Runtime behind a single mutex: the init count, the libraries opened so far keyed
 * by path, and the class objects registered in this process keyed by cookie. CoGetClassObject
 * checks the registered objects first, then reads the class's InprocServer32 value, opens that
 * library once and calls its DllGetClassObject. QueryInterface and DllGetClassObject run after the
 * mutex is released.
 */
#include "platform/com/runtime.h"

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <mutex>

#include "platform/com/registration.h"

namespace slatix {
namespace {

struct Runtime
{
    std::mutex mutex;
    int initCount = 0;                                                       // guarded by mutex
    std::map<std::string, ServerLibrary> libraries;                          // by path; guarded by mutex
    std::map<std::uint32_t, std::pair<CLSID, ComPtr<IUnknown>>> registered;  // guarded by mutex
    std::uint32_t nextCookie = 1;                                            // guarded by mutex
};

Runtime& State()
{
    static Runtime runtime;
    return runtime;
}

}  // namespace

HRESULT CoInitialize()
{
    Runtime& rt = State();
    std::lock_guard lock(rt.mutex);
    // S_OK whenever the count was zero, so a call made after every earlier one was balanced by
    // CoUninitialize gets S_OK again.
    return rt.initCount++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize()
{
    Runtime& rt = State();
    std::lock_guard lock(rt.mutex);
    // Extra calls leave the count at zero rather than negative; nothing is unloaded or revoked
    // here.
    if (rt.initCount > 0) --rt.initCount;
}

ServerLibrary LoadServerLibrary(const std::string& path)
{
    ServerLibrary lib;
    // RTLD_NOW resolves every symbol at load, so a library with unresolved references fails here
    // rather than on a later call.
    lib.handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib.handle) {
        const char* why = ::dlerror();
        lib.error = why ? why : "cannot load library";
        return lib;
    }
    // A missing entry point stays null; each caller checks the one it needs.
    lib.registerServer = reinterpret_cast<DllRegisterServerFn>(::dlsym(lib.handle, "DllRegisterServer"));
    lib.unregisterServer = reinterpret_cast<DllUnregisterServerFn>(::dlsym(lib.handle, "DllUnregisterServer"));
    lib.getClassObject = reinterpret_cast<DllGetClassObjectFn>(::dlsym(lib.handle, "DllGetClassObject"));
    lib.canUnloadNow = reinterpret_cast<DllCanUnloadNowFn>(::dlsym(lib.handle, "DllCanUnloadNow"));
    return lib;
}

HRESULT CoGetClassObject(const CLSID& clsid, const IID& iid, void** object)
{
    if (!object) return E_POINTER;
    *object = nullptr;
    Runtime& rt = State();
    ComPtr<IUnknown> inProcess;
    {
        std::lock_guard lock(rt.mutex);
        // Every entry is scanned, so when a CLSID is registered more than once the highest cookie,
        // the latest registration, wins.
        for (const auto& [cookie, entry] : rt.registered) {
            if (entry.first == clsid) inProcess = entry.second;
        }
    }
    if (inProcess) return inProcess->QueryInterface(iid, object);

    const auto path = Registry().GetString(ClassKey(clsid) + "\\InprocServer32");
    if (!path || path->empty()) return REGDB_E_CLASSNOTREG;
    DllGetClassObjectFn getClassObject = nullptr;
    {
        std::lock_guard lock(rt.mutex);
        auto it = rt.libraries.find(*path);
        // A failed load is not cached, so the next request tries the path again; a loaded library
        // is kept even when it lacks DllGetClassObject.
        if (it == rt.libraries.end()) {
            ServerLibrary lib = LoadServerLibrary(*path);
            if (!lib.handle) return CO_E_DLLNOTFOUND;
            it = rt.libraries.emplace(*path, lib).first;
        }
        getClassObject = it->second.getClassObject;
    }
    if (!getClassObject) return CO_E_ERRORINDLL;
    return getClassObject(clsid, iid, object);
}

HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, const IID& iid, void** object)
{
    if (!object) return E_POINTER;
    *object = nullptr;
    ComPtr<IClassFactory> factory;
    const HRESULT hr = CoGetClassObject(clsid, IID_IClassFactory, factory.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
    return factory->CreateInstance(outer, iid, object);
}

HRESULT CLSIDFromProgID(std::string_view progId, CLSID* clsid)
{
    if (!clsid) return E_POINTER;
    // Both a missing value and text that does not parse as a GUID give CO_E_CLASSSTRING and leave
    // *clsid untouched.
    const auto text = Registry().GetString("HKCR\\" + std::string(progId) + "\\CLSID");
    if (!text) return CO_E_CLASSSTRING;
    const auto parsed = GuidFromString(*text);
    if (!parsed) return CO_E_CLASSSTRING;
    *clsid = *parsed;
    return S_OK;
}

HRESULT CoRegisterClassObject(const CLSID& clsid, IUnknown* factory, std::uint32_t* cookie)
{
    if (!factory || !cookie) return E_POINTER;
    Runtime& rt = State();
    std::lock_guard lock(rt.mutex);
    *cookie = rt.nextCookie++;
    // ComPtr's pointer constructor adds a reference, so the runtime holds its own until
    // CoRevokeClassObject; cookies start at 1.
    rt.registered.emplace(*cookie, std::make_pair(clsid, ComPtr<IUnknown>(factory)));
    return S_OK;
}

HRESULT CoRevokeClassObject(std::uint32_t cookie)
{
    Runtime& rt = State();
    ComPtr<IUnknown> released;  // released outside the lock
    std::lock_guard lock(rt.mutex);
    const auto it = rt.registered.find(cookie);
    if (it == rt.registered.end()) return E_INVALIDARG;
    released = it->second.second;
    rt.registered.erase(it);
    return S_OK;
}

std::string ModuleFileName(const void* addressInModule)
{
    Dl_info info{};
    if (::dladdr(addressInModule, &info) == 0 || !info.dli_fname || info.dli_fname[0] != '/') {
        // The main program is reported by the name it was started with, not a path.
        return ProgramFileName();
    }
    return info.dli_fname;
}

std::string ProgramFileName()
{
    std::error_code ec;
    const auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    // Empty when the link cannot be read.
    return ec ? std::string() : path.string();
}

}  // namespace slatix
