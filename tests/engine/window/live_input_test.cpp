// A window's pointer on the on-screen joystick: a press holds the stick, which follows the
// pointer with the knob under it and leans fully towards a pointer beyond its base; letting
// go centres it; a press beside it does not take it.
#include "engine/window/live_input.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/engine.h"
#include "engine/probe.h"
#include "engine/scene/registry.h"
#include "engine/ui/controls.h"
#include "engine/ui/joystick.h"
#include "engine/window/window.h"

namespace live_input_test {
namespace {

// A 200 x 200 stick from canvas pixel (100, 100): centre (200, 200), the knob travels 60.
constexpr const char* kStick = R"([{"name": "Stick", "components": [
    {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
     "anchoredPosition": [100, 100], "sizeDelta": [200, 200]},
    {"type": "Image"}, {"type": "Joystick"}]}])";

class LiveInputTest : public engine_test::WorldTest {
protected:
    LiveInputTest() { engine::RegisterEngineTypes(registry); }
    /// One frame with the pointer at point, the button held or not (pressed: it went down).
    void Frame(engine::Vec2 point, bool down, bool pressed) {
        engine::window::FrameInput in;
        in.hasPointer = true;
        in.pointer = point;
        in.pointerDown = down;
        in.pointerPressed = pressed;
        live.Feed(*world, in, point);
        Step();
    }
    const engine::Joystick& Stick() const { return *Obj("/Stick")->GetComponent<engine::Joystick>(); }
    engine::window::LiveInput live;
};

TEST_F(LiveInputTest, APressHoldsTheStickUntilTheButtonIsLetGo) {
    Load(kStick);
    const struct {
        float x, y;
        bool down, pressed;
        float horizontal, vertical;
    } steps[] = {
        {230, 200, true, true, 0.5f, 0},              // pressed half-way to the right
        {200, 140, true, false, 0, -1},               // dragged to the bottom of the knob's travel
        {800, 200, true, false, 1, 0},                // far beyond the base: fully right
        {320, 320, true, false, 0.70710678f, 0.70710678f},  // up-right, beyond the base
        {1000, 1000, false, false, 0, 0},             // let go anywhere: centred
        {205, 200, false, false, 0, 0},               // moving over it without a press does nothing
    };
    for (const auto& s : steps) {
        Frame({s.x, s.y}, s.down, s.pressed);
        EXPECT_NEAR(Stick().Horizontal(), s.horizontal, 1e-4f) << s.x << "," << s.y;
        EXPECT_NEAR(Stick().Vertical(), s.vertical, 1e-4f) << s.x << "," << s.y;
    }
}

TEST_F(LiveInputTest, APressBesideTheStickDoesNotTakeIt) {
    Load(kStick);
    Frame({400, 200}, true, true);
    Frame({260, 200}, true, false);  // dragged over the stick while held
    EXPECT_EQ(Stick().Horizontal(), 0);
    EXPECT_EQ(live.LastEvents().find("joystick"), std::string::npos) << live.LastEvents();
}

TEST_F(LiveInputTest, ASliderTallerThanWideFollowsThePointerUpwards) {
    // The mission's zoom slider is 60 x 600: from canvas pixel (100, 100), its value runs with y.
    Load(R"([{"name": "Zoom", "components": [
        {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
         "anchoredPosition": [100, 100], "sizeDelta": [60, 600]},
        {"type": "Image"}, {"type": "Slider", "minValue": 0, "maxValue": 2}]}])");
    const engine::Slider& zoom = *Obj("/Zoom")->GetComponent<engine::Slider>();
    Frame({130, 250}, true, true);
    EXPECT_NEAR(zoom.GetValue(), 0.5f, 1e-5f);
    Frame({90, 700}, true, false);  // beside it, still held: only the height counts
    EXPECT_NEAR(zoom.GetValue(), 2, 1e-5f);
}

}  // namespace
}  // namespace live_input_test
