/*
 * Answers the pin-category property with the capture category's 16 GUID bytes, and refuses writes
 * with E_NOTIMPL.
 */
#include "Lensix/graph/pin_category.h"

#include <cstring>

namespace slatix::lensix {

HRESULT CapturePinCategory::Set(const Guid&, std::uint32_t, const void*, std::uint32_t, const void*, std::uint32_t)
{
    return E_NOTIMPL;
}

HRESULT CapturePinCategory::Get(const Guid& set, std::uint32_t id, const void*, std::uint32_t, void* data,
                                std::uint32_t dataSize, std::uint32_t* returned)
{
    if (set != AMPROPSETID_Pin) return E_PROP_SET_UNSUPPORTED;
    if (id != AMPROPERTY_PIN_CATEGORY) return E_PROP_ID_UNSUPPORTED;
    if (!data && !returned) return E_POINTER;
    // The size is reported before the buffer is examined, so a caller passing only returned learns
    // the 16 bytes it needs.
    if (returned) *returned = 16;
    if (!data) return S_OK;
    // A buffer shorter than a GUID fails with E_UNEXPECTED after returned has already been set.
    if (dataSize < 16) return E_UNEXPECTED;
    const auto bytes = GuidBytes(PIN_CATEGORY_CAPTURE);
    std::memcpy(data, bytes.data(), bytes.size());
    return S_OK;
}

HRESULT CapturePinCategory::QuerySupported(const Guid& set, std::uint32_t id, std::uint32_t* support)
{
    if (set != AMPROPSETID_Pin) return E_PROP_SET_UNSUPPORTED;
    if (id != AMPROPERTY_PIN_CATEGORY) return E_PROP_ID_UNSUPPORTED;
    if (support) *support = kSupportGet;
    return S_OK;
}

}  // namespace slatix::lensix
