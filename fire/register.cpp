/*
 * Pairs each behaviour class of the module with a name string, including the full class
 * definitions that the templated Register calls are given.
 */
#include "fire/register.h"

#include "fire/fire_cell.h"
#include "fire/fire_grass_remover.h"
#include "fire/fire_grid.h"
#include "fire/fire_igniter.h"
#include "fire/fire_manager.h"
#include "fire/fire_node.h"
#include "fire/fire_node_chain.h"
#include "fire/fire_visual_manager.h"

namespace fire {

// The strings are independent of the C++ names: renaming a class does not change the name it is
// registered under.
void RegisterTypes(engine::TypeRegistry& registry) {
    registry.Register<FireManager>("FireManager");
    registry.Register<FireGrid>("FireGrid");
    registry.Register<FireCell>("FireCell");
    registry.Register<FireVisualManager>("FireVisualManager");
    registry.Register<FireGrassRemover>("FireGrassRemover");
    registry.Register<FireIgniter>("FireIgniter");
    registry.Register<FireNode>("FireNode");
    registry.Register<FireNodeChain>("FireNodeChain");
}

}  // namespace fire
