#pragma once
namespace engine {

class TypeRegistry;

/// Registers this module's engine components.
void RegisterTerrainTypes(TypeRegistry& registry);

}  // namespace engine
