// The capture library's module: its class objects, its registration and the
// four entry points every component library exports.

#include "Lensix/control/component_categories.h"
#include "Lensix/control/lensix_ctrl.h"
#include "Lensix/control/lensix_ids.h"
#include "Lensix/control/prop_page.h"
#include "platform/com/com.h"

// C linkage and default visibility keep the four entry points exported under their plain names
// even when the rest of the library is built hidden.
#define LENSIX_EXPORT extern "C" __attribute__((visibility("default")))

namespace slatix::lensix {
namespace {

using namespace slatix::lensix_ids;

// Each control and property page locks it on construction and unlocks on destruction, and the
// class factories receive it too; DllCanUnloadNow reports its state.
ModuleLock g_module;

ServerClass ControlClass()
{
    ServerClass cls;
    cls.clsid = CLSID_Lensix;
    cls.progId = kProgId;
    cls.typeName = kTypeName;
    // Apartment model: the control is used only from the thread that created it.
    cls.threadingModel = "Apartment";
    cls.control = true;
    cls.miscStatus = kMiscStatus;
    cls.toolboxBitmap = 1;
    cls.typeLib = LIBID_LensixLib;
    cls.version = "1.0";
    return cls;
}

// The property page registers only its id, program id and type name.
ServerClass PropPageClass()
{
    ServerClass cls;
    cls.clsid = CLSID_LensixPropPage;
    cls.progId = kPropPageProgId;
    cls.typeName = kPropPageTypeName;
    return cls;
}

TypeLibInfo TypeLibrary()
{
    TypeLibInfo lib;
    lib.libid = LIBID_LensixLib;
    lib.version = "1.0";
    lib.lcid = 0x409;
    lib.helpString = kTypeLibHelp;
    lib.interfaces = {{DIID__DLensix, "_DLensix"}, {DIID__DLensixEvents, "_DLensixEvents"}};
    return lib;
}

// The address of a function in this library is used to find the library's own file.
std::string ModulePath() { return ModuleFileName(reinterpret_cast<const void*>(&ControlClass)); }

template <typename T>
HRESULT Serve(const IID& iid, void** object)
{
    // The caller gets its reference through QueryInterface; Release then drops this function's
    // hold on the factory.
    auto* factory = new ClassFactory<T>(g_module);
    const HRESULT hr = factory->QueryInterface(iid, object);
    factory->Release();
    return hr;
}

constexpr unsigned kCategoryLocale = 1033;

}  // namespace
}  // namespace slatix::lensix

using namespace slatix;
using namespace slatix::lensix;

// Steps run in order and stop at the first failure, leaving earlier steps registered: type
// library, both classes, then each category's description followed by the control's mark for it.
LENSIX_EXPORT HRESULT DllRegisterServer()
{
    RegistryStore& store = Registry();
    const std::string path = ModulePath();
    if (!RegisterTypeLib(store, TypeLibrary(), path)) return SELFREG_E_TYPELIB;
    if (!RegisterServerClass(store, ControlClass(), path) || !RegisterServerClass(store, PropPageClass(), path))
        return SELFREG_E_CLASS;
    HRESULT hr = RegisterCategory(store, lensix_ids::CATID_SafeForInitializing, kCategoryLocale,
                                  lensix_ids::kSafeForInitializing);
    if (SUCCEEDED(hr))
        hr = MarkImplementedCategory(store, lensix_ids::CLSID_Lensix, lensix_ids::CATID_SafeForInitializing);
    if (SUCCEEDED(hr))
        hr =
            RegisterCategory(store, lensix_ids::CATID_SafeForScripting, kCategoryLocale, lensix_ids::kSafeForScripting);
    if (SUCCEEDED(hr))
        hr = MarkImplementedCategory(store, lensix_ids::CLSID_Lensix, lensix_ids::CATID_SafeForScripting);
    return FAILED(hr) ? hr : S_OK;
}

// Undoes registration in the opposite order, category marks first; a failure there returns before
// the type library and classes are touched.
LENSIX_EXPORT HRESULT DllUnregisterServer()
{
    RegistryStore& store = Registry();
    HRESULT hr = UnmarkImplementedCategory(store, lensix_ids::CLSID_Lensix, lensix_ids::CATID_SafeForInitializing);
    if (SUCCEEDED(hr))
        hr = UnmarkImplementedCategory(store, lensix_ids::CLSID_Lensix, lensix_ids::CATID_SafeForScripting);
    if (FAILED(hr)) return hr;
    if (!UnRegisterTypeLib(store, TypeLibrary())) return SELFREG_E_TYPELIB;
    if (!UnregisterServerClass(store, ControlClass()) || !UnregisterServerClass(store, PropPageClass()))
        return SELFREG_E_CLASS;
    return S_OK;
}

LENSIX_EXPORT HRESULT DllGetClassObject(const CLSID& clsid, const IID& iid, void** object)
{
    // Cleared first so every failure path leaves the caller's pointer null.
    if (!object) return E_POINTER;
    *object = nullptr;
    CoInitialize();  // every call, never undone: the control's thread joins the object layer
    if (clsid == lensix_ids::CLSID_Lensix) return Serve<CLensixCtrl>(iid, object);
    if (clsid == lensix_ids::CLSID_LensixPropPage) return Serve<CLensixPropPage>(iid, object);
    return CLASS_E_CLASSNOTAVAILABLE;
}

LENSIX_EXPORT HRESULT DllCanUnloadNow() { return g_module.CanUnload() ? S_OK : S_FALSE; }
