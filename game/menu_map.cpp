#include "game/menu_map.h"

#include "game/rotator.h"

namespace game {

void MenuMap::Fields(engine::FieldVisitor& v) {
    v("FlyOut", FlyOut);
    v("CamRotator", CamRotator);
    v("DroneOutSpeed", DroneOutSpeed);
    v("DroneOutRotSpeed", DroneOutRotSpeed);
    v("DroneContainer", DroneContainer);
    v("DroneEndPos", DroneEndPos);
}

void MenuMap::Methods(engine::MethodVisitor& m) { m("OnPressedPlay", &MenuMap::OnPressedPlay); }

void MenuMap::OnPressedPlay() {
    if (Rotator* r = CamRotator.Get()) r->SetEnabled(false);
    else m_report.Missing(*this, "CamRotator", "the map camera keeps turning");
    FlyOut = true;
}

void MenuMap::Update() {
    if (!FlyOut) return;
    engine::Object* drone = DroneContainer.Get();
    engine::Object* end = DroneEndPos.Get();
    if (!drone) return m_report.Missing(*this, "DroneContainer", "no drone flies out");
    if (!end) return m_report.Missing(*this, "DroneEndPos", "the drone has nowhere to fly");
    const float dt = GetTime().deltaTime;
    const engine::Vec3 p = drone->Position();
    const engine::Vec3 e = end->Position();
    const float t = engine::Clamp01(DroneOutSpeed * dt);
    drone->SetPosition(p + (e - p) * t);
    const engine::Vec3 look = drone->Position() - e;
    // On (or within 1e-5 of) the end point there is no direction to face: the look rotation
    // would take such a short direction for none and swing the drone round to the identity.
    // The drone keeps its rotation instead.
    if (look.Normalized() == engine::Vec3::Zero()) return;
    const engine::Quat target = engine::Quat::LookRotation(look, engine::Vec3::Up());
    drone->SetRotation(engine::Quat::Slerp(drone->Rotation(), target, engine::Clamp01(DroneOutRotSpeed * dt)));
}

}  // namespace game
