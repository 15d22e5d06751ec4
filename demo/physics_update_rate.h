#pragma once
// PhysicsUpdateRate: sets the physics step rate of the scene when first active.
#include <cstdint>

#include "engine/scene/component.h"

namespace demo {

class PhysicsUpdateRate : public engine::Behaviour {
public:
    static constexpr int32_t kDefaultUpdatesPerSecond = 60;
    /// The rate of the shortest step a scene's fixedTimestep allows (0.0001 s).
    static constexpr int32_t kMaxUpdatesPerSecond = 10000;

    void Fields(engine::FieldVisitor& v) override;
    void Start() override;

    int32_t updatesPerSecond = kDefaultUpdatesPerSecond;  ///< physics steps per second of scaled time
};

}  // namespace demo
