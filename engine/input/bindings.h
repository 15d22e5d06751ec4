#pragma once
// Input bindings: which physical keys, mouse buttons and mouse motions feed each named axis,
// key and button. Project data (data/input-bindings.json, described in docs/input-bindings.md), read
// once by the window layer, which then hands over what the devices did each frame.
//
// Physical names are lower case: letters "a".."z", digits "0".."9", "f1".."f12", "up", "down",
// "left", "right", "space", "return", "escape", "tab", "backspace", "left shift",
// "right shift", "left ctrl", "right ctrl", "left alt", "right alt", "insert", "delete",
// "home", "end", and the mouse buttons
// "mouse 0" (left), "mouse 1" (right), "mouse 2" (middle). Mouse motions are "x", "y" (up is
// positive) and "wheel".
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/value.h"
#include "engine/input/input.h"

namespace engine {

/// What the devices did in one frame, as the window reads them.
struct DeviceState {
    std::set<std::string> held;  ///< physical keys and mouse buttons held now
    float mouseX = 0;            ///< mouse motion this frame, pixels, right positive
    float mouseY = 0;            ///< mouse motion this frame, pixels, up positive
    float mouseWheel = 0;        ///< wheel steps this frame
};

class InputBindings {
public:
    /// An axis fed by keys (each held positive key adds 1, each negative one takes 1, at most
    /// one of each side counted) or by a mouse motion times its sensitivity.
    struct Axis {
        std::string name;
        std::vector<std::string> positive;
        std::vector<std::string> negative;
        std::string mouse;      ///< "x", "y", "wheel"; empty for a key axis
        float sensitivity = 1;  ///< axis units per pixel (or wheel step)
    };
    /// A named key or button, held while any of its sources is held.
    struct Named {
        std::string name;
        std::vector<std::string> sources;
    };

    /// Reads and checks a bindings file; on failure returns false and sets error to
    /// "FILE: JSON-PATH: cause" and keeps the bindings it had.
    bool Load(const std::string& path, std::string& error);
    bool LoadValue(const Value& doc, const std::string& file, std::string& error);

    /// Sets every bound axis, key and button of input from this frame's device state.
    void Apply(const DeviceState& devices, InputService& input, uint64_t frame) const;

    const std::vector<Axis>& Axes() const { return m_axes; }
    const std::vector<Named>& Keys() const { return m_keys; }
    const std::vector<Named>& Buttons() const { return m_buttons; }

    static bool IsPhysicalName(std::string_view name);  ///< a key or mouse button name above

private:
    std::vector<Axis> m_axes;
    std::vector<Named> m_keys;
    std::vector<Named> m_buttons;
};

}  // namespace engine
