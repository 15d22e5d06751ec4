/*
 * Keeps the state of the controls and fires their events on real changes. Code and input go
 * through setters that check the value, store it, then invoke the listeners, while Fields writes
 * the members directly and invokes nothing.
 */
#include "engine/ui/controls.h"

#include <algorithm>
#include <cmath>

#include "engine/core/fields.h"
#include "engine/ui/canvas_group.h"

namespace engine {

bool Selectable::IsInteractable() const {
    return IsActiveAndEnabled() && m_interactable && CanvasGroup::InteractableAt(GetObject());
}

void Button::Fields(FieldVisitor& v) {
    v("interactable", m_interactable);
    v("onClick", m_onClick);
}

void Toggle::Fields(FieldVisitor& v) {
    v("isOn", m_isOn);
    v("interactable", m_interactable);
    v("onValueChanged", m_onValueChanged);
}

void Toggle::SetIsOn(bool on) {
    if (on == m_isOn) return;
    m_isOn = on;
    m_onValueChanged.Invoke();
}

void Slider::Fields(FieldVisitor& v) {
    // The range comes before the value, so a scene value loads clamped into the scene's range.
    v("minValue", m_minValue);
    v("maxValue", m_maxValue);
    v("value", m_value);
    v("interactable", m_interactable);
    v("onValueChanged", m_onValueChanged);
    m_value = Clamped(m_value);
}

float Slider::Clamped(float value) const {
    // Accepts a reversed range: with min 10 and max 0, a value of 12 becomes Clamp(12, 0, 10),
    // which is 10.
    return Clamp(value, std::min(m_minValue, m_maxValue), std::max(m_minValue, m_maxValue));
}

void Slider::SetRange(float minValue, float maxValue) {
    if (std::isnan(minValue) || std::isnan(maxValue)) return;
    m_minValue = minValue;
    m_maxValue = maxValue;
    m_value = Clamped(m_value);
}

void Slider::SetValue(float value) {
    if (std::isnan(value)) return;
    const float v = Clamped(value);
    // Compared after clamping: in the range 0 to 1 at value 1, setting 5 gives 1 again and fires
    // nothing.
    if (v == m_value) return;
    m_value = v;
    m_onValueChanged.Invoke();
}

void Slider::SetValueWithoutNotify(float value) {
    if (std::isnan(value)) return;
    m_value = Clamped(value);
}

}  // namespace engine
