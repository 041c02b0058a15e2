#pragma once
// CLensixPropPage: the control's one property page, the shared general page.

#include "Lensix/control/lensix_ids.h"
#include "platform/com/general_prop_page.h"

namespace slatix::lensix {

class CLensixPropPage final : public CGeneralPropPage
{
public:
    explicit CLensixPropPage(ModuleLock& module)
        : CGeneralPropPage(module, QString::fromLatin1(lensix_ids::kPropPageTypeName))
    {
    }
};

}  // namespace slatix::lensix
