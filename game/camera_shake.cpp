/*
 * Jitters a transform around a rest position that is recorded on each enable, so any other local
 * movement made while this is enabled gets overwritten.
 */
#include "game/camera_shake.h"

namespace game {

void CameraShake::Fields(engine::FieldVisitor& v) {
    v("camTransform", camTransform);
    v("shakeDuration", shakeDuration);
    v("shakeAmount", shakeAmount);
    v("decreaseFactor", decreaseFactor);
    v("originalPos", originalPos);
}

void CameraShake::Awake() {
    // Has to be settled before OnEnable reads the rest position.
    if (!camTransform) camTransform = &GetObject();
}

void CameraShake::OnEnable() {
    if (engine::Object* t = camTransform.Get()) originalPos = t->LocalPosition();
}

void CameraShake::Update() {
    engine::Object* t = camTransform.Get();
    if (!t) return;  // the shaken object is gone: nothing left to shake
    if (shakeDuration > 0) {
        t->SetLocalPosition(originalPos + GetRandom().InsideUnitSphere() * shakeAmount);
        // With decreaseFactor 2, a shakeDuration of 1 lasts half a second.
        shakeDuration -= GetTime().deltaTime * decreaseFactor;
    } else {
        shakeDuration = 0;
        t->SetLocalPosition(originalPos);
    }
}

}  // namespace game
