#pragma once
// Joystick: an on-screen stick on a canvas element (an object with a RectTransform). It
// reports a horizontal and a vertical deflection, each in [-1, 1]; input scripts set them
// with {"frame": F, "joystick": PATH, "value": [H, V]} and they hold until the next such
// event (docs/scene-format.md).
#include "engine/core/math.h"
#include "engine/scene/component.h"

namespace engine {

class Joystick : public Component {
public:
    void Fields(FieldVisitor& v) override;
    void Awake() override;

    float Horizontal() const { return m_horizontal; }
    float Vertical() const { return m_vertical; }
    /// Each value is clamped to [-1, 1]; one that is not a number counts as 0.
    void SetValue(float horizontal, float vertical);

private:
    float m_horizontal = 0;
    float m_vertical = 0;
};

}  // namespace engine
