/*
 * Both hook calls do nothing here, so callers may make them in any order.
 */
#include "Slatix/recording/ui/pointer_hook.h"

namespace slatix {

void InstallMyHook(HWND, UINT) {}

void UninstallMyHook(HWND) {}

}  // namespace slatix
