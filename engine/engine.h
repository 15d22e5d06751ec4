#pragma once
// The whole engine in two calls, for the programs and tests that want every module: the
// registry of every engine component, and a world's services in their usual set. A program
// that needs less (a fire ensemble's worlds) registers and adds only what it uses; services
// it leaves out are made on first use.
namespace engine {

class TypeRegistry;
class World;

/// Registers the components of every engine module (Terrain, RigidBody, Text, ...).
void RegisterEngineTypes(TypeRegistry& registry);

/// Adds the services a scene run uses, in one fixed order: the settings store, render
/// settings, the immediate-mode UI, audio, ads and input (with the UI's handler of input
/// events that press controls). Physics comes when a physics component first needs it.
void AddEngineServices(World& world);

}  // namespace engine
