// The control library's module: its class objects, its registration and the
// four entry points every component library exports.

#include <QApplication>

#include "Slatix/control/prop_page.h"
#include "Slatix/control/slatix_ctrl.h"
#include "Slatix/control/slatix_ids.h"
#include "platform/com/com.h"
#include "platform/win/prompter.h"

// The entry points get C linkage and default visibility so a loader can find them by their plain
// names.
#define SLATIX_EXPORT extern "C" __attribute__((visibility("default")))

namespace slatix {
namespace {

using namespace slatix_ids;

// Each CSlatixCtrl locks this in its constructor and unlocks it in its destructor, so
// DllCanUnloadNow answers S_FALSE while any control lives.
ModuleLock g_module;

ServerClass ControlClass()
{
    ServerClass cls;
    cls.clsid = CLSID_Slatix;
    cls.progId = kProgId;
    cls.typeName = "Slatix Control";
    cls.control = true;
    cls.miscStatus = kMiscStatus;
    cls.toolboxBitmap = 1;
    cls.typeLib = LIBID_SlatixLib;
    cls.version = "1.0";
    return cls;
}

ServerClass PropPageClass()
{
    ServerClass cls;
    cls.clsid = CLSID_SlatixPropPage;
    cls.progId = kPropPageProgId;
    cls.typeName = "Slatix Property Page";
    return cls;
}

TypeLibInfo TypeLibrary()
{
    TypeLibInfo lib;
    lib.libid = LIBID_SlatixLib;
    lib.version = "1.0";
    lib.lcid = 0x409;
    lib.helpString = "Slatix ActiveX 控件模块";
    lib.helpFile = "Slatix.hlp";
    lib.interfaces = {{DIID__DSlatix, "_DSlatix"}, {DIID__DSlatixEvents, "_DSlatixEvents"}};
    return lib;
}

// The library's own path is found from the address of a function inside it, and registration
// records that path.
std::string ModulePath() { return ModuleFileName(reinterpret_cast<const void*>(&ControlClass)); }

// Module start-up (CSlatixApp): the object layer for the process, once.
bool ModuleStarted()
{
    // The function-local static runs its initialiser once per process: a failure shows the message
    // box that one time, and every later call returns the stored false without retrying.
    static const bool started = [] {
        if (FAILED(CoInitialize())) {
            GetPrompter().MessageBox(nullptr, QStringLiteral("无法初始化COM的动态连接库!"),
                                     QStringLiteral("CSlatixApp"), MB_OK);
            return false;
        }
        return true;
    }();
    return started;
}

// The local reference is released right after QueryInterface, so the caller's reference is what
// keeps the factory.
template <typename T>
HRESULT Serve(const IID& iid, void** object)
{
    auto* factory = new ClassFactory<T>(g_module);
    const HRESULT hr = factory->QueryInterface(iid, object);
    factory->Release();
    return hr;
}

}  // namespace
}  // namespace slatix

using namespace slatix;

SLATIX_EXPORT HRESULT DllRegisterServer()
{
    RegistryStore& store = Registry();
    const std::string path = ModulePath();
    // The type library goes first; if it fails, neither class is written.
    if (!RegisterTypeLib(store, TypeLibrary(), path)) return SELFREG_E_TYPELIB;
    // The control class is written before the property page, and the || skips the page when the
    // control fails.
    if (!RegisterServerClass(store, ControlClass(), path) || !RegisterServerClass(store, PropPageClass(), path)) {
        return SELFREG_E_CLASS;
    }
    return S_OK;
}

SLATIX_EXPORT HRESULT DllUnregisterServer()
{
    RegistryStore& store = Registry();
    if (!UnRegisterTypeLib(store, TypeLibrary())) return SELFREG_E_TYPELIB;
    if (!UnregisterServerClass(store, ControlClass()) || !UnregisterServerClass(store, PropPageClass())) {
        return SELFREG_E_CLASS;
    }
    return S_OK;
}

SLATIX_EXPORT HRESULT DllGetClassObject(const CLSID& clsid, const IID& iid, void** object)
{
    // A null out pointer is refused; otherwise it is cleared first, so every later failure leaves
    // it null.
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!ModuleStarted()) return E_FAIL;
    if (clsid == slatix_ids::CLSID_Slatix) return Serve<CSlatixCtrl>(iid, object);
    if (clsid == slatix_ids::CLSID_SlatixPropPage) return Serve<CSlatixPropPage>(iid, object);
    return CLASS_E_CLASSNOTAVAILABLE;
}

SLATIX_EXPORT HRESULT DllCanUnloadNow() { return g_module.CanUnload() ? S_OK : S_FALSE; }
