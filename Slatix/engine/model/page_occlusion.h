#pragma once
// Which entities of a page drawn once can be left out because later opaque fills
// paint over everything they would have changed. Works on device pixels only, so
// the rule can be checked on boxes alone.

#include <QRect>
#include <QSize>
#include <optional>
#include <vector>

namespace slatix {

struct EntityFootprint
{
    // Every pixel the entity's draw may change; none when that is not known, and
    // such an entity is always drawn.
    std::optional<QRect> painted;
    // Pixels the draw leaves in the entity's own colours whatever lay beneath them
    // (an opaque fill's inner part); none or empty when there are none.
    std::optional<QRect> opaque;
};

// For each footprint in drawing order (first = bottom), whether it must be drawn
// on a device of `device` size: false when every pixel it may change lies outside
// the device or inside the opaque pixels of entities drawn after it.
std::vector<bool> VisibleEntities(const std::vector<EntityFootprint>& page, QSize device);

}  // namespace slatix
