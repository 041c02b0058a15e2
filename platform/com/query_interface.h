#pragma once
// QueryInterface as the objects here answer it: the interfaces an object has,
// each with the pointer it hands out, looked up in order. An object lists
// IID_IUnknown with the pointer of one fixed interface, so that every query for
// IUnknown on it gives the same pointer.

#include <initializer_list>

#include "platform/com/unknown.h"

namespace slatix {

struct InterfaceEntry
{
    IID iid;
    IUnknown* pointer;  // the interface's own pointer, converted from the object's
};

// On a match *object takes the entry's pointer with a new reference; otherwise
// it is cleared and the answer is E_NOINTERFACE.
inline HRESULT AnswerQueryInterface(const IID& iid, void** object, std::initializer_list<InterfaceEntry> entries)
{
    if (!object) return E_POINTER;
    for (const InterfaceEntry& entry : entries) {
        if (entry.iid == iid) {
            *object = entry.pointer;
            entry.pointer->AddRef();
            return S_OK;
        }
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

}  // namespace slatix
