#pragma once
// The property set every capture pin here answers: only the pin-category
// property, which reads as "capture" and cannot be written.

#include "Lensix/graph/interfaces.h"

namespace slatix::lensix {

class CapturePinCategory : public KsPropertySet
{
public:
    HRESULT Set(const Guid& set, std::uint32_t id, const void* instance, std::uint32_t instanceSize, const void* data,
                std::uint32_t dataSize) override;
    HRESULT Get(const Guid& set, std::uint32_t id, const void* instance, std::uint32_t instanceSize, void* data,
                std::uint32_t dataSize, std::uint32_t* returned) override;
    HRESULT QuerySupported(const Guid& set, std::uint32_t id, std::uint32_t* support) override;
};

}  // namespace slatix::lensix
