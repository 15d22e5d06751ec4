#pragma once
// The settings of one level, on the level's root object: the destroyed units that win it, and
// the sky and fog applied while it is active.
#include "engine/scene/world.h"
#include "engine/render/camera.h"
#include "engine/render/render_settings.h"

namespace game {

class LevelController : public engine::Behaviour {
public:
    void Fields(engine::FieldVisitor& v) override;
    void Start() override { EnviChange(); }

    int32_t LevelNumber = 0;   ///< level data; nothing reads it
    int32_t UnitsCount = 2;    ///< destroyed enemy units that win the level
    int32_t RocketsCount = 14; ///< level data; nothing reads it
    engine::Handle<engine::Camera> cam;  ///< level data; nothing reads it
    engine::MaterialRef Sky;
    bool EnableFog = false;

private:
    void EnviChange();
};

}  // namespace game
