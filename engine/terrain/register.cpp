/*
 * Enters the terrain, wind, particle, georeference and legend components in the type registry,
 * each under a string equal to its class name and with the same flag.
 */
#include "engine/terrain/register.h"

#include "engine/terrain/georeference.h"
#include "engine/terrain/terrain.h"
#include "engine/scene/registry.h"

namespace engine {

void RegisterTerrainTypes(TypeRegistry& registry) {
    registry.Register<Terrain>("Terrain", true);
    registry.Register<WindSource>("WindSource", true);
    registry.Register<ParticleSystem>("ParticleSystem", true);
    registry.Register<Georeference>("Georeference", true);
    registry.Register<TerrainLegend>("TerrainLegend", true);
}

}  // namespace engine
