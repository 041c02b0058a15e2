/*
 * Implements the member table behind a late-bound object and the client-side driver that calls
 * one. Add and Declare fill two maps: names folded to lower case map to DISPIDs, and DISPIDs map
 * to members holding parameter types, a result type and a function. GetIDsOfNames reads only the
 * name map and Invoke only the member map, so a name given only to Declare resolves, but a call to
 * it fails with DISP_E_MEMBERNOTFOUND. Invoke converts a copy of the arguments before the member
 * function runs. DispatchDriver wraps a target IDispatch and converts each result to the type its
 * Call method returns.
 */
#include "platform/com/dispatch.h"

namespace slatix {

// Only A to Z are folded, so "Caption" and "CAPTION" both become "caption"; other characters,
// including non-ASCII letters, stay as they are.
std::u16string FoldName(std::u16string_view name)
{
    std::u16string out(name);
    for (char16_t& c : out) {
        if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
    }
    return out;
}

DispatchTable& DispatchTable::Add(DISPID id, std::u16string name, std::vector<VARTYPE> params, VARTYPE result,
                                  Method method)
{
    // A name already present in any case is pointed at the new id, and the member under the old id
    // stays in m_members. Adding an id that is already there replaces its member.
    m_declared[FoldName(name)] = id;
    m_members[id] = Member{id, std::move(name), std::move(params), result, std::move(method)};
    return *this;
}

DispatchTable& DispatchTable::Declare(DISPID id, const std::u16string& name)
{
    m_declared[FoldName(name)] = id;
    return *this;
}

const DispatchTable::Member* DispatchTable::Find(DISPID id) const
{
    const auto it = m_members.find(id);
    return it == m_members.end() ? nullptr : &it->second;
}

HRESULT DispatchTable::GetIDsOfNames(std::span<const std::u16string> names, std::span<DISPID> ids) const
{
    if (names.empty() || ids.size() < names.size()) return E_INVALIDARG;
    // Every slot is reset first, including any past names.size(), so on failure each slot holds
    // DISPID_UNKNOWN unless the member name itself was found.
    for (DISPID& id : ids) id = DISPID_UNKNOWN;
    const auto it = m_declared.find(FoldName(names[0]));
    if (it == m_declared.end()) return DISP_E_UNKNOWNNAME;
    // The member's id is filled in even when parameter names follow, so the caller gets it
    // together with DISP_E_UNKNOWNNAME.
    ids[0] = it->second;
    // Parameters are positional only; named arguments are not offered.
    return names.size() > 1 ? DISP_E_UNKNOWNNAME : S_OK;
}

HRESULT DispatchTable::Invoke(DISPID id, std::uint16_t flags, std::span<Variant> args, Variant* result,
                              unsigned* argError) const
{
    const Member* member = Find(id);
    // A call carrying only DISPATCH_PROPERTYPUT is refused here, so table members can only be
    // called as methods or read as properties.
    if (!member || !(flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET))) return DISP_E_MEMBERNOTFOUND;
    // There are no optional parameters: the count must match exactly.
    if (args.size() != member->params.size()) return DISP_E_BADPARAMCOUNT;
    // Conversion works on this vector, so the caller's span is left as it was, even when a later
    // argument fails.
    std::vector<Variant> coerced(args.begin(), args.end());
    for (std::size_t i = 0; i < coerced.size(); ++i) {
        const VARTYPE want = member->params[i];
        if (want & VT_BYREF) {
            // A reference must arrive as one: the callee writes through it.
            if (coerced[i].vt() != want) {
                if (argError) *argError = unsigned(i);
                return DISP_E_TYPEMISMATCH;
            }
            continue;
        }
        // At the first argument that will not convert, *argError gets its zero-based position and
        // no later argument is tried.
        if (FAILED(coerced[i].ChangeType(want))) {
            if (argError) *argError = unsigned(i);
            return DISP_E_TYPEMISMATCH;
        }
    }
    // The member function runs only once every argument has its declared type.
    Variant value = member->method(coerced);
    if (result) {
        // If the declared result is VT_EMPTY, the method's return value is dropped and the caller
        // gets an empty Variant. If result is null, the return value is dropped without being
        // checked.
        if (member->result != VT_EMPTY && FAILED(value.ChangeType(member->result))) return DISP_E_TYPEMISMATCH;
        *result = member->result == VT_EMPTY ? Variant() : std::move(value);
    }
    return S_OK;
}

HRESULT DispatchDriver::InvokeMethod(DISPID id, std::vector<Variant> args, Variant* result) const
{
    // A detached driver answers E_POINTER for every call.
    if (!m_target) return E_POINTER;
    return m_target->Invoke(id, DISPATCH_METHOD, args, result);
}

std::int32_t DispatchDriver::CallLong(DISPID id, std::vector<Variant> args, HRESULT* hr) const
{
    Variant result;
    HRESULT h = InvokeMethod(id, std::move(args), &result);
    // A call that succeeds but returns something that will not convert to VT_I4 reports the
    // conversion's failure code and returns 0.
    if (SUCCEEDED(h)) h = result.ChangeType(VT_I4);
    if (hr) *hr = h;
    return SUCCEEDED(h) ? result.lVal() : 0;
}

std::int16_t DispatchDriver::CallShort(DISPID id, std::vector<Variant> args, HRESULT* hr) const
{
    Variant result;
    HRESULT h = InvokeMethod(id, std::move(args), &result);
    if (SUCCEEDED(h)) h = result.ChangeType(VT_I2);
    if (hr) *hr = h;
    return SUCCEEDED(h) ? result.iVal() : 0;
}

BSTR DispatchDriver::CallBstr(DISPID id, std::vector<Variant> args, HRESULT* hr) const
{
    Variant result;
    HRESULT h = InvokeMethod(id, std::move(args), &result);
    if (SUCCEEDED(h)) h = result.ChangeType(VT_BSTR);
    if (hr) *hr = h;
    // On failure the caller gets a default-constructed BSTR.
    return SUCCEEDED(h) ? result.bstrVal() : BSTR();
}

HRESULT DispatchDriver::CallVoid(DISPID id, std::vector<Variant> args) const
{
    // With a null result pointer, the member's return value is not converted or returned.
    return InvokeMethod(id, std::move(args), nullptr);
}

}  // namespace slatix
