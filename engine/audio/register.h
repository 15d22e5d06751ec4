#pragma once
namespace engine {

class TypeRegistry;

/// Registers this module's engine components.
void RegisterAudioTypes(TypeRegistry& registry);

}  // namespace engine
