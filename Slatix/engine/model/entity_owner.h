#pragma once
// What an entity needs from the engine that owns it. The engine core implements
// this; tests implement it with a plain fixture.

#include <QSize>
#include <cstdint>
#include <span>

#include "lib/core/wintypes.h"

namespace slatix {

class CAttributeTable;
class CBoardLink;
class InkOverlay;

class IEntityOwner
{
public:
    virtual ~IEntityOwner() = default;
    virtual const CAttributeTable& Attributes() const = 0;
    // The room/file connections; never null (a link that sends nothing stands in).
    virtual CBoardLink& Link() = 0;
    // The ink overlay pencil strokes live in; null when the board has no view.
    virtual InkOverlay* Overlay() = 0;
    // The page's stored scroll position, in 100 % board pixels.
    virtual POINT PageScroll(int pageId) const = 0;
    // The canvas at the current zoom (pictures larger than it are fitted to it);
    // empty when unknown, and the picture then measures the device it is drawn on.
    virtual QSize CanvasSize() const { return {}; }
};

}  // namespace slatix
