#pragma once
// Shakes a transform (the U-boat's camera) for shakeDuration seconds: every frame of a shake
// puts it at a random offset of up to shakeAmount from its rest position, and every frame
// without one holds it at the rest position. Setting shakeDuration starts a shake.
#include "engine/scene/world.h"

namespace game {

class CameraShake : public engine::Behaviour {
public:
    void Fields(engine::FieldVisitor& v) override;
    void Awake() override;
    void OnEnable() override;
    void Update() override;

    engine::Handle<engine::Object> camTransform;  ///< unset: this behaviour's own object
    float shakeDuration = 0;                      ///< seconds of shake left
    float shakeAmount = 0.7f;                     ///< radius of the offset
    float decreaseFactor = 1;                     ///< seconds of shake used up per second

private:
    engine::Vec3 originalPos;  ///< rest position, local to the shaken transform's parent
};

}  // namespace game
