#pragma once
// What a component library writes into the registry store when it registers
// itself, and takes out again: its classes (CLSID, ProgID, library path,
// threading model, control marks) and its type library identity.

#include <optional>
#include <string>
#include <vector>

#include "platform/com/guid.h"
#include "platform/com/registry.h"

namespace slatix {

struct ServerClass
{
    CLSID clsid;
    std::string progId;  // may be empty
    std::string typeName;
    std::string threadingModel = "Apartment";
    bool control = false;  // an embeddable control ("Control" key)
    bool insertable = false;
    std::uint32_t miscStatus = 0;  // OLE misc status bits of the content aspect
    int toolboxBitmap = 0;         // resource number, 0 = none
    std::optional<GUID> typeLib;
    std::string version = "1.0";
};

struct TypeLibInfo
{
    struct Interface
    {
        IID iid;
        std::string name;
    };
    GUID libid;
    std::string version = "1.0";
    unsigned lcid = 0x409;
    std::string helpString;
    std::string helpFile;
    std::vector<Interface> interfaces;
};

// False when the store refused a write.
bool RegisterServerClass(RegistryStore& store, const ServerClass& cls, const std::string& modulePath);
bool UnregisterServerClass(RegistryStore& store, const ServerClass& cls);
bool RegisterTypeLib(RegistryStore& store, const TypeLibInfo& lib, const std::string& modulePath);
bool UnRegisterTypeLib(RegistryStore& store, const TypeLibInfo& lib);

// Registry key of a class: HKCR\CLSID\{...}.
std::string ClassKey(const CLSID& clsid);

}  // namespace slatix
