#pragma once
namespace engine {

class TypeRegistry;

/// Registers this module's engine components.
void RegisterPhysicsTypes(TypeRegistry& registry);

}  // namespace engine
