#pragma once
// Component categories in the registry store, as the category manager keeps
// them: HKCR\Component Categories\{CATID} holds the description under the
// locale's hexadecimal name, and a class that implements a category has
// HKCR\CLSID\{CLSID}\Implemented Categories\{CATID}.

#include <string>

#include "platform/com/guid.h"
#include "platform/com/hresult.h"
#include "platform/com/registry.h"

namespace slatix::lensix {

// Descriptions longer than 127 characters are cut there.
HRESULT RegisterCategory(RegistryStore& store, const GUID& catid, unsigned locale, const std::string& description);
HRESULT MarkImplementedCategory(RegistryStore& store, const CLSID& clsid, const GUID& catid);
HRESULT UnmarkImplementedCategory(RegistryStore& store, const CLSID& clsid, const GUID& catid);

}  // namespace slatix::lensix
