#include "game/register.h"

namespace game {

void RegisterTypes(engine::TypeRegistry& registry) {
    (void)registry;
}

}  // namespace game
