#pragma once
// The automation value that crosses a dispatch interface: empty, short, long,
// BSTR (UTF-16 text), bool, a long passed by reference, or an object.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "platform/com/hresult.h"
#include "platform/com/unknown.h"

namespace slatix {

using VARTYPE = std::uint16_t;
constexpr VARTYPE VT_EMPTY = 0;
constexpr VARTYPE VT_I2 = 2;
constexpr VARTYPE VT_I4 = 3;
constexpr VARTYPE VT_BSTR = 8;
constexpr VARTYPE VT_BOOL = 11;
constexpr VARTYPE VT_UNKNOWN = 13;
constexpr VARTYPE VT_BYREF = 0x4000;

using BSTR = std::u16string;

class Variant
{
public:
    Variant() = default;
    static Variant Short(std::int16_t v) { return Variant(Value(std::in_place_index<1>, v)); }
    static Variant Long(std::int32_t v) { return Variant(Value(std::in_place_index<2>, v)); }
    static Variant Bstr(BSTR v) { return Variant(Value(std::in_place_index<3>, std::move(v))); }
    static Variant Bool(bool v) { return Variant(Value(std::in_place_index<4>, v)); }
    // The callee may write through the pointer; the caller keeps it alive for the call.
    static Variant LongRef(std::int32_t* p) { return Variant(Value(std::in_place_index<5>, p)); }
    // Holds one reference; the receiver asks it for the interface it needs.
    static Variant Object(ComPtr<IUnknown> p)
    {
        return Variant(Value(std::in_place_index<6>, ObjectRef{std::move(p)}));
    }

    VARTYPE vt() const;
    bool IsEmpty() const { return m_value.index() == 0; }

    // The value when it holds exactly that type; a default otherwise.
    std::int16_t iVal() const;
    std::int32_t lVal() const;
    const BSTR& bstrVal() const;
    bool boolVal() const;
    std::int32_t* plVal() const;
    IUnknown* punkVal() const;

    // Converts as automation does for a declared parameter or result type:
    // numbers between sizes (DISP_E_OVERFLOW as type mismatch), text to and from
    // decimal numbers, bool to -1/0, a long by reference to its value. Fails with
    // DISP_E_TYPEMISMATCH and leaves the value unchanged.
    HRESULT ChangeType(VARTYPE target);

    friend bool operator==(const Variant&, const Variant&) = default;

private:
    // Objects compare by identity.
    struct ObjectRef
    {
        ComPtr<IUnknown> p;
        friend bool operator==(const ObjectRef& a, const ObjectRef& b) { return a.p.Get() == b.p.Get(); }
    };
    using Value = std::variant<std::monostate, std::int16_t, std::int32_t, BSTR, bool, std::int32_t*, ObjectRef>;
    explicit Variant(Value v) : m_value(std::move(v)) {}
    Value m_value;
};

// UTF-8 ↔ UTF-16 for texts that travel as BSTR. Malformed input becomes U+FFFD
// (see lib/text/utf.h); FromBstrStrict refuses it instead, for texts such as file
// names that must not silently become another text.
BSTR ToBstr(std::string_view utf8);
std::string FromBstr(const BSTR& text);
std::optional<std::string> FromBstrStrict(const BSTR& text);

}  // namespace slatix
