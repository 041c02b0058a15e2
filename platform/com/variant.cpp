/*
 * Reads and converts the automation value. vt() and the typed accessors go by the index of the
 * held alternative, so their case numbers must follow the order of Variant::Value. ChangeType
 * reduces any number-like value to a 64-bit integer through NumericValue, then range-checks it
 * into the target or prints it as decimal text.
 */
#include "platform/com/variant.h"

#include <charconv>
#include <limits>

#include "lib/text/utf.h"

namespace slatix {

VARTYPE Variant::vt() const
{
    // Index 0 is the monostate and falls to the default case as VT_EMPTY.
    switch (m_value.index()) {
        case 1:
            return VT_I2;
        case 2:
            return VT_I4;
        case 3:
            return VT_BSTR;
        case 4:
            return VT_BOOL;
        case 5:
            return VT_BYREF | VT_I4;
        case 6:
            return VT_UNKNOWN;
        default:
            return VT_EMPTY;
    }
}

std::int16_t Variant::iVal() const
{
    const auto* v = std::get_if<std::int16_t>(&m_value);
    return v ? *v : 0;
}

std::int32_t Variant::lVal() const
{
    const auto* v = std::get_if<std::int32_t>(&m_value);
    return v ? *v : 0;
}

const BSTR& Variant::bstrVal() const
{
    // Static, so the returned reference stays valid when the variant holds another type.
    static const BSTR empty;
    const auto* v = std::get_if<BSTR>(&m_value);
    return v ? *v : empty;
}

bool Variant::boolVal() const
{
    const auto* v = std::get_if<bool>(&m_value);
    return v && *v;
}

std::int32_t* Variant::plVal() const
{
    const auto* v = std::get_if<std::int32_t*>(&m_value);
    return v ? *v : nullptr;
}

IUnknown* Variant::punkVal() const
{
    const auto* v = std::get_if<ObjectRef>(&m_value);
    return v ? v->p.Get() : nullptr;
}

namespace {

// The numeric value of the variant, when it has one.
bool NumericValue(const Variant& v, std::int64_t& out)
{
    switch (v.vt()) {
        case VT_I2:
            out = v.iVal();
            return true;
        case VT_I4:
            out = v.lVal();
            return true;
        case VT_BOOL:
            // True counts as -1, so Bool(true) changed to text gives "-1".
            out = v.boolVal() ? -1 : 0;
            return true;
        case VT_BYREF | VT_I4:
            if (!v.plVal()) return false;
            out = *v.plVal();
            return true;
        case VT_BSTR: {
            const std::string text = FromBstr(v.bstrVal());
            std::size_t begin = text.find_first_not_of(" \t");
            std::size_t end = text.find_last_not_of(" \t");
            if (begin == std::string::npos) return false;
            const char* first = text.data() + begin;
            const char* last = text.data() + end + 1;
            // from_chars takes a minus but not a plus, so the plus is skipped: " +42" trims to
            // "+42" and gives 42, while "4 2" fails because parsing stops before last.
            if (*first == '+') ++first;
            const auto [ptr, ec] = std::from_chars(first, last, out);
            return ec == std::errc() && ptr == last;
        }
        default:
            return false;
    }
}

}  // namespace

HRESULT Variant::ChangeType(VARTYPE target)
{
    if (target == vt()) return S_OK;
    if (target == VT_EMPTY) {
        m_value = std::monostate{};
        return S_OK;
    }
    if (target == VT_BSTR) {
        std::int64_t n = 0;
        // An empty value has no numeric value, so it cannot become text.
        if (!NumericValue(*this, n)) return DISP_E_TYPEMISMATCH;
        m_value = ToBstr(std::to_string(n));
        return S_OK;
    }
    std::int64_t n = 0;
    // Empty is taken as 0 for numeric targets, so Variant() changed to VT_I4 gives Long(0).
    if (IsEmpty()) {
        n = 0;
    } else if (!NumericValue(*this, n)) {
        return DISP_E_TYPEMISMATCH;
    }
    switch (target) {
        case VT_I2:
            // Every failure returns before m_value is assigned: Long(70000) changed to VT_I2 fails
            // and stays Long(70000).
            if (n < std::numeric_limits<std::int16_t>::min() || n > std::numeric_limits<std::int16_t>::max())
                return DISP_E_TYPEMISMATCH;
            m_value = std::int16_t(n);
            return S_OK;
        case VT_I4:
            if (n < std::numeric_limits<std::int32_t>::min() || n > std::numeric_limits<std::int32_t>::max())
                return DISP_E_TYPEMISMATCH;
            m_value = std::int32_t(n);
            return S_OK;
        case VT_BOOL:
            // Any nonzero number, including text such as "5", becomes true.
            m_value = n != 0;
            return S_OK;
        default:
            return DISP_E_TYPEMISMATCH;
    }
}

BSTR ToBstr(std::string_view utf8) { return Utf8ToUtf16(utf8); }

std::string FromBstr(const BSTR& text) { return Utf16ToUtf8(text); }

std::optional<std::string> FromBstrStrict(const BSTR& text) { return Utf16ToUtf8Strict(text); }

}  // namespace slatix
