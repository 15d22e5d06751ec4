#pragma once
namespace engine {

class TypeRegistry;

/// Registers this module's engine components.
void RegisterUiTypes(TypeRegistry& registry);

}  // namespace engine
