/*
 * Update aims the object and LateUpdate adds Offset to the result. Aiming sets the rotation
 * afresh, so the offset does not build up while there is a target.
 */
#include "game/look_at.h"

#include "game/scene_controller.h"
#include "game/uboat_controller.h"

namespace game {

void LookAt::Fields(engine::FieldVisitor& v) {
    v("Offset", Offset);
    v("scene", scene);
    v("Target", Target);
}

void LookAt::Awake() { scene = FindSceneController(*this, m_report, "it cannot take the U-boat as its target"); }

void LookAt::Update() {
    // Tried each frame while Target is unset, because the U-boat may register after this Awake.
    if (SceneController* s = scene.Get(); s && !Target)
        if (UboatController* uboat = s->Uboat.Get()) Target = &uboat->GetObject();
    if (engine::Object* target = Target.Get()) GetObject().LookAt(target->Position(), engine::Vec3::Up());
}

void LookAt::LateUpdate() {
    engine::Object& self = GetObject();
    self.SetEulerAngles(self.EulerAngles() + Offset);
}

}  // namespace game
