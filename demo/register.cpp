#include "demo/register.h"

namespace demo {

void RegisterTypes(engine::TypeRegistry& registry) {
    (void)registry;
}

}  // namespace demo
