#pragma once
namespace engine {

class TypeRegistry;

/// Registers this module's engine components.
void RegisterRenderTypes(TypeRegistry& registry);

}  // namespace engine
