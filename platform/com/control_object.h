#pragma once
// The interfaces every embeddable control answers: IUnknown and IDispatch (also
// under its own dispatch interface id), IEventSource and IQtControl.

#include "platform/com/com.h"

namespace slatix {

template <class Control>
HRESULT QueryControlInterface(Control& control, const IID& iid, const IID& dispatchIid, void** object)
{
    if (!object) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == dispatchIid) {
        *object = static_cast<IDispatch*>(&control);
    } else if (iid == IID_IEventSource) {
        *object = static_cast<IEventSource*>(&control);
    } else if (iid == IID_IQtControl) {
        *object = static_cast<IQtControl*>(&control);
    } else {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    control.AddRef();
    return S_OK;
}

}  // namespace slatix
