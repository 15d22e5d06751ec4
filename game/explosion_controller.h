#pragma once
// An explosion: the first collider tagged "Enemy" that enters its trigger sphere takes Damage
// once; the sphere closes 0.2 s after the explosion became active and the explosion is
// removed 7 s after that.
#include "engine/scene/world.h"
#include "game/report_once.h"

namespace game {

class ExplosionController : public engine::Behaviour {
public:
    void Fields(engine::FieldVisitor& v) override;
    void Start() override;
    void OnTriggerEnter(engine::Collider& other) override;

    float Damage = 500;
    bool CanDamage = true;

private:
    engine::Routine Run();
    ReportOnce m_report;
};

}  // namespace game
