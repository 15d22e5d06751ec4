#include "fire/register.h"

namespace fire {

void RegisterTypes(engine::TypeRegistry& registry) {
    (void)registry;
}

}  // namespace fire
