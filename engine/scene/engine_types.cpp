#include "engine/physics/physics.h"
#include "engine/render/camera.h"
#include "engine/scene/registry.h"
#include "engine/terrain/terrain.h"
#include "engine/ui/text.h"

namespace engine {

void RegisterEngineTypes(TypeRegistry& registry) {
    registry.Register<Terrain>("Terrain", true);
    registry.Register<WindSource>("WindSource", true);
    registry.Register<ParticleSystem>("ParticleSystem", true);
    registry.Register<RigidBody>("RigidBody", true);
    registry.Register<BoxCollider>("BoxCollider", true);
    registry.Register<SphereCollider>("SphereCollider", true);
    registry.Register<TerrainCollider>("TerrainCollider", true);
    registry.Register<Camera>("Camera", true);
    registry.Register<Text>("Text", true);
}

}  // namespace engine
