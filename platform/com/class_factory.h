#pragma once
// Class objects: the factory a library hands out for each class it serves, and
// the count of live objects and locks that decides whether the library may be
// unloaded.

#include <atomic>
#include <new>

#include "platform/com/unknown.h"

namespace slatix {

constexpr IID IID_IClassFactory = MakeGuid("{00000001-0000-0000-C000-000000000046}");

class IClassFactory : public IUnknown
{
public:
    virtual HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** object) = 0;
    virtual HRESULT LockServer(bool lock) = 0;

protected:
    ~IClassFactory() = default;
};

// One per library: objects and server locks alive. Each library defines its own
// (a static object), so two libraries never share a count.
class ModuleLock
{
public:
    void Lock() { ++m_count; }
    void Unlock() { --m_count; }
    bool CanUnload() const { return m_count.load() == 0; }
    long Count() const { return m_count.load(); }

private:
    std::atomic<long> m_count{0};
};

// A factory for class T, which must be constructible from ModuleLock& and
// implement QueryInterface. Aggregation is not offered.
template <typename T>
class ClassFactory final : public IClassFactory
{
public:
    explicit ClassFactory(ModuleLock& module) : m_module(module) { m_module.Lock(); }

    HRESULT QueryInterface(const IID& iid, void** object) override
    {
        if (!object) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IClassFactory) {
            *object = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    std::uint32_t AddRef() override { return m_refs.Add(); }
    std::uint32_t Release() override
    {
        const std::uint32_t left = m_refs.Remove();
        if (left == 0) delete this;
        return left;
    }
    HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** object) override
    {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        T* made = new (std::nothrow) T(m_module);
        if (!made) return E_OUTOFMEMORY;
        const HRESULT hr = made->QueryInterface(iid, object);
        made->Release();  // the creation reference; QueryInterface holds its own
        return hr;
    }
    HRESULT LockServer(bool lock) override
    {
        lock ? m_module.Lock() : m_module.Unlock();
        return S_OK;
    }

private:
    ~ClassFactory() { m_module.Unlock(); }
    RefCount m_refs;
    ModuleLock& m_module;
};

// Signatures of the four entry points every component library exports with C linkage.
using DllGetClassObjectFn = HRESULT (*)(const CLSID& clsid, const IID& iid, void** object);
using DllCanUnloadNowFn = HRESULT (*)();
using DllRegisterServerFn = HRESULT (*)();
using DllUnregisterServerFn = HRESULT (*)();

}  // namespace slatix
