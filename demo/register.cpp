/*
 * Ties each of the demo's component classes to the type name under which the registry knows it,
 * here identical to the class name.
 */
#include "demo/register.h"

#include "demo/controls_gui.h"
#include "demo/physics_update_rate.h"
#include "demo/player_controls.h"
#include "demo/user_gui.h"

namespace demo {

void RegisterTypes(engine::TypeRegistry& registry) {
    registry.Register<PlayerControls>("PlayerControls");
    registry.Register<PhysicsUpdateRate>("PhysicsUpdateRate");
    registry.Register<ControlsGUI>("ControlsGUI");
    registry.Register<UserGUI>("UserGUI");
}

}  // namespace demo
