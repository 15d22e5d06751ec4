/*
 * Turns one poll of the devices into input for the world's next frame. Feed applies the bindings
 * first, then writes pointer, click, slider and joystick events as JSON text, parses that text
 * into m_script and hands the script to the input service. A drag lasts over several calls: the
 * press stores the control's path, and later calls look the object up again by that path, so one
 * that has gone is noticed instead of being reached through a stale pointer.
 */
#include "engine/window/live_input.h"

#include <cmath>

#include "engine/core/json_writer.h"
#include "engine/scene/world.h"
#include "engine/scene/object.h"
#include "engine/render/gl/hud.h"
#include "engine/ui/controls.h"
#include "engine/ui/joystick.h"
#include "engine/ui/raycast.h"
#include "engine/ui/rect_transform.h"
#include "engine/window/window.h"

namespace engine::window {

namespace {

/// The control a press on this element reaches: its own, or the nearest ancestor's.
Object* ControlOf(Object* o) {
    for (; o; o = o->Parent())
        if (o->GetComponent<Button>() || o->GetComponent<Toggle>() || o->GetComponent<Slider>() ||
            o->GetComponent<Joystick>())
            return o;
    return nullptr;
}

std::string Quoted(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        // Control characters are dropped, not escaped. The cast matters where char is signed:
        // UTF-8 bytes from 0x80 up would be negative and be dropped too.
        if (static_cast<unsigned char>(c) < 0x20) continue;
        out += c;
    }
    out += '"';
    return out;
}

}  // namespace

void LiveInput::Feed(World& world, const FrameInput& in, Vec2 point) {
    // The events are stamped with the frame that has yet to run, not the one just finished.
    const uint64_t frame = world.GetTime().frameCount + 1;
    m_bindings.Apply(in.devices, engine::Input(world), frame);

    const std::string at = "{\"frame\": " + std::to_string(frame) + ", ";
    std::string events;
    auto add = [&](const std::string& body) {
        if (!events.empty()) events += ", ";
        events += at;
        events += body;
        events += "}";
    };
    if (in.hasPointer) add("\"pointer\": [" + FormatFloat(point.x) + ", " + FormatFloat(point.y) + "]");
    if (in.pointerPressed) {
        std::vector<Object*> hits = RaycastUi(world, point);
        // Only the frontmost hit counts; if neither it nor an ancestor is a control, the press
        // does nothing, even with a control behind it.
        if (Object* control = hits.empty() ? nullptr : ControlOf(hits.front())) {
            if (control->GetComponent<Joystick>()) m_dragStick = control->Path();
            else if (control->GetComponent<Slider>()) m_dragSlider = control->Path();
            else add("\"click\": " + Quoted(control->Path()));
        }
    }
    // Cleared before the slider block, so letting go sends no further slider event.
    if (!in.pointerDown) m_dragSlider.clear();
    if (!m_dragSlider.empty()) {
        Object* o = world.FindByPath(m_dragSlider);
        Slider* slider = o ? o->GetComponent<Slider>() : nullptr;
        RectTransform* rt = o ? o->GetComponent<RectTransform>() : nullptr;
        if (slider && rt) {
            const float t = gl::SliderFractionAt(rt->ScreenRect(), point);
            // With a range of 10 to 20 and t = 0.25 the value is 12.5.
            const float value = slider->MinValue() + (slider->MaxValue() - slider->MinValue()) * t;
            add("\"slider\": " + Quoted(m_dragSlider) + ", \"value\": " + FormatFloat(value));
        } else {
            m_dragSlider.clear();
        }
    }
    if (!m_dragStick.empty()) {
        Object* o = world.FindByPath(m_dragStick);
        RectTransform* rt = o ? o->GetComponent<RectTransform>() : nullptr;
        Vec2 d{0, 0};
        if (rt && in.pointerDown) {
            const Rect r = rt->ScreenRect();
            const float reach = gl::JoystickReach(r);
            // With reach 50, a pointer 30 right and 40 up of the centre gives (0.6, 0.8). A reach
            // of zero keeps d at (0, 0) and avoids the division.
            if (reach > 0) d = Vec2{point.x - r.Center().x, point.y - r.Center().y} * (1 / reach);
            // Held beyond the base, the stick leans fully towards the pointer.
            const float length = std::sqrt(d.x * d.x + d.y * d.y);
            if (length > 1) d = d * (1 / length);
        }
        add("\"joystick\": " + Quoted(m_dragStick) + ", \"value\": [" + FormatFloat(d.x) + ", " + FormatFloat(d.y) + "]");
        // Cleared only after the event is added, so release sends one last (0, 0) that centres the
        // stick.
        if (!rt || !in.pointerDown) m_dragStick.clear();
    }
    m_events = "[" + events + "]";
    Value doc;
    std::string error;
    // The service gets the address of m_script, so this object must outlive that use. On failure
    // the script is unset, so the previous frame's events are not left in place.
    if (ParseJson("{\"events\": " + m_events + "}", doc, error) && m_script.LoadValue(doc, "window input", error))
        engine::Input(world).SetScript(&m_script);
    else
        engine::Input(world).SetScript(nullptr);
}

}  // namespace engine::window
