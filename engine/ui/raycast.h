#pragma once
// UI raycasts: which canvas elements lie under a screen point.
//
// An element is an active object with a RectTransform and an enabled raycast target on it:
// an Image or RawImage with raycastTarget on, or a Button, Toggle or Slider. It is hit when
// its screen rectangle holds the point (edges included) and every enabled CanvasGroup on it
// and above it blocks raycasts. Hits come front to back: the canvas draws in scene order
// (a parent before its children, earlier siblings first), so later elements lie in front.
// Text labels are not raycast targets.
#include <vector>

#include "engine/core/math.h"

namespace engine {

class World;
class Object;

/// Every element under point (canvas pixels, origin bottom-left), front to back.
std::vector<Object*> RaycastUi(const World& world, Vec2 point);
/// True when the world's pointer is set and over at least one element.
bool IsPointerOverUi(World& world);
/// Whether an object is a UI element at all, whatever its groups say.
bool IsRaycastTarget(const Object& object);

}  // namespace engine
