/*
 * Registers the follower under the type name "SplineFollower" with the given registry.
 */
#include "engine/path/register.h"

#include "engine/path/spline_follower.h"
#include "engine/scene/registry.h"

namespace engine {

void RegisterPathTypes(TypeRegistry& registry) { registry.Register<SplineFollower>("SplineFollower", true); }

}  // namespace engine
