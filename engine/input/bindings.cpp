/*
 * Turns a checked JSON document into lists of named axes, keys and buttons, and each frame turns
 * the state of the physical devices into calls on the input service. LoadValue drives a Reader,
 * whose checks stop at the first problem and leave one message behind, and collects the results in
 * a separate object that replaces the current bindings at the end. Apply then goes through the
 * three lists and writes through SetAxis, SetKey and SetButton; it keeps no state of its own, so
 * telling a new press from a held key is left to the service.
 */
#include "engine/input/bindings.h"

#include <algorithm>
#include <array>

#include "engine/core/fields.h"

namespace engine {

namespace {

constexpr std::string_view kFormat = "ember-input-bindings/1";

// The length must match the list: a spare element would be an empty name, and IsPhysicalName would
// then accept an empty string.
constexpr std::array<std::string_view, 22> kNamedKeys = {
    "up",        "down",       "left",        "right",     "space",      "return",   "escape",    "tab",
    "backspace", "left shift", "right shift", "left ctrl", "right ctrl", "left alt", "right alt", "mouse 0",
    "mouse 1",   "mouse 2",    "insert",      "delete",    "home",       "end"};

std::string JsonKey(const std::string& key) {
    // JSON pointer escaping: "~" is "~0", "/" is "~1".
    std::string out;
    // One pass over the characters keeps the tildes it writes from being escaped again: "a/b~"
    // becomes "/a~1b~0".
    for (char c : key) {
        if (c == '~')
            out += "~0";
        else if (c == '/')
            out += "~1";
        else
            out += c;
    }
    return "/" + out;
}

/// Reads the checks of one bindings document, stopping at the first problem.
class Reader {
public:
    explicit Reader(const std::string& file) : m_file(file) {}

    // Returns false so that a check can report and leave in one statement; an empty path, the
    // document itself, is shown as "/".
    bool Fail(const std::string& path, const std::string& cause) {
        m_error = m_file + ": " + (path.empty() ? "/" : path) + ": " + cause;
        return false;
    }
    const std::string& Error() const { return m_error; }

    // Names the first key outside the allowed list, so a misspelt key is an error instead of a
    // setting that silently does nothing.
    bool OnlyKeys(const Value& object, const std::string& path, std::initializer_list<std::string_view> allowed) {
        for (const auto& m : object.Members())
            if (std::find(allowed.begin(), allowed.end(), m.key) == allowed.end())
                return Fail(path + JsonKey(m.key), "unknown key");
        return true;
    }

    /// A non-empty array of physical key or mouse button names.
    bool Sources(const Value& v, const std::string& path, std::vector<std::string>& out) {
        if (!v.IsArray()) return Fail(path, "expected an array of key names");
        // The index goes into the path, so a bad second name under "jump" is reported at
        // "/keys/jump/1".
        for (size_t i = 0; i < v.Size(); ++i) {
            const Value& s = v[i];
            const std::string at = path + "/" + std::to_string(i);
            if (!s.IsString()) return Fail(at, "expected a key name");
            if (!InputBindings::IsPhysicalName(s.AsString()))
                return Fail(at, "\"" + s.AsString() + "\" is not a key or mouse button name");
            out.push_back(s.AsString());
        }
        return true;
    }

    bool Axis(const std::string& name, const Value& v, const std::string& path, InputBindings::Axis& out) {
        if (!v.IsObject()) return Fail(path, "expected an object");
        if (!OnlyKeys(v, path, {"positive", "negative", "mouse", "sensitivity"})) return false;
        out.name = name;
        const Value* mouse = v.Find("mouse");
        const Value* positive = v.Find("positive");
        const Value* negative = v.Find("negative");
        if (mouse) {
            if (positive || negative)
                return Fail(path + (positive ? "/positive" : "/negative"),
                            "an axis is fed either by keys or by a mouse motion, not both");
            if (!mouse->IsString() ||
                (mouse->AsString() != "x" && mouse->AsString() != "y" && mouse->AsString() != "wheel"))
                return Fail(path + "/mouse", "expected \"x\", \"y\" or \"wheel\"");
            out.mouse = mouse->AsString();
        } else {
            // One side is enough; the missing one stays an empty list, which AnyHeld reports as
            // not held.
            if (!positive && !negative)
                return Fail(path, "expected keys (positive, negative) or a mouse motion (mouse)");
            if (positive && !Sources(*positive, path + "/positive", out.positive)) return false;
            if (negative && !Sources(*negative, path + "/negative", out.negative)) return false;
        }
        if (const Value* s = v.Find("sensitivity")) {
            if (!mouse) return Fail(path + "/sensitivity", "only a mouse axis has a sensitivity");
            if (!s->IsNumber() || !FitsFloat(s->AsDouble()))
                return Fail(path + "/sensitivity", "expected a finite number");
            out.sensitivity = float(s->AsDouble());
        }
        return true;
    }

    bool Names(const Value& v, const std::string& path, std::vector<InputBindings::Named>& out) {
        if (!v.IsObject()) return Fail(path, "expected an object of names and their keys");
        for (const auto& m : v.Members()) {
            const std::string at = path + JsonKey(m.key);
            if (m.key.empty()) return Fail(at, "expected a non-empty name");
            InputBindings::Named named{m.key, {}};
            if (!Sources(m.value, at, named.sources)) return false;
            out.push_back(std::move(named));
        }
        return true;
    }

private:
    std::string m_file;
    std::string m_error;
};

bool AnyHeld(const DeviceState& devices, const std::vector<std::string>& sources) {
    return std::any_of(sources.begin(), sources.end(),
                       [&](const std::string& s) { return devices.held.count(s) != 0; });
}

}  // namespace

bool InputBindings::IsPhysicalName(std::string_view name) {
    if (name.size() == 1) return (name[0] >= 'a' && name[0] <= 'z') || (name[0] >= '0' && name[0] <= '9');
    // Function keys: "f1" to "f12" give n from 1 to 12, while "f13" is too large and "f05" fails
    // on its leading zero. Returning here loses no other name, as none in kNamedKeys starts with
    // "f"; a plain "f" was taken as a letter above.
    if (name.size() >= 2 && name.size() <= 3 && name[0] == 'f') {
        int n = 0;
        for (char c : name.substr(1)) {
            if (c < '0' || c > '9') return false;
            n = n * 10 + (c - '0');
        }
        return name[1] != '0' && n >= 1 && n <= 12;
    }
    return std::find(kNamedKeys.begin(), kNamedKeys.end(), name) != kNamedKeys.end();
}

bool InputBindings::Load(const std::string& path, std::string& error) {
    Value doc;
    return ReadJsonFile(path, doc, error) && LoadValue(doc, path, error);
}

bool InputBindings::LoadValue(const Value& doc, const std::string& file, std::string& error) {
    Reader r(file);
    // Filled section by section and moved into this object after the last check, so an error
    // halfway leaves nothing half replaced.
    InputBindings read;
    auto fail = [&] {
        error = r.Error();
        return false;
    };
    if (!doc.IsObject()) {
        r.Fail("", "expected an object");
        return fail();
    }
    if (!r.OnlyKeys(doc, "", {"format", "axes", "keys", "buttons"})) return fail();
    const Value* format = doc.Find("format");
    if (!format) {
        r.Fail("/format", "missing required key");
        return fail();
    }
    if (!format->IsString() || format->AsString() != kFormat) {
        r.Fail("/format", "expected \"" + std::string(kFormat) + "\"");
        return fail();
    }
    if (const Value* axes = doc.Find("axes")) {
        if (!axes->IsObject()) {
            r.Fail("/axes", "expected an object of axis names and their bindings");
            return fail();
        }
        for (const auto& m : axes->Members()) {
            if (m.key.empty()) {
                r.Fail("/axes/", "expected a non-empty name");
                return fail();
            }
            Axis axis;
            if (!r.Axis(m.key, m.value, "/axes" + JsonKey(m.key), axis)) return fail();
            read.m_axes.push_back(std::move(axis));
        }
    }
    // A section left out stays an empty list, and the move below then also drops whatever was
    // bound there before.
    if (const Value* keys = doc.Find("keys"); keys && !r.Names(*keys, "/keys", read.m_keys)) return fail();
    if (const Value* buttons = doc.Find("buttons"); buttons && !r.Names(*buttons, "/buttons", read.m_buttons))
        return fail();
    *this = std::move(read);
    return true;
}

// frame must be the number the service was given by SetFrame, since GetKeyDown compares the two.
void InputBindings::Apply(const DeviceState& devices, InputService& input, uint64_t frame) const {
    for (const Axis& axis : m_axes) {
        // An empty mouse name falls through to the keys: a held positive side gives 1, a held
        // negative side -1, and both together cancel to 0. A mouse motion of 12 pixels at a
        // sensitivity of 0.5 gives 6.
        float value = 0;
        if (axis.mouse == "x")
            value = devices.mouseX * axis.sensitivity;
        else if (axis.mouse == "y")
            value = devices.mouseY * axis.sensitivity;
        else if (axis.mouse == "wheel")
            value = devices.mouseWheel * axis.sensitivity;
        else
            value = (AnyHeld(devices, axis.positive) ? 1.0f : 0.0f) - (AnyHeld(devices, axis.negative) ? 1.0f : 0.0f);
        // Written every frame even when nothing moves, which brings the axis back to 0 once its
        // keys are released.
        input.SetAxis(axis.name, value);
    }
    for (const Named& key : m_keys) input.SetKey(key.name, AnyHeld(devices, key.sources), frame);
    for (const Named& button : m_buttons) input.SetButton(button.name, AnyHeld(devices, button.sources), frame);
}

}  // namespace engine
