#pragma once
// CSlatixPropPage: the control's one property page, the shared general page.

#include "platform/com/general_prop_page.h"

namespace slatix {

class CSlatixPropPage final : public CGeneralPropPage
{
public:
    explicit CSlatixPropPage(ModuleLock& module) : CGeneralPropPage(module, QStringLiteral("Slatix Property Page")) {}
};

}  // namespace slatix
