#pragma once
// Named input: axes, keys and buttons, fed by input scripts in headless runs and by a window
// later. "Pressed this frame" is true only in the frame in which the key or button went down.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/core/value.h"
#include "engine/core/math.h"
#include "engine/scene/service.h"

namespace engine {

class World;

struct InputEvent {
    enum class Kind { Axis, Key, Button, Quit, Click, Slider, Toggle, Pointer, Joystick, Touch };
    uint64_t frame = 0;
    Kind kind = Kind::Axis;
    std::string name;  ///< axes, keys and buttons; the control's object path for UI events
    float value = 0;   ///< axes and sliders; a joystick's horizontal deflection
    float value2 = 0;  ///< a joystick's vertical deflection
    bool down = false; ///< keys and buttons; the value of a toggle event; a touch that is down
    Vec2 point;        ///< pointer or touch position, canvas pixels from the bottom-left corner
};

/// The phase of a touch in the current frame.
enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

/// One finger on the screen: where it is, how far it moved since the last frame (pixels).
struct Touch {
    Vec2 position;
    Vec2 deltaPosition;
    TouchPhase phase = TouchPhase::Began;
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

/// The input of a world: named axes, keys and buttons, the pointer and the screen, and the
/// script that feeds them in a headless run (applied in step 1 of each frame).
class InputService final : public Service {
public:
    explicit InputService(World& world) : m_world(world) {}

    /// Where events that press UI controls go (the UI module's ApplyUiInputEvent).
    using UiEventHandler = void (*)(World& world, const InputEvent& event);
    void SetUiEventHandler(UiEventHandler handler) { m_uiHandler = handler; }
    /// The script whose events are applied from now on (not owned; null for none).
    void SetScript(const InputScript* script) {
        m_script = script;
        m_nextEvent = 0;
    }
    void OnFrameInput() override;

    /// The screen in pixels (the canvas of the UI, touches); 1080 x 1920 unless set.
    void SetScreenSize(int w, int h) {
        m_screenWidth = w;
        m_screenHeight = h;
    }
    int ScreenWidth() const { return m_screenWidth; }
    int ScreenHeight() const { return m_screenHeight; }

    float GetAxis(const std::string& name) const;       ///< 0 for an axis never set
    bool GetKey(const std::string& name) const;         ///< held
    bool GetKeyDown(const std::string& name) const;     ///< went down this frame
    bool GetButton(const std::string& name) const;
    bool GetButtonDown(const std::string& name) const;

    void SetAxis(const std::string& name, float value) { m_axes[name] = value; }
    void SetKey(const std::string& name, bool down, uint64_t frame);
    void SetButton(const std::string& name, bool down, uint64_t frame);
    /// Starts a frame: a touch that ended last frame is gone, one that began or moved is
    /// stationary until this frame's events move it.
    void SetFrame(uint64_t frame);

    const std::map<std::string, float>& Axes() const { return m_axes; }

    /// The pointer on the canvas (pixels, origin bottom-left); unset until an event moves it.
    bool HasPointer() const { return m_hasPointer; }
    Vec2 PointerPosition() const { return m_pointer; }
    void SetPointerPosition(Vec2 p) {
        m_pointer = p;
        m_hasPointer = true;
    }

    /// Touches: 0 or 1 (input scripts drive the first finger only). A touch that lifted still
    /// counts in the frame it lifted, with phase Ended, and is gone from the next.
    int TouchCount() const { return m_hasTouch ? 1 : 0; }
    Touch GetTouch(int index) const { return index == 0 && m_hasTouch ? m_touch : Touch{}; }
    /// The first finger goes down at, or moves to, position (and the pointer with it).
    void TouchAt(Vec2 position);
    /// The first finger lifts (phase Ended this frame).
    void TouchUp();

    struct State { bool held = false; uint64_t downFrame = 0; };

private:
    World& m_world;
    const InputScript* m_script = nullptr;
    size_t m_nextEvent = 0;
    UiEventHandler m_uiHandler = nullptr;
    int m_screenWidth = 1080, m_screenHeight = 1920;
    Touch m_touch;
    bool m_hasTouch = false;
    uint64_t m_frame = 0;
    std::map<std::string, float> m_axes;
    std::map<std::string, State> m_keys;
    std::map<std::string, State> m_buttons;
    Vec2 m_pointer;
    bool m_hasPointer = false;
};

/// The world's input, made on first use.
InputService& Input(World& world);

}  // namespace engine
