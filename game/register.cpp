/*
 * Hands the engine's type registry the game's types, each under a text name, through the single
 * function RegisterTypes. Register takes the C++ type as a template argument, so the header that
 * declares each type is included above the function. A type added to the game needs both its
 * include and its line here.
 */
#include "game/register.h"

#include "game/ads_manager.h"
#include "game/audio_controller.h"
#include "game/camera_shake.h"
#include "game/canvas_group_state.h"
#include "game/compass.h"
#include "game/destroy_by_time.h"
#include "game/dragging.h"
#include "game/drone_controller.h"
#include "game/enemy_controller.h"
#include "game/explosion_controller.h"
#include "game/fps_counter.h"
#include "game/level_controller.h"
#include "game/look_at.h"
#include "game/menu_controller.h"
#include "game/menu_map.h"
#include "game/rotator.h"
#include "game/scene_controller.h"
#include "game/shell_controller.h"
#include "game/swt_wagon.h"
#include "game/uboat_controller.h"

namespace game {

void RegisterTypes(engine::TypeRegistry& registry) {
    // The name is a string literal of its own, so renaming a class in C++ leaves the registered
    // name as it was.
    registry.Register<CanvasGroupState>("CanvasGroupState");
    registry.Register<Rotator>("Rotator");
    registry.Register<SwtWagon>("SwtWagon");
    registry.Register<AudioController>("AudioController");
    registry.Register<AdsManager>("AdsManager");
    registry.Register<FPSCounter>("FPSCounter");
    registry.Register<LevelController>("LevelController");
    registry.Register<SceneController>("SceneController");
    registry.Register<MenuController>("MenuController");
    registry.Register<MenuMap>("MenuMap");
    registry.Register<UboatController>("UboatController");
    registry.Register<CameraShake>("CameraShake");
    registry.Register<LookAt>("LookAt");
    registry.Register<DroneController>("DroneController");
    registry.Register<Dragging>("Dragging");
    registry.Register<EnemyController>("EnemyController");
    registry.Register<ShellController>("ShellController");
    registry.Register<ExplosionController>("ExplosionController");
    registry.Register<DestroyByTime>("DestroyByTime");
    registry.Register<Compass>("Compass");
    // QuestMarker and QuestIcon have no header of their own in the include list; their
    // declarations come in through one of the others.
    registry.Register<QuestMarker>("QuestMarker");
    registry.Register<QuestIcon>("QuestIcon");
}

}  // namespace game
