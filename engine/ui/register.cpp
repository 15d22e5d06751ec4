/*
 * Binds the UI component classes to string names in the registry the caller passes in; the names
 * are literals, so renaming a class in C++ leaves its registered name as it was.
 */
#include "engine/ui/register.h"

#include "engine/ui/canvas_group.h"
#include "engine/ui/controls.h"
#include "engine/ui/graphics.h"
#include "engine/ui/joystick.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "engine/scene/registry.h"

namespace engine {

void RegisterUiTypes(TypeRegistry& registry) {
    registry.Register<Text>("Text", true);
    registry.Register<RectTransform>("RectTransform", true);
    registry.Register<Image>("Image", true);
    registry.Register<RawImage>("RawImage", true);
    registry.Register<Button>("Button", true);
    registry.Register<Toggle>("Toggle", true);
    registry.Register<Slider>("Slider", true);
    registry.Register<CanvasGroup>("CanvasGroup", true);
    registry.Register<Joystick>("Joystick", true);
}

}  // namespace engine
