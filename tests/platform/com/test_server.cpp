// A small component library for the object layer's tests: one class with a
// dispatch interface and one event, registered and created like a real control.

#include "platform/com/com.h"
#include "platform/com/query_interface.h"

namespace {

using namespace slatix;

// These ids match the constants in the object-layer tests, which look up the class, event
// interface and type library by them.
constexpr CLSID kClsid = MakeGuid("{5D0A4E61-7C1B-4B8E-9E57-2F7A6C3B9D10}");
constexpr IID kEvents = MakeGuid("{5D0A4E62-7C1B-4B8E-9E57-2F7A6C3B9D10}");
constexpr GUID kLibId = MakeGuid("{5D0A4E63-7C1B-4B8E-9E57-2F7A6C3B9D10}");

// Counts live objects for DllCanUnloadNow. Each Counter locks it on construction and unlocks it on
// destruction.
ModuleLock g_module;

class Counter final : public IDispatch, public IEventSource
{
public:
    explicit Counter(ModuleLock& module) : m_module(module), m_events(kEvents)
    {
        m_module.Lock();
        // Add updates the running total, fires event 1 with it to the advised sinks, and returns
        // it.
        m_table.Add(1, u"Add", {VT_I4}, VT_I4, [this](std::span<Variant> a) {
            m_total += a[0].lVal();
            m_events.Fire(1, {Variant::Long(m_total)});
            return Variant::Long(m_total);
        });
        m_table.Add(2, u"Describe", {VT_BSTR, VT_I2}, VT_BSTR, [this](std::span<Variant> a) {
            // Joins the text, an equals sign and the total plus the short argument.
            return Variant::Bstr(a[0].bstrVal() + u"=" + ToBstr(std::to_string(m_total + a[1].iVal())));
        });
        // Writes the total through the by-reference argument and returns an empty result.
        m_table.Add(3, u"ReadInto", {VT_BYREF | VT_I4}, VT_EMPTY, [this](std::span<Variant> a) {
            *a[0].plVal() = m_total;
            return Variant();
        });
        // Named but without a handler, so calls to id 4 fail.
        m_table.Declare(4, u"Reserved");
    }

    HRESULT QueryInterface(const IID& iid, void** object) override
    {
        // IUnknown and IDispatch both answer with the IDispatch base, so queries for either give
        // the same pointer.
        IDispatch* dispatch = this;
        return AnswerQueryInterface(iid, object,
                                    {{IID_IUnknown, dispatch},
                                     {IID_IDispatch, dispatch},
                                     {IID_IEventSource, static_cast<IEventSource*>(this)}});
    }
    std::uint32_t AddRef() override { return m_refs.Add(); }
    // Deletes the object when the count reaches zero. The returned count is a local, so no member
    // is read after deletion.
    std::uint32_t Release() override
    {
        const std::uint32_t left = m_refs.Remove();
        if (left == 0) delete this;
        return left;
    }
    HRESULT GetIDsOfNames(std::span<const std::u16string> names, std::span<DISPID> ids) override
    {
        return m_table.GetIDsOfNames(names, ids);
    }
    HRESULT Invoke(DISPID id, std::uint16_t flags, std::span<Variant> args, Variant* result,
                   unsigned* argError) override
    {
        return m_table.Invoke(id, flags, args, result, argError);
    }
    HRESULT Advise(const IID& source, IDispatch* sink, std::uint32_t* cookie) override
    {
        return m_events.Advise(source, sink, cookie);
    }
    HRESULT Unadvise(std::uint32_t cookie) override { return m_events.Unadvise(cookie); }

private:
    // Private so the object is destroyed only through Release.
    ~Counter() { m_module.Unlock(); }
    RefCount m_refs;
    ModuleLock& m_module;
    EventSource m_events;
    DispatchTable m_table;
    std::int32_t m_total = 0;
};

ServerClass CounterClass()
{
    ServerClass cls;
    cls.clsid = kClsid;
    // Registered in upper case, while the tests look it up in lower case.
    cls.progId = "SLATIXTEST.Counter.1";
    cls.typeName = "Counter";
    cls.typeLib = kLibId;
    return cls;
}

TypeLibInfo CounterLib() { return {kLibId, "1.0", 0x409, "Counter library", "", {{kEvents, "_DCounterEvents"}}}; }

}  // namespace

extern "C" {

HRESULT DllRegisterServer()
{
    // The address of this very function locates the library file on disk, which becomes the
    // registered server path.
    const std::string path = ModuleFileName(reinterpret_cast<const void*>(&DllRegisterServer));
    // Registers the type library first, then the class, each failure reporting its own code.
    if (!RegisterTypeLib(Registry(), CounterLib(), path)) return SELFREG_E_TYPELIB;
    if (!RegisterServerClass(Registry(), CounterClass(), path)) return SELFREG_E_CLASS;
    return S_OK;
}

HRESULT DllUnregisterServer()
{
    if (!UnRegisterTypeLib(Registry(), CounterLib())) return SELFREG_E_TYPELIB;
    if (!UnregisterServerClass(Registry(), CounterClass())) return SELFREG_E_CLASS;
    return S_OK;
}

HRESULT DllGetClassObject(const CLSID& clsid, const IID& iid, void** object)
{
    // Rejects a null out pointer and clears the out value before any other failure can return.
    if (!object) return E_POINTER;
    *object = nullptr;
    if (clsid != kClsid) return CLASS_E_CLASSNOTAVAILABLE;
    auto* factory = new ClassFactory<Counter>(g_module);
    const HRESULT hr = factory->QueryInterface(iid, object);
    // Drops the local pointer's reference. The caller keeps whatever QueryInterface handed out.
    factory->Release();
    return hr;
}

HRESULT DllCanUnloadNow() { return g_module.CanUnload() ? S_OK : S_FALSE; }

}  // extern "C"
