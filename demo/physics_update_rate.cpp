#include "demo/physics_update_rate.h"

#include <string>

#include "engine/core/fields.h"
#include "engine/scene/world.h"

namespace demo {

void PhysicsUpdateRate::Fields(engine::FieldVisitor& v) {
    v("updatesPerSecond", updatesPerSecond);
}

void PhysicsUpdateRate::Start() {
    auto replace = [this](const char* rule, int32_t rate) {
        GetLog().Error("PhysicsUpdateRate on " + GetObject().Path() + ": updatesPerSecond is " +
                       std::to_string(updatesPerSecond) + " but must be " + rule + "; using " + std::to_string(rate) +
                       ".");
        updatesPerSecond = rate;
    };
    // A rate of 0 or less would make the step infinite or negative: the physics would stop.
    if (updatesPerSecond <= 0) replace("greater than 0", kDefaultUpdatesPerSecond);
    // A step shorter than a scene's fixedTimestep may be would make thousands of physics
    // steps a frame (2147483647 a second: 3.6e7 at 60 frames a second).
    if (updatesPerSecond > kMaxUpdatesPerSecond) replace("at most 10000", kMaxUpdatesPerSecond);
    GetWorld().GetTime().fixedDeltaTime = 1.0f / float(updatesPerSecond);
}

}  // namespace demo
