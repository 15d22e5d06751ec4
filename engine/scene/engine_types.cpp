#include "engine/scene/registry.h"
#include "engine/terrain/terrain.h"

namespace engine {

void RegisterEngineTypes(TypeRegistry& registry) {
    registry.Register<Terrain>("Terrain", true);
    registry.Register<WindSource>("WindSource", true);
    registry.Register<ParticleSystem>("ParticleSystem", true);
}

}  // namespace engine
