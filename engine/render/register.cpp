/*
 * Hands the camera, colour grading and mesh renderer types to the caller's registry, each under
 * its class name and with the same flag.
 */
#include "engine/render/register.h"

#include "engine/render/camera.h"
#include "engine/render/color_grading.h"
#include "engine/render/mesh_renderer.h"
#include "engine/scene/registry.h"

namespace engine {

void RegisterRenderTypes(TypeRegistry& registry) {
    registry.Register<Camera>("Camera", true);
    registry.Register<ColorGrading>("ColorGrading", true);
    registry.Register<MeshRenderer>("MeshRenderer", true);
}

}  // namespace engine
