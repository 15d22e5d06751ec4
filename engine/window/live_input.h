#pragma once
// What a window's devices did, turned into the world's input for the coming frame: named
// axes, keys and buttons through the input bindings, the pointer, and presses and drags on UI
// controls. UI presses go in as the input-script events that scripts use (click, slider,
// joystick, pointer), so a control in a window takes exactly the checks a scripted one does,
// in step 1. A press on an on-screen joystick holds it: the stick follows the pointer, its
// knob under it (within the base), until the button is let go, which centres the stick.
#include <string>

#include "engine/input/bindings.h"
#include "engine/input/input.h"
#include "engine/core/math.h"

namespace engine {
class World;
}

namespace engine::window {

struct FrameInput;

class LiveInput {
public:
    /// Reads data/input-bindings.json (or another bindings file).
    bool LoadBindings(const std::string& path, std::string& error) { return m_bindings.Load(path, error); }
    const InputBindings& Bindings() const { return m_bindings; }

    /// Hands the world this poll's input, for the frame that World::Step runs next.
    /// canvasPoint is the pointer in canvas pixels (bottom-left origin, --screen pixels).
    void Feed(World& world, const FrameInput& in, Vec2 canvasPoint);

    /// The events the last Feed gave the world, as an input script's "events" (for tests).
    const std::string& LastEvents() const { return m_events; }

private:
    InputBindings m_bindings;
    InputScript m_script;
    std::string m_events;
    std::string m_dragSlider;  ///< path of the slider the pointer is dragging
    std::string m_dragStick;   ///< path of the on-screen joystick the pointer holds
};

}  // namespace engine::window
