#include "game/swt_wagon.h"

namespace game {

void SwtWagon::Fields(engine::FieldVisitor& v) {
    v("TargetConnection", TargetConnection);
    v("Speed", Speed);
}

void SwtWagon::FixedUpdate() {
    engine::Object* target = TargetConnection.Get();
    if (!target) {
        if (!m_reportedNoTarget)
            GetLog().Error("SwtWagon on " + GetObject().Path() + " has no TargetConnection; it stays where it is.");
        m_reportedNoTarget = true;
        return;
    }
    m_reportedNoTarget = false;
    const float t = engine::Clamp01(Speed * GetTime().fixedDeltaTime);
    const engine::Vec3 targetPos = target->Position();
    engine::Vec3 p = GetObject().Position();
    // With t at 1 the wagon lands on the target's x exactly; x + (tx - x) can miss it by an ulp.
    p.x = t >= 1 ? targetPos.x : p.x + t * (targetPos.x - p.x);
    engine::Object& self = GetObject();
    // Face the target from the new position first, then set the position: a rotation change
    // makes the object work its world position out again from its local one, which under a
    // turned parent moves y and z by rounding a little every step.
    if (const engine::Vec3 d = targetPos - p; d.SqrMagnitude() != 0)
        self.SetRotation(engine::Quat::LookRotation(d, engine::Vec3::Up()));
    self.SetPosition(p);
}

}  // namespace game
