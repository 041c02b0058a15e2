#pragma once
// Payloads of the drawing commands the engine lays out itself.

#include <cstdint>
#include <span>
#include <vector>

#include "lib/core/wintypes.h"

namespace slatix {

enum LayerOp : int { kLayerTop = 0, kLayerBottom = 1, kLayerUp = 2, kLayerDown = 3, kLayerPaste = 6, kLayerDelete = 7 };
enum OperatorOp : int { kOperatorMove = 1, kOperatorRotateDrag = 2, kOperatorAngle = 9 };

std::vector<std::uint8_t> LayerPayload(int operation, int pageId, std::uint32_t entityId);
std::vector<std::uint8_t> OperatorDragPayload(int operation, std::uint32_t entityId, int pageId, POINT start, POINT end,
                                              int handle);
std::vector<std::uint8_t> OperatorAnglePayload(std::uint32_t entityId, int pageId, float angle);
// Kind 0 carries the eraser point record (width, count, points) as a blob; kind 1 none.
std::vector<std::uint8_t> ErasePayload(int kind, int pageId, POINT start, POINT end, int width,
                                       std::span<const POINT> points);

}  // namespace slatix
