#pragma once
// Controls of the canvas: Button, Toggle and Slider. Each has an interactable switch and a
// scene event (engine/scene/event.h) that scene data binds to behaviour methods. Input
// scripts press them by object path (docs/scene-format.md, "Input scripts"); code may call
// the same operations. Setting a value through code or input fires the event only when the
// value changes; the ...WithoutNotify setters never fire it.
#include "engine/scene/component.h"
#include "engine/scene/event.h"

namespace engine {

class Selectable : public Component {
public:
    bool Interactable() const { return m_interactable; }
    void SetInteractable(bool on) { m_interactable = on; }
    /// Enabled, on an active object, interactable itself and inside no group that is not.
    bool IsInteractable() const;

protected:
    bool m_interactable = true;
};

class Button : public Selectable {
public:
    void Fields(FieldVisitor& v) override;
    Event& OnClick() { return m_onClick; }
    /// What a click does: calls the onClick listeners.
    void Press() const { m_onClick.Invoke(); }

private:
    Event m_onClick;
};

class Toggle : public Selectable {
public:
    void Fields(FieldVisitor& v) override;
    bool IsOn() const { return m_isOn; }
    void SetIsOn(bool on);
    void SetIsOnWithoutNotify(bool on) { m_isOn = on; }
    Event& OnValueChanged() { return m_onValueChanged; }

private:
    bool m_isOn = false;
    Event m_onValueChanged;
};

class Slider : public Selectable {
public:
    void Fields(FieldVisitor& v) override;
    float MinValue() const { return m_minValue; }
    float MaxValue() const { return m_maxValue; }
    /// Changes the range and clamps the value into it (without firing the event).
    void SetRange(float minValue, float maxValue);
    float GetValue() const { return m_value; }
    /// Clamped to the range (between the smaller and the larger of min and max); a value that
    /// is not a number is ignored.
    void SetValue(float value);
    void SetValueWithoutNotify(float value);
    Event& OnValueChanged() { return m_onValueChanged; }

private:
    float Clamped(float value) const;

    float m_minValue = 0;
    float m_maxValue = 1;
    float m_value = 0;
    Event m_onValueChanged;
};

}  // namespace engine
