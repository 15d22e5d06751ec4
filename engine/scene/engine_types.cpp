#include "engine/scene/registry.h"

namespace engine {

void RegisterEngineTypes(TypeRegistry& registry) {
    (void)registry;
}

}  // namespace engine
