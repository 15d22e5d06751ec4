#include "demo/physics_update_rate.h"

#include <string>

#include "engine/core/fields.h"
#include "engine/scene/world.h"

namespace demo {

void PhysicsUpdateRate::Fields(engine::FieldVisitor& v) {
    v("updatesPerSecond", updatesPerSecond);
}

void PhysicsUpdateRate::Start() {
    // A rate of 0 or less would make the step infinite or negative: the physics would stop.
    if (updatesPerSecond <= 0) {
        GetLog().Error("PhysicsUpdateRate on " + GetObject().Path() + ": updatesPerSecond is " +
                       std::to_string(updatesPerSecond) + " but must be greater than 0; using " +
                       std::to_string(kDefaultUpdatesPerSecond) + ".");
        updatesPerSecond = kDefaultUpdatesPerSecond;
    }
    GetWorld().GetTime().fixedDeltaTime = 1.0f / float(updatesPerSecond);
}

}  // namespace demo
