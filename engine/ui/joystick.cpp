/*
 * Holds a stick's two deflections and brings them into range both in SetValue and at Awake, since
 * Fields takes its values unchecked.
 */
#include "engine/ui/joystick.h"

#include <cmath>

#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "engine/scene/world.h"
#include "engine/ui/rect_transform.h"

namespace engine {

namespace {

// Finiteness is tested before clamping, so 1.5 becomes 1 but infinity becomes 0, like a value that
// is not a number.
float Deflection(float v) { return std::isfinite(v) ? Clamp(v, -1.f, 1.f) : 0.f; }

}  // namespace

void Joystick::Fields(FieldVisitor& v) {
    v("horizontal", m_horizontal);
    v("vertical", m_vertical);
}

void Joystick::Awake() {
    m_horizontal = Deflection(m_horizontal);
    m_vertical = Deflection(m_vertical);
    if (!GetObject().GetComponent<RectTransform>())
        GetLog().Warning("Joystick on " + GetObject().Path() +
                         " has no RectTransform; it is not on the canvas, and UI raycasts do not see it.");
}

void Joystick::SetValue(float horizontal, float vertical) {
    m_horizontal = Deflection(horizontal);
    m_vertical = Deflection(vertical);
}

}  // namespace engine
