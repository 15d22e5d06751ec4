#include "game/register.h"

#include "game/ads_manager.h"
#include "game/audio_controller.h"
#include "game/canvas_group_state.h"
#include "game/fps_counter.h"
#include "game/level_controller.h"
#include "game/menu_controller.h"
#include "game/menu_map.h"
#include "game/rotator.h"
#include "game/scene_controller.h"
#include "game/swt_wagon.h"

namespace game {

void RegisterTypes(engine::TypeRegistry& registry) {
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
}

}  // namespace game
