#pragma once
// Reference-counted objects reached through interfaces, as in-process
// components hand them across a library boundary.
//
// An interface is an abstract class deriving from IUnknown. Objects count their
// references; Release of the last reference destroys the object inside the
// library that made it. ComPtr holds one reference. UI thread only unless an
// object says otherwise.

#include <atomic>
#include <cstdint>
#include <utility>

#include "platform/com/guid.h"
#include "platform/com/hresult.h"

namespace slatix {

constexpr IID IID_IUnknown = MakeGuid("{00000000-0000-0000-C000-000000000046}");

class IUnknown
{
public:
    // On success *object holds a new reference to the requested interface.
    virtual HRESULT QueryInterface(const IID& iid, void** object) = 0;
    virtual std::uint32_t AddRef() = 0;
    virtual std::uint32_t Release() = 0;

protected:
    ~IUnknown() = default;
};

template <typename T>
class ComPtr
{
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    // Takes a new reference.
    explicit ComPtr(T* p) : m_p(p)
    {
        if (m_p) m_p->AddRef();
    }
    ComPtr(const ComPtr& o) : ComPtr(o.m_p) {}
    ComPtr(ComPtr&& o) noexcept : m_p(std::exchange(o.m_p, nullptr)) {}
    ~ComPtr() { Reset(); }
    ComPtr& operator=(ComPtr o) noexcept
    {
        std::swap(m_p, o.m_p);
        return *this;
    }

    // Adopts a reference the caller already owns (what QueryInterface hands out).
    static ComPtr Attach(T* p)
    {
        ComPtr r;
        r.m_p = p;
        return r;
    }
    void Reset()
    {
        if (T* p = std::exchange(m_p, nullptr)) p->Release();
    }
    // For out-parameters: releases what is held and gives the slot.
    void** ReleaseAndGetAddressOf()
    {
        Reset();
        return reinterpret_cast<void**>(&m_p);
    }

    T* Get() const { return m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

    // Another interface of the same object, empty when it has none.
    template <typename U>
    ComPtr<U> As(const IID& iid) const
    {
        ComPtr<U> r;
        if (m_p) m_p->QueryInterface(iid, r.ReleaseAndGetAddressOf());
        return r;
    }

private:
    T* m_p = nullptr;
};

// A thread-safe reference count for implementations.
class RefCount
{
public:
    std::uint32_t Add() { return ++m_count; }
    std::uint32_t Remove() { return --m_count; }

private:
    std::atomic<std::uint32_t> m_count{1};
};

}  // namespace slatix
