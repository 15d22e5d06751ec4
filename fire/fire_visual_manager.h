#pragma once
// Switches the particle systems of a fire visual through its heat-up, ignition and
// extinguish phases, each applied at most once, at most one per frame.
#include <vector>

#include "engine/scene/world.h"
#include "engine/terrain/terrain.h"

namespace fire {

class FireVisualManager : public engine::Behaviour {
public:
    void Fields(engine::FieldVisitor& v) override;
    void Start() override;
    void Update() override;

    void SetHeatState();
    void SetIgnitionState();
    void SetExtingushState();

private:
    void Apply(const std::vector<bool>& flags);

    std::vector<engine::Handle<engine::ParticleSystem>> m_particleSystems;
    std::vector<bool> m_heatUp;
    std::vector<bool> m_ignition;
    std::vector<bool> m_extinguish;
    bool m_heatState = false;
    bool m_ignitionState = false;
    bool m_extinguishState = false;
    bool m_heatStateSet = false;
    bool m_ignitionStateSet = false;
    bool m_extinguishStateSet = false;
};

}  // namespace fire
