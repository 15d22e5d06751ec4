#pragma once
// Input-script events that press UI controls (click, slider, toggle), applied in step 1 of
// their frame. A control that is inactive, disabled or not interactable (itself or through a
// CanvasGroup), or that a raycast at its centre does not reach first (its group does not block
// raycasts, or another element lies in front of it), ignores the event with an info message.
// A path that names no object, or an object without the right control, is a warning.
namespace engine {

class World;
struct InputEvent;

void ApplyUiInputEvent(World& world, const InputEvent& event);

}  // namespace engine
