#pragma once
// Late-bound calls: members are numbered (DISPID), found by name with
// GetIDsOfNames and called with Invoke. Arguments travel as Variants in their
// natural order (the first argument first).

#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "platform/com/unknown.h"
#include "platform/com/variant.h"

namespace slatix {

using DISPID = std::int32_t;
constexpr DISPID DISPID_UNKNOWN = -1;
constexpr DISPID DISPID_ABOUTBOX = -552;

constexpr std::uint16_t DISPATCH_METHOD = 1;
constexpr std::uint16_t DISPATCH_PROPERTYGET = 2;
constexpr std::uint16_t DISPATCH_PROPERTYPUT = 4;

constexpr IID IID_IDispatch = MakeGuid("{00020400-0000-0000-C000-000000000046}");

class IDispatch : public IUnknown
{
public:
    // names[0] is a member, the rest its parameter names. Unknown names get
    // DISPID_UNKNOWN and the call fails with DISP_E_UNKNOWNNAME. Names match
    // without regard to case.
    virtual HRESULT GetIDsOfNames(std::span<const std::u16string> names, std::span<DISPID> ids) = 0;
    // args are coerced to the member's parameter types; *argError (when given)
    // names the argument that failed a coercion. result may be null.
    virtual HRESULT Invoke(DISPID id, std::uint16_t flags, std::span<Variant> args, Variant* result,
                           unsigned* argError = nullptr) = 0;

protected:
    ~IDispatch() = default;
};

// The member table behind an IDispatch implementation: each member has a
// DISPID, a name, its parameter types and its result type, and a function that
// receives the arguments already coerced. Members not in the table answer
// DISP_E_MEMBERNOTFOUND, a wrong argument count DISP_E_BADPARAMCOUNT.
class DispatchTable
{
public:
    using Method = std::function<Variant(std::span<Variant> args)>;
    struct Member
    {
        DISPID id = 0;
        std::u16string name;
        std::vector<VARTYPE> params;
        VARTYPE result = VT_EMPTY;
        Method method;
    };

    DispatchTable& Add(DISPID id, std::u16string name, std::vector<VARTYPE> params, VARTYPE result, Method method);
    // A name the type library declares but the table leaves unanswered: found by
    // GetIDsOfNames, answered with DISP_E_MEMBERNOTFOUND by Invoke.
    DispatchTable& Declare(DISPID id, const std::u16string& name);

    HRESULT GetIDsOfNames(std::span<const std::u16string> names, std::span<DISPID> ids) const;
    HRESULT Invoke(DISPID id, std::uint16_t flags, std::span<Variant> args, Variant* result, unsigned* argError) const;
    const Member* Find(DISPID id) const;

private:
    std::map<DISPID, Member> m_members;
    std::map<std::u16string, DISPID> m_declared;  // lower-case name → id, answered members included
};

// Lower-cases ASCII letters, the way member names are compared.
std::u16string FoldName(std::u16string_view name);

// Client side, as a wrapper class calls a control: Invoke by DISPID with the
// arguments given, the result coerced to the type asked for.
class DispatchDriver
{
public:
    DispatchDriver() = default;
    explicit DispatchDriver(ComPtr<IDispatch> target) : m_target(std::move(target)) {}
    bool IsAttached() const { return bool(m_target); }
    IDispatch* Target() const { return m_target.Get(); }

    HRESULT InvokeMethod(DISPID id, std::vector<Variant> args, Variant* result = nullptr) const;
    // Result as long / text; on a failed call the default and, when given, *hr set.
    std::int32_t CallLong(DISPID id, std::vector<Variant> args = {}, HRESULT* hr = nullptr) const;
    std::int16_t CallShort(DISPID id, std::vector<Variant> args = {}, HRESULT* hr = nullptr) const;
    BSTR CallBstr(DISPID id, std::vector<Variant> args = {}, HRESULT* hr = nullptr) const;
    HRESULT CallVoid(DISPID id, std::vector<Variant> args = {}) const;

private:
    ComPtr<IDispatch> m_target;
};

}  // namespace slatix
