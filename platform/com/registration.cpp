/*
 * Writes and removes the registry entries for a component's classes and type library through a
 * RegistryStore, building key paths under HKCR from GUIDs turned to text. The registration
 * functions chain their writes with &&, so the first refused write stops every later one and the
 * result is false; keys written before it stay. Unregistration instead tries every deletion and
 * reports whether all of them succeeded.
 */
#include "platform/com/registration.h"

#include <filesystem>

namespace slatix {

namespace {
// The proxy-stub class that marshals dispinterfaces.
constexpr std::string_view kDispatchProxy = "{00020420-0000-0000-C000-000000000046}";
}  // namespace

std::string ClassKey(const CLSID& clsid) { return "HKCR\\CLSID\\" + GuidToString(clsid); }

bool RegisterServerClass(RegistryStore& store, const ServerClass& cls, const std::string& modulePath)
{
    const std::string key = ClassKey(cls.clsid);
    // The class key's default value is the type name.
    bool ok = store.SetValue(key, "", cls.typeName);
    ok = ok && store.SetValue(key + "\\InprocServer32", "", modulePath);
    ok = ok && store.SetValue(key + "\\InprocServer32", "ThreadingModel", cls.threadingModel);
    if (!cls.progId.empty()) {
        ok = ok && store.SetValue(key + "\\ProgID", "", cls.progId);
        // The ProgID is written in both directions, class to ProgID and ProgID back to class, so a
        // lookup by either one finds the other.
        ok = ok && store.SetValue("HKCR\\" + cls.progId, "", cls.typeName);
        ok = ok && store.SetValue("HKCR\\" + cls.progId + "\\CLSID", "", GuidToString(cls.clsid));
    }
    // These keys carry no values: their presence alone is the mark.
    if (cls.control) ok = ok && store.CreateKey(key + "\\Control");
    if (cls.insertable) ok = ok && store.CreateKey(key + "\\Insertable");
    if (cls.miscStatus != 0) {
        // The default value is "0", and the bits go under subkey "1" as decimal text, for example
        // 0x20 becomes "32".
        ok = ok && store.SetValue(key + "\\MiscStatus", "", std::string("0"));
        ok = ok && store.SetValue(key + "\\MiscStatus\\1", "", std::to_string(cls.miscStatus));
    }
    if (cls.toolboxBitmap != 0) {
        // Written as path, comma, space, resource number, for example "/lib/a.so, 1".
        ok = ok && store.SetValue(key + "\\ToolboxBitmap32", "", modulePath + ", " + std::to_string(cls.toolboxBitmap));
    }
    if (cls.typeLib) {
        ok = ok && store.SetValue(key + "\\TypeLib", "", GuidToString(*cls.typeLib));
        ok = ok && store.SetValue(key + "\\Version", "", cls.version);
    }
    return ok;
}

bool UnregisterServerClass(RegistryStore& store, const ServerClass& cls)
{
    bool ok = true;
    // The class key is deleted even when the ProgID deletion failed; both results count toward the
    // answer.
    if (!cls.progId.empty()) ok = store.DeleteKey("HKCR\\" + cls.progId);
    return store.DeleteKey(ClassKey(cls.clsid)) && ok;
}

bool RegisterTypeLib(RegistryStore& store, const TypeLibInfo& lib, const std::string& modulePath)
{
    const std::string key = "HKCR\\TypeLib\\" + GuidToString(lib.libid) + "\\" + lib.version;
    char lcid[16];
    // The locale is written as lower-case hex without a prefix, so the default 0x409 gives the
    // subkey "409".
    std::snprintf(lcid, sizeof lcid, "%x", lib.lcid);
    bool ok = store.SetValue(key, "", lib.helpString);
    ok = ok && store.SetValue(key + "\\" + lcid + "\\linux64", "", modulePath);
    ok = ok && store.SetValue(key + "\\FLAGS", "", std::string("0"));
    // HELPDIR is the folder that holds the module.
    ok = ok && store.SetValue(key + "\\HELPDIR", "", std::filesystem::path(modulePath).parent_path().string());
    if (!lib.helpFile.empty()) ok = ok && store.SetValue(key, "HelpFile", lib.helpFile);
    for (const TypeLibInfo::Interface& iface : lib.interfaces) {
        const std::string ikey = "HKCR\\Interface\\" + GuidToString(iface.iid);
        ok = ok && store.SetValue(ikey, "", iface.name);
        ok = ok && store.SetValue(ikey + "\\ProxyStubClsid32", "", std::string(kDispatchProxy));
        ok = ok && store.SetValue(ikey + "\\TypeLib", "", GuidToString(lib.libid));
        ok = ok && store.SetValue(ikey + "\\TypeLib", "Version", lib.version);
    }
    return ok;
}

bool UnRegisterTypeLib(RegistryStore& store, const TypeLibInfo& lib)
{
    const std::string libKey = "HKCR\\TypeLib\\" + GuidToString(lib.libid);
    // Only this version's subkey is removed, and the library key is removed only if no other
    // version is left under it.
    bool ok = store.DeleteKey(libKey + "\\" + lib.version);
    // The library key goes with its last version.
    if (ok && store.SubKeys(libKey).empty()) ok = store.DeleteKey(libKey);
    for (const TypeLibInfo::Interface& iface : lib.interfaces) {
        // Each interface key is deleted even after an earlier failure, and any failure makes the
        // result false.
        ok = store.DeleteKey("HKCR\\Interface\\" + GuidToString(iface.iid)) && ok;
    }
    return ok;
}

}  // namespace slatix
