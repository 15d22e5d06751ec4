#pragma once
// Named input: axes, keys and buttons, fed by input scripts in headless runs and by a window
// later. "Pressed this frame" is true only in the frame in which the key or button went down.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/core/value.h"
#include "engine/math/math.h"

namespace engine {

struct InputEvent {
    enum class Kind { Axis, Key, Button, Quit, Click, Slider, Toggle, Pointer };
    uint64_t frame = 0;
    Kind kind = Kind::Axis;
    std::string name;  ///< axes, keys and buttons; the control's object path for UI events
    float value = 0;   ///< axes and sliders
    bool down = false; ///< keys and buttons; the value of a toggle event
    Vec2 point;        ///< pointer position, canvas pixels from the bottom-left corner
};

/// A validated input script: events in file order, applied at the start of their frame.
class InputScript {
public:
    /// Reads and checks a script; on failure returns false and sets error to
    /// "FILE: JSON-PATH: cause".
    bool Load(const std::string& path, std::string& error);
    bool LoadValue(const Value& doc, const std::string& file, std::string& error);
    const std::vector<InputEvent>& Events() const { return m_events; }

private:
    std::vector<InputEvent> m_events;
};

class Input {
public:
    float GetAxis(const std::string& name) const;       ///< 0 for an axis never set
    bool GetKey(const std::string& name) const;         ///< held
    bool GetKeyDown(const std::string& name) const;     ///< went down this frame
    bool GetButton(const std::string& name) const;
    bool GetButtonDown(const std::string& name) const;

    void SetAxis(const std::string& name, float value) { m_axes[name] = value; }
    void SetKey(const std::string& name, bool down, uint64_t frame);
    void SetButton(const std::string& name, bool down, uint64_t frame);
    void SetFrame(uint64_t frame) { m_frame = frame; }

    const std::map<std::string, float>& Axes() const { return m_axes; }

    /// The pointer on the canvas (pixels, origin bottom-left); unset until an event moves it.
    bool HasPointer() const { return m_hasPointer; }
    Vec2 PointerPosition() const { return m_pointer; }
    void SetPointerPosition(Vec2 p) {
        m_pointer = p;
        m_hasPointer = true;
    }

    struct State { bool held = false; uint64_t downFrame = 0; };

private:
    uint64_t m_frame = 0;
    std::map<std::string, float> m_axes;
    std::map<std::string, State> m_keys;
    std::map<std::string, State> m_buttons;
    Vec2 m_pointer;
    bool m_hasPointer = false;
};

}  // namespace engine
