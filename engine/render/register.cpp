#include "engine/render/register.h"

#include "engine/render/camera.h"
#include "engine/scene/registry.h"

namespace engine {

void RegisterRenderTypes(TypeRegistry& registry) {
    registry.Register<Camera>("Camera", true);
}

}  // namespace engine
