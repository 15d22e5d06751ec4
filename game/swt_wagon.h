#pragma once
// A wagon that follows the object it is coupled to along the world x axis, closing a fraction
// of the gap every physics step, and faces it.
#include "engine/scene/world.h"

namespace game {

class SwtWagon : public engine::Behaviour {
public:
    void Fields(engine::FieldVisitor& v) override;
    void FixedUpdate() override;

    engine::Handle<engine::Object> TargetConnection;  ///< the object the wagon is coupled to
    float Speed = 10;  ///< per step the wagon covers Speed x step time of the x gap, at most all of it

private:
    bool m_reportedNoTarget = false;  ///< the missing target is logged once, not every step
};

}  // namespace game
