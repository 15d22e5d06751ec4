#pragma once
#include "engine/scene/registry.h"

namespace fire {

/// Registers every behaviour type of this module by its scene name.
void RegisterTypes(engine::TypeRegistry& registry);

}  // namespace fire
