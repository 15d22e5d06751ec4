#pragma once
// Removes its object Delay seconds after it became active, invoking OnDest just before.
#include "engine/scene/world.h"
#include "engine/scene/event.h"

namespace game {

class DestroyByTime : public engine::Behaviour {
public:
    void Fields(engine::FieldVisitor& v) override;
    void Start() override;

    float Delay = 10;  ///< seconds
    engine::Event OnDest;

private:
    engine::Routine Run();
};

}  // namespace game
