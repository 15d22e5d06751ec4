/*
 * Applies one scripted UI event to the object its path names. ApplyUiInputEvent finds the object,
 * picks a control on it that fits the kind of event, asks Refusal whether that control can take
 * input now, and only then changes it. Joystick events branch off before the control search and
 * have their own, shorter checks. Each early exit logs its reason and leaves the controls
 * untouched.
 */
#include "engine/ui/ui_input.h"

#include "engine/input/input.h"
#include "engine/scene/world.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/controls.h"
#include "engine/ui/joystick.h"
#include "engine/ui/raycast.h"
#include "engine/ui/rect_transform.h"

namespace engine {

namespace {

const char* KindWord(InputEvent::Kind k) {
    switch (k) {
        case InputEvent::Kind::Click:
            return "click";
        case InputEvent::Kind::Slider:
            return "slider";
        case InputEvent::Kind::Toggle:
            return "toggle";
        case InputEvent::Kind::Joystick:
            return "joystick";
        default:
            return "UI";
    }
}

// Returns the first live component in component order that fits, so on an object with both a
// Button and a Toggle a click goes to whichever comes first. The last branch treats any other kind
// as a toggle; joystick events must be handled before this is called.
Selectable* FindControl(const Object& o, InputEvent::Kind k) {
    for (size_t i = 0; i < o.ComponentCount(); ++i) {
        Component* c = o.ComponentAt(i);
        if (c->IsDestroyedComponent()) continue;
        const bool fits = k == InputEvent::Kind::Click    ? dynamic_cast<Button*>(c) || dynamic_cast<Toggle*>(c)
                          : k == InputEvent::Kind::Slider ? dynamic_cast<Slider*>(c) != nullptr
                                                          : dynamic_cast<Toggle*>(c) != nullptr;
        if (fits) return static_cast<Selectable*>(c);
    }
    return nullptr;
}

/// Why the control cannot take input now, or empty when it can.
std::string Refusal(const World& world, const Object& o, const Selectable& control) {
    // The first failing check supplies the message, so the order decides which reason is logged
    // when several apply.
    if (!o.ActiveInHierarchy()) return "the control is inactive";
    if (!control.Enabled()) return "the control is disabled";
    if (!control.Interactable()) return "the control is not interactable";
    if (!CanvasGroup::InteractableAt(o)) return "its panel group is not interactable";
    const RectTransform* rt = o.GetComponent<RectTransform>();
    if (!rt) return {};  // not placed on the canvas: nothing can cover it
    if (!CanvasGroup::RaycastsReach(o)) return "its panel group does not block raycasts";
    const std::vector<Object*> hits = RaycastUi(world, rt->ScreenRect().Center());
    // A hit on something below the control in the hierarchy, such as a label, does not count as
    // covering it. An empty hit list does not refuse the event either.
    if (!hits.empty() && !hits.front()->IsDescendantOf(&o)) return "it is covered by " + hits.front()->Path();
    return {};
}

// A joystick takes its deflections while it is active and enabled; it is not a raycast
// control, so nothing in front of it stops the event.
void ApplyJoystickEvent(World& world, Object& o, const InputEvent& ev) {
    Joystick* stick = o.GetComponent<Joystick>();
    if (!stick) {
        world.GetLog().Warning("Input: joystick event: " + ev.name + " has no Joystick");
        return;
    }
    const char* why = !o.ActiveInHierarchy() ? "the joystick is inactive"
                      : !stick->Enabled()    ? "the joystick is disabled"
                                             : nullptr;
    if (why) {
        world.GetLog().Info("Input: joystick on " + ev.name + " ignored: " + why);
        return;
    }
    stick->SetValue(ev.value, ev.value2);
}

}  // namespace

void ApplyUiInputEvent(World& world, const InputEvent& ev) {
    const char* what = KindWord(ev.kind);
    Object* o = world.FindByPath(ev.name);
    if (!o) {
        world.GetLog().Warning(std::string("Input: ") + what + " event: no object at path \"" + ev.name + "\"");
        return;
    }
    // Must come before FindControl, which would look for a Toggle for this kind.
    if (ev.kind == InputEvent::Kind::Joystick) return ApplyJoystickEvent(world, *o, ev);
    Selectable* control = FindControl(*o, ev.kind);
    if (!control) {
        const char* needs = ev.kind == InputEvent::Kind::Click    ? "Button or Toggle"
                            : ev.kind == InputEvent::Kind::Slider ? "Slider"
                                                                  : "Toggle";
        world.GetLog().Warning(std::string("Input: ") + what + " event: " + ev.name + " has no " + needs);
        return;
    }
    if (std::string why = Refusal(world, *o, *control); !why.empty()) {
        world.GetLog().Info(std::string("Input: ") + what + " on " + ev.name + " ignored: " + why);
        return;
    }
    if (auto* b = dynamic_cast<Button*>(control)) {
        b->Press();
    } else if (auto* t = dynamic_cast<Toggle*>(control)) {
        // A click flips the state, while a toggle event sets it outright: on a toggle that is
        // already on, a click turns it off, but a toggle event with down true leaves it on.
        t->SetIsOn(ev.kind == InputEvent::Kind::Click ? !t->IsOn() : ev.down);
    } else if (auto* s = dynamic_cast<Slider*>(control)) {
        s->SetValue(ev.value);
    }
}

}  // namespace engine
