#pragma once
// The geometry of the selection's handle drags, shared by the local tools and
// what other boards send: each board computes the same result from the same drag.

#include "lib/core/wintypes.h"

namespace slatix {

class CEntity;

// Moves an entity; pencil strokes move through their ink.
void MoveEntity(CEntity& entity, int dx, int dy);
// One live step of a handle drag from `from` to `to`: move (middle handle) or
// resize about the opposite side or corner.
void DragHandle(CEntity& entity, int handle, POINT from, POINT to);
// A rotate-mode drag from `start` to `end`: rotation (corners), stretch and shear
// (edges) or move (middle). False for a handle that does nothing.
bool RotateDragHandle(CEntity& entity, int handle, POINT start, POINT end);

}  // namespace slatix
