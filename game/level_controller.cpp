/*
 * Start copies the level's fog switch and sky into the world's render settings once; later changes
 * to the fields have no effect by themselves.
 */
#include "engine/render/render_settings.h"
#include "game/level_controller.h"

namespace game {

void LevelController::Fields(engine::FieldVisitor& v) {
    v("LevelNumber", LevelNumber);
    v("UnitsCount", UnitsCount);
    v("RocketsCount", RocketsCount);
    v("cam", cam);
    v("Sky", Sky);
    v("EnableFog", EnableFog);
}

void LevelController::EnviChange() {
    engine::RenderSettings& rs = engine::Render(GetWorld());
    rs.SetFog(EnableFog);
    rs.SetSkybox(Sky);
}

}  // namespace game
