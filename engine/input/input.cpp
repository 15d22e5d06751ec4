/*
 * Keeps the current value of named axes, keys and buttons, the pointer and a single touch, and
 * feeds them from a script of events tied to frame numbers. InputScript checks a JSON document and
 * leaves its events sorted by frame; OnFrameInput then opens each frame with SetFrame and passes
 * the events due to the same setters that device bindings call. SetFrame has to come before the
 * setters of its frame, because it ages the touch and supplies the number that the "down" queries
 * compare with. Scripted presses of UI controls go out through a handler, so this code does not
 * call the UI directly.
 */
#include "engine/input/input.h"

#include <algorithm>
#include <iterator>

#include "engine/core/fields.h"
#include "engine/scene/world.h"

namespace engine {

float InputService::GetAxis(const std::string& name) const {
    auto it = m_axes.find(name);
    return it == m_axes.end() ? 0.f : it->second;
}

bool InputService::GetKey(const std::string& name) const {
    auto it = m_keys.find(name);
    return it != m_keys.end() && it->second.held;
}

// True during the one frame of the press: a key that went down in frame 7 and is still held
// answers true in 7 and false in 8, while GetKey stays true. A key pressed and released within one
// frame answers false, since held is already cleared.
bool InputService::GetKeyDown(const std::string& name) const {
    auto it = m_keys.find(name);
    return it != m_keys.end() && it->second.held && it->second.downFrame == m_frame;
}

bool InputService::GetButton(const std::string& name) const {
    auto it = m_buttons.find(name);
    return it != m_buttons.end() && it->second.held;
}

// Same rule as GetKeyDown, on the separate map of buttons, so a key and a button may share a name.
bool InputService::GetButtonDown(const std::string& name) const {
    auto it = m_buttons.find(name);
    return it != m_buttons.end() && it->second.held && it->second.downFrame == m_frame;
}

static void SetState(std::map<std::string, InputService::State>& states, const std::string& name, bool down,
                     uint64_t frame);

// Ages the touch from one frame to the next. A touch that ended is still readable for the rest of
// its frame and is dropped here; one still down becomes Stationary with no movement until TouchAt
// reports some. Called after TouchAt in the same frame, it would wipe out the Began phase before
// later code could read it.
void InputService::SetFrame(uint64_t frame) {
    m_frame = frame;
    if (!m_hasTouch) return;
    if (m_touch.phase == TouchPhase::Ended || m_touch.phase == TouchPhase::Canceled) {
        m_hasTouch = false;
        m_touch = {};
        return;
    }
    m_touch.phase = TouchPhase::Stationary;
    m_touch.deltaPosition = {};
}

void InputService::TouchAt(Vec2 position) {
    if (!m_hasTouch || m_touch.phase == TouchPhase::Ended || m_touch.phase == TouchPhase::Canceled) {
        // A finger that lifted and goes down again in one frame is a new touch.
        m_touch = {position, {}, TouchPhase::Began};
        m_hasTouch = true;
    } else {
        // Moves within a frame add up: from (10, 10) to (13, 10) and on to (15, 14) gives a delta
        // of (5, 4). The old position is needed for the difference, so it is replaced afterwards.
        m_touch.deltaPosition += position - m_touch.position;
        m_touch.position = position;
        // A touch that began this frame stays in its Began phase; later frames see Moved.
        if (m_touch.phase != TouchPhase::Began && !(m_touch.deltaPosition == Vec2{})) m_touch.phase = TouchPhase::Moved;
    }
    // The pointer follows the finger, so code that reads only the pointer sees touches too.
    SetPointerPosition(position);
}

// Marks the end but keeps m_hasTouch set, so that readers see the Ended phase before the next
// SetFrame clears the touch. With no touch there is nothing to end.
void InputService::TouchUp() {
    if (!m_hasTouch) return;
    m_touch.phase = TouchPhase::Ended;
}

void InputService::SetKey(const std::string& name, bool down, uint64_t frame) { SetState(m_keys, name, down, frame); }
void InputService::SetButton(const std::string& name, bool down, uint64_t frame) {
    SetState(m_buttons, name, down, frame);
}

static void SetState(std::map<std::string, InputService::State>& states, const std::string& name, bool down,
                     uint64_t frame) {
    // The lookup adds the name on its first use, whether it goes down or up.
    InputService::State& s = states[name];
    // A second "down" while held is not a new press.
    if (down && !s.held) s.downFrame = frame;
    s.held = down;
}

namespace {

std::string At(const std::string& file, const std::string& path, const std::string& cause) {
    return file + ": " + (path.empty() ? "/" : path) + ": " + cause;
}

bool IsUiEvent(InputEvent::Kind k) {
    // Pointer and Touch are listed because LoadUiEvent checks their keys; OnFrameInput still
    // handles both itself instead of passing them to the UI handler.
    return k == InputEvent::Kind::Click || k == InputEvent::Kind::Slider || k == InputEvent::Kind::Toggle ||
           k == InputEvent::Kind::Pointer || k == InputEvent::Kind::Joystick || k == InputEvent::Kind::Touch;
}

bool IsFinitePair(const Value& v) {
    return v.IsArray() && v.Size() == 2 && v[0].IsNumber() && v[1].IsNumber() && FitsFloat(v[0].AsDouble()) &&
           FitsFloat(v[1].AsDouble());
}

// An absolute object path: "/A/B", no empty, "." or ".." steps. Whether an object is there is
// known only when the event is applied (objects come and go during a run).
bool IsObjectPath(const std::string& p) {
    if (p.size() < 2 || p[0] != '/' || p.back() == '/') return false;
    size_t pos = 1;
    // For "/A/B" pos starts at 1 and gives "A", then 3 gives "B", and 5 is past the end. In
    // "/A//B" the second step is empty and the path is refused.
    while (pos <= p.size()) {
        size_t next = p.find('/', pos);
        if (next == std::string::npos) next = p.size();
        const std::string step = p.substr(pos, next - pos);
        if (step.empty() || step == "." || step == "..") return false;
        pos = next + 1;
    }
    return true;
}

// The UI events: click, slider, toggle and pointer, with exactly their keys.
bool LoadUiEvent(const Value& e, const std::string& base, const std::string& file, InputEvent& ev,
                 std::string& error) {
    // These words must match the table of kinds in LoadValue, because the lookup of the key below
    // relies on the one the caller found there.
    const char* kind = ev.kind == InputEvent::Kind::Click      ? "click"
                       : ev.kind == InputEvent::Kind::Slider   ? "slider"
                       : ev.kind == InputEvent::Kind::Toggle   ? "toggle"
                       : ev.kind == InputEvent::Kind::Joystick ? "joystick"
                       : ev.kind == InputEvent::Kind::Touch    ? "touch"
                                                               : "pointer";
    const bool hasValue = ev.kind == InputEvent::Kind::Slider || ev.kind == InputEvent::Kind::Toggle ||
                          ev.kind == InputEvent::Kind::Joystick;
    for (const auto& m : e.Members())
        if (m.key != "frame" && m.key != kind && !(hasValue && m.key == "value")) {
            error = At(file, base + "/" + m.key, "unknown key for this kind of event");
            return false;
        }
    const Value& what = *e.Find(kind);
    if (ev.kind == InputEvent::Kind::Touch) {
        if (what.IsNull()) return true;  // the finger lifts
        if (!IsFinitePair(what)) {
            error = At(file, base + "/touch",
                       "expected [x, y], two finite numbers (pixels from the bottom-left corner), or null to lift");
            return false;
        }
        ev.down = true;
        ev.point = {float(what[0].AsDouble()), float(what[1].AsDouble())};
        return true;
    }
    if (ev.kind == InputEvent::Kind::Pointer) {
        if (!IsFinitePair(what)) {
            error = At(file, base + "/pointer", "expected [x, y], two finite numbers (pixels from the bottom-left corner)");
            return false;
        }
        ev.point = {float(what[0].AsDouble()), float(what[1].AsDouble())};
        return true;
    }
    if (!what.IsString() || !IsObjectPath(what.AsString())) {
        error = At(file, base + "/" + kind, "expected an object path such as \"/Canvas/Play\"");
        return false;
    }
    ev.name = what.AsString();
    if (!hasValue) return true;
    const Value* v = e.Find("value");
    if (!v) {
        error = At(file, base + "/value", "missing required key");
        return false;
    }
    if (ev.kind == InputEvent::Kind::Joystick) {
        if (!IsFinitePair(*v)) {
            error = At(file, base + "/value", "expected [horizontal, vertical], two finite numbers");
            return false;
        }
        // Deflections beyond the stick's range are clamped to [-1, 1].
        ev.value = Clamp(float((*v)[0].AsDouble()), -1.f, 1.f);
        ev.value2 = Clamp(float((*v)[1].AsDouble()), -1.f, 1.f);
    } else if (ev.kind == InputEvent::Kind::Slider) {
        // A slider's number is kept as given; unlike a joystick's it is not clamped here.
        if (!v->IsNumber() || !FitsFloat(v->AsDouble())) {
            error = At(file, base + "/value", "expected a finite number");
            return false;
        }
        ev.value = float(v->AsDouble());
    } else {
        if (!v->IsBool()) {
            error = At(file, base + "/value", "expected a boolean");
            return false;
        }
        ev.down = v->AsBool();
    }
    return true;
}

}  // namespace

// A file that cannot be read returns before LoadValue, so the events loaded earlier stay.
bool InputScript::Load(const std::string& path, std::string& error) {
    Value doc;
    return ReadJsonFile(path, doc, error) && LoadValue(doc, path, error);
}

bool InputScript::LoadValue(const Value& doc, const std::string& file, std::string& error) {
    // Cleared before the first check: once a document is examined, a failure leaves an empty
    // script, never part of one.
    m_events.clear();
    if (!doc.IsObject()) {
        error = At(file, "", "expected an object");
        return false;
    }
    for (const auto& m : doc.Members())
        if (m.key != "events") {
            error = At(file, "/" + m.key, "unknown key");
            return false;
        }
    const Value* events = doc.Find("events");
    if (!events) {
        error = At(file, "/events", "missing required key");
        return false;
    }
    if (!events->IsArray()) {
        error = At(file, "/events", "expected an array");
        return false;
    }
    std::vector<InputEvent> out;
    for (size_t i = 0; i < events->Size(); ++i) {
        const Value& e = (*events)[i];
        std::string base = "/events/" + std::to_string(i);
        if (!e.IsObject()) {
            error = At(file, base, "expected an object");
            return false;
        }
        InputEvent ev;
        const Value* frame = e.Find("frame");
        if (!frame) {
            error = At(file, base + "/frame", "missing required key");
            return false;
        }
        // Numbers below 1 are refused, which also keeps the cast to unsigned from turning a
        // negative one into a huge frame.
        if (!frame->IsInt() || frame->AsInt() < 1) {
            error = At(file, base + "/frame", "expected a frame number of at least 1");
            return false;
        }
        ev.frame = uint64_t(frame->AsInt());
        // In the order of InputEvent::Kind.
        const char* kinds[] = {"axis",   "key",    "button",  "quit",     "click",
                               "slider", "toggle", "pointer", "joystick", "touch"};
        constexpr int kKinds = int(std::size(kinds));
        int found = -1;
        // The search goes on after a match to catch a second kind. An event with "key" and "click"
        // sets found to 1, then fails at "click" with a message that also names "key".
        for (int k = 0; k < kKinds; ++k)
            if (e.Find(kinds[k])) {
                if (found >= 0) {
                    error = At(file, base + "/" + kinds[k],
                               std::string("an event has one of axis, key, button or quit (or the UI events click, "
                                           "slider, toggle, pointer, joystick, touch); this one also has ") +
                                   kinds[found]);
                    return false;
                }
                found = k;
            }
        if (found < 0) {
            error = At(file, base,
                       "expected one of the keys axis, key, button or quit (or the UI events click, slider, toggle, "
                       "pointer, joystick, touch)");
            return false;
        }
        // The table index doubles as the enum value, so 1, the place of "key", becomes Kind::Key.
        ev.kind = InputEvent::Kind(found);
        if (IsUiEvent(ev.kind)) {
            if (!LoadUiEvent(e, base, file, ev, error)) return false;
            out.push_back(std::move(ev));
            continue;
        }
        std::vector<std::string> allowed = {"frame", kinds[found]};
        if (ev.kind == InputEvent::Kind::Axis) allowed.push_back("value");
        if (ev.kind == InputEvent::Kind::Key || ev.kind == InputEvent::Kind::Button) allowed.push_back("down");
        for (const auto& m : e.Members()) {
            bool ok = false;
            for (const auto& a : allowed) ok = ok || a == m.key;
            if (!ok) {
                error = At(file, base + "/" + m.key, "unknown key for this kind of event");
                return false;
            }
        }
        const Value& what = *e.Find(kinds[found]);
        if (ev.kind == InputEvent::Kind::Quit) {
            // A false would ask for nothing, so it is refused instead of being stored as an event
            // that quits.
            if (!what.IsBool() || !what.AsBool()) {
                error = At(file, base + "/quit", "expected true");
                return false;
            }
        } else {
            if (!what.IsString() || what.AsString().empty()) {
                error = At(file, base + "/" + kinds[found], "expected a non-empty name");
                return false;
            }
            ev.name = what.AsString();
        }
        if (ev.kind == InputEvent::Kind::Axis) {
            const Value* v = e.Find("value");
            if (!v) {
                error = At(file, base + "/value", "missing required key");
                return false;
            }
            if (!v->IsNumber() || !FitsFloat(v->AsDouble())) {
                error = At(file, base + "/value", "expected a finite number");
                return false;
            }
            ev.value = float(v->AsDouble());
        }
        if (ev.kind == InputEvent::Kind::Key || ev.kind == InputEvent::Kind::Button) {
            // The key has to be written out: an event without it could mean either a press or a
            // release.
            const Value* d = e.Find("down");
            if (!d) {
                error = At(file, base + "/down", "missing required key");
                return false;
            }
            if (!d->IsBool()) {
                error = At(file, base + "/down", "expected a boolean");
                return false;
            }
            ev.down = d->AsBool();
        }
        out.push_back(std::move(ev));
    }
    // Events may be listed in any order; the world walks them by frame, file order within one.
    std::stable_sort(out.begin(), out.end(),
                     [](const InputEvent& a, const InputEvent& b) { return a.frame < b.frame; });
    // Replaced only after all events passed and were sorted; OnFrameInput relies on the order.
    m_events = std::move(out);
    return true;
}

// The service is made on the first call for a world that has none yet.
InputService& Input(World& world) { return world.GetService<InputService>(); }

void InputService::OnFrameInput() {
    const uint64_t frame = m_world.GetTime().frameCount;
    SetFrame(frame);
    if (!m_script) return;
    // Both loops move m_nextEvent forward and depend on the sorted order. With events at frames 2,
    // 5 and 5, and frame 5 now, the first loop passes over the 2 and the second applies both
    // others in file order. An event whose frame has gone by is skipped, not applied late.
    const auto& events = m_script->Events();
    while (m_nextEvent < events.size() && events[m_nextEvent].frame < frame) ++m_nextEvent;
    while (m_nextEvent < events.size() && events[m_nextEvent].frame == frame) {
        const InputEvent& ev = events[m_nextEvent++];
        switch (ev.kind) {
            case InputEvent::Kind::Axis: SetAxis(ev.name, ev.value); break;
            case InputEvent::Kind::Key: SetKey(ev.name, ev.down, frame); break;
            case InputEvent::Kind::Button: SetButton(ev.name, ev.down, frame); break;
            // The break leaves just the switch, so later events of this frame are still applied.
            case InputEvent::Kind::Quit: m_world.Quit(); break;
            case InputEvent::Kind::Pointer: SetPointerPosition(ev.point); break;
            case InputEvent::Kind::Touch: ev.down ? TouchAt(ev.point) : TouchUp(); break;
            case InputEvent::Kind::Joystick:
            case InputEvent::Kind::Click:
            case InputEvent::Kind::Slider:
            case InputEvent::Kind::Toggle:
                // AddEngineServices sets the handler; a world put together without it logs the
                // warning and goes on.
                if (m_uiHandler) m_uiHandler(m_world, ev);
                else m_world.GetLog().Warning("A UI event of the input script found no UI to press.");
                break;
        }
    }
}

}  // namespace engine
