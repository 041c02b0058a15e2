/*
 * Writes and removes component category entries in a RegistryStore; each call is one store
 * operation, and its failure becomes REGDB_E_WRITEREGDB.
 */
#include "Lensix/control/component_categories.h"

#include <cstdio>

#include "platform/com/registration.h"

namespace slatix::lensix {

namespace {
constexpr std::size_t kMaxDescription = 127;

std::string ImplementedKey(const CLSID& clsid, const GUID& catid)
{
    return ClassKey(clsid) + "\\Implemented Categories\\" + GuidToString(catid);
}
}  // namespace

HRESULT RegisterCategory(RegistryStore& store, const GUID& catid, unsigned locale, const std::string& description)
{
    char name[16];
    // The value name is the locale in lowercase hexadecimal without leading zeros: 0x409 gives
    // "409".
    std::snprintf(name, sizeof name, "%x", locale);
    // substr keeps at most 127 characters and leaves shorter descriptions whole.
    const std::string text = description.substr(0, kMaxDescription);
    return store.SetValue("HKCR\\Component Categories\\" + GuidToString(catid), name, text) ? S_OK : REGDB_E_WRITEREGDB;
}

HRESULT MarkImplementedCategory(RegistryStore& store, const CLSID& clsid, const GUID& catid)
{
    return store.CreateKey(ImplementedKey(clsid, catid)) ? S_OK : REGDB_E_WRITEREGDB;
}

HRESULT UnmarkImplementedCategory(RegistryStore& store, const CLSID& clsid, const GUID& catid)
{
    return store.DeleteKey(ImplementedKey(clsid, catid)) ? S_OK : REGDB_E_WRITEREGDB;
}

}  // namespace slatix::lensix
