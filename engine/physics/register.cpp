/*
 * Enters four component types into the type registry, each under a string equal to its class name
 * and with the flag true.
 */
#include "engine/physics/register.h"

#include "engine/physics/physics.h"
#include "engine/scene/registry.h"

namespace engine {

void RegisterPhysicsTypes(TypeRegistry& registry) {
    registry.Register<RigidBody>("RigidBody", true);
    registry.Register<BoxCollider>("BoxCollider", true);
    registry.Register<SphereCollider>("SphereCollider", true);
    registry.Register<TerrainCollider>("TerrainCollider", true);
}

}  // namespace engine
