#pragma once
// Interfaces that filters and pins offer besides the pin and filter basics,
// found with Query<I>(filter).

#include <cstdint>
#include <string>
#include <vector>

#include "Lensix/graph/base_filter.h"
#include "Lensix/graph/media_sample.h"
#include "Lensix/graph/media_type.h"

namespace slatix::lensix {

// Format control of an output pin.
class AMStreamConfig
{
public:
    static constexpr InterfaceId kId = InterfaceId::StreamConfig;
    virtual ~AMStreamConfig() = default;
    virtual HRESULT SetFormat(const MediaType* mt) = 0;
    virtual HRESULT GetFormat(MediaType& out) = 0;
    virtual HRESULT GetNumberOfCapabilities(int& count, int& size) = 0;
    // `caps` receives the capability structure's bytes (its size is the size above).
    virtual HRESULT GetStreamCaps(int index, MediaType& mt, std::vector<std::uint8_t>* caps) = 0;
};

// Property sets of a pin (only the pin category is known here).
class KsPropertySet
{
public:
    static constexpr InterfaceId kId = InterfaceId::KsPropertySet;
    static constexpr std::uint32_t kSupportGet = 1;
    static constexpr std::uint32_t kSupportSet = 2;
    static constexpr std::uint32_t AMPROPERTY_PIN_CATEGORY = 0;
    virtual ~KsPropertySet() = default;
    virtual HRESULT Set(const Guid& set, std::uint32_t id, const void* instance, std::uint32_t instanceSize,
                        const void* data, std::uint32_t dataSize) = 0;
    // Writes into `data` (when given) and the bytes returned into `returned` (when given).
    virtual HRESULT Get(const Guid& set, std::uint32_t id, const void* instance, std::uint32_t instanceSize, void* data,
                        std::uint32_t dataSize, std::uint32_t* returned) = 0;
    virtual HRESULT QuerySupported(const Guid& set, std::uint32_t id, std::uint32_t* support) = 0;
};

// Suggestions for the buffers an output pin asks for.
class AMBufferNegotiation
{
public:
    static constexpr InterfaceId kId = InterfaceId::BufferNegotiation;
    virtual ~AMBufferNegotiation() = default;
    virtual HRESULT SuggestAllocatorProperties(const AllocatorProperties& props) = 0;
    virtual HRESULT GetAllocatorProperties(AllocatorProperties& props) = 0;
};

// A filter that writes a file.
class FileSinkFilter
{
public:
    static constexpr InterfaceId kId = InterfaceId::FileSink;
    virtual ~FileSinkFilter() = default;
    virtual HRESULT SetFileName(const std::string& path, const MediaType* mt) = 0;
    virtual HRESULT GetCurFile(std::string& path) = 0;
};

}  // namespace slatix::lensix
