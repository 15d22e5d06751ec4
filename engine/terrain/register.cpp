#include "engine/terrain/register.h"

#include "engine/terrain/terrain.h"
#include "engine/scene/registry.h"

namespace engine {

void RegisterTerrainTypes(TypeRegistry& registry) {
    registry.Register<Terrain>("Terrain", true);
    registry.Register<WindSource>("WindSource", true);
    registry.Register<ParticleSystem>("ParticleSystem", true);
}

}  // namespace engine
