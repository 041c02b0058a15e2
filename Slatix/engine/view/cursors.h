#pragma once
#include <QCursor>

namespace slatix {

// The board's cursors by resource number. Resource 0 is the default arrow.
QCursor CursorForResource(int resourceId);

}  // namespace slatix
