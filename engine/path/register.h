#pragma once

namespace engine {

class TypeRegistry;

/// SplineFollower.
void RegisterPathTypes(TypeRegistry& registry);

}  // namespace engine
