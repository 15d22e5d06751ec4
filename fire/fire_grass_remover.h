#pragma once
// Clears or replaces the grass and paints the burnt-ground texture around a burnt-out cell,
// in the fire manager's working maps.
#include <array>

#include "engine/scene/world.h"
#include "fire/fire_manager.h"

namespace fire {

class FireGrassRemover : public engine::Behaviour {
public:
    void Fields(engine::FieldVisitor& v) override;
    void Start() override;

    void DeleteGrassOnPosition(engine::Vec3 position);
    void radius(float r) { m_radius = r; }

private:
    void RemoveGrass(engine::Terrain* terrian, engine::Vec3 position);

    engine::Handle<FireManager> m_fireManager;
    std::array<float, 4> m_pixelPoints{0, 0, 0, 0};  ///< last window: upper z, lower z, upper x, lower x
    float m_radius = 1;                              ///< half-width of the window in detail texels
    int32_t m_scorchmarkTexture = 0;
    int32_t m_DToAWidth = 0;
    int32_t m_DToAHeight = 0;
    bool m_replaceGrass = false;
};

}  // namespace fire
