// Touches and the on-screen joystick as input scripts drive them: the phases of the first
// finger frame by frame, the pointer that follows it, joystick deflections held and clamped,
// and the script errors of both events.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/input/input.h"
#include "engine/ui/joystick.h"
#include "engine/ui/raycast.h"
#include "engine/ui_fixture.h"

namespace engine_test {
namespace {

using engine::TouchPhase;

// Runs touch and joystick events from JSON input scripts and checks what the input service, the
// pointer and the Joystick report after each frame. LoadScript parses the text and passes the
// document to InputScript under the name input.json, which error messages then start with. Tests
// with a world install the loaded script first and step afterwards, so frame numbers in a script
// count the steps taken in the test. The tests of malformed events need no world and stop at the
// loader.
bool LoadScript(const std::string& json, engine::InputScript& script, std::string& error) {
    engine::Value doc;
    if (!engine::ParseJson(json, doc, error)) return false;
    return script.LoadValue(doc, "input.json", error);
}

class TouchTest : public UiTest {
protected:
    void SetUp() override {
        Load("[" + Canvas(R"({"name": "Stick", "components": [{"type": "RectTransform",
                 "anchoredPosition": [-300, -600], "sizeDelta": [300, 300]}, {"type": "Image"}, {"type": "Joystick"}]})") +
             "]");
    }
    // A failed ASSERT_TRUE returns from this helper only: the bad script is not installed, but the
    // calling test carries on.
    void Script(const std::string& events) {
        std::string error;
        ASSERT_TRUE(LoadScript(R"({"events": [)" + events + "]}", script, error)) << error;
        engine::Input(*world).SetScript(&script);
    }
    engine::Joystick& Stick() const { return *At<engine::Joystick>("/Canvas/Stick"); }
    // A member, because SetScript gets its address and the steps that play it run after Script()
    // has returned.
    engine::InputScript script;
};

// State expected after one step. With a count of 0 the other fields are fillers and are not
// compared.
struct TouchFrame {
    int count;
    TouchPhase phase;
    engine::Vec2 position;
    engine::Vec2 delta;
};

TEST_F(TouchTest, TheFirstFingerGoesThroughItsPhasesFrameByFrame) {
    Script(R"({"frame": 2, "touch": [100, 200]}, {"frame": 4, "touch": [130, 190]}, {"frame": 5, "touch": [130, 190]},
              {"frame": 7, "touch": null})");
    const std::vector<TouchFrame> expected = {
        {0, TouchPhase::Began, {0, 0}, {0, 0}},              // frame 1: no finger
        {1, TouchPhase::Began, {100, 200}, {0, 0}},          // 2: down
        {1, TouchPhase::Stationary, {100, 200}, {0, 0}},     // 3: held still
        {1, TouchPhase::Moved, {130, 190}, {30, -10}},       // 4: moved
        {1, TouchPhase::Stationary, {130, 190}, {0, 0}},     // 5: moved to where it is: no movement
        {1, TouchPhase::Stationary, {130, 190}, {0, 0}},     // 6
        {1, TouchPhase::Ended, {130, 190}, {0, 0}},          // 7: lifted, still counted
        {0, TouchPhase::Began, {0, 0}, {0, 0}},              // 8: gone
    };
    // Step comes before the reads, so row f describes frame f + 1.
    for (size_t f = 0; f < expected.size(); ++f) {
        Step();
        const engine::InputService& in = engine::Input(*world);
        const TouchFrame& e = expected[f];
        ASSERT_EQ(in.TouchCount(), e.count) << "frame " << f + 1;
        // With no finger there is no touch 0 to ask for.
        if (e.count == 0) continue;
        const engine::Touch t = in.GetTouch(0);
        EXPECT_EQ(t.phase, e.phase) << "frame " << f + 1;
        EXPECT_EQ(t.position, e.position) << "frame " << f + 1;
        EXPECT_EQ(t.deltaPosition, e.delta) << "frame " << f + 1;
    }
}

// The stick's centre is (540 - 300, 960 - 600) = (240, 360) on the 1080 x 1920 screen, so the
// touch lands in the middle of its image.
TEST_F(TouchTest, ATouchMovesThePointerSoUiRaycastsSeeIt) {
    Script(R"({"frame": 2, "touch": [240, 360]})");
    Step(2);
    EXPECT_EQ(engine::Input(*world).PointerPosition(), (engine::Vec2{240, 360}));
    EXPECT_TRUE(engine::IsPointerOverUi(*world));  // on the stick's image
}

TEST_F(TouchTest, JoystickValuesHoldUntilTheNextEventAndAreClamped) {
    Script(R"({"frame": 2, "joystick": "/Canvas/Stick", "value": [0.5, -0.25]},
              {"frame": 5, "joystick": "/Canvas/Stick", "value": [3, -7]})");
    Step();
    EXPECT_EQ(Stick().Horizontal(), 0.f);
    // Frames 2 to 4: the value set in frame 2 is still there two frames later without another
    // event.
    Step(3);
    EXPECT_EQ(Stick().Horizontal(), 0.5f);
    EXPECT_EQ(Stick().Vertical(), -0.25f);
    // Frame 5 asks for (3, -7); each axis is clamped to -1..1 by itself, which gives (1, -1).
    Step();
    EXPECT_EQ(Stick().Horizontal(), 1.f);
    EXPECT_EQ(Stick().Vertical(), -1.f);
}

// Both events fall in frame 1, so the second message also shows that an ignored event does not
// stop the ones after it.
TEST_F(TouchTest, AJoystickEventForAnInactiveStickOrAPathWithoutOneDoesNothing) {
    Obj("/Canvas/Stick")->SetActive(false);
    Script(R"({"frame": 1, "joystick": "/Canvas/Stick", "value": [1, 1]},
              {"frame": 1, "joystick": "/Canvas", "value": [1, 1]})");
    Step();
    EXPECT_EQ(Stick().Horizontal(), 0.f);
    const auto& log = world->GetLog().Entries();
    std::vector<std::string> texts;
    for (const auto& e : log) texts.push_back(e.text);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Input: joystick on /Canvas/Stick ignored: the joystick is inactive"),
              texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Input: joystick event: /Canvas has no Joystick"), texts.end());
}

// No step runs, so the warning has to come from loading the scene.
TEST_F(TouchTest, AJoystickWithoutARectTransformIsAWarning) {
    Load(R"([{"name": "Stick", "components": [{"type": "Joystick"}]}])");
    EXPECT_EQ(world->GetLog().Count(engine::LogLevel::Warning), 1u);
}

// The error must start with the path /events/1 plus where, and contain cause somewhere.
struct BadEvent {
    const char* name;
    const char* event;
    const char* where;
    const char* cause;
};

class BadTouchEventTest : public testing::TestWithParam<BadEvent> {};

TEST_P(BadTouchEventTest, StopsTheScriptAtItsJsonPath) {
    engine::InputScript script;
    std::string error;
    // A valid event comes first, so the faulty one has index 1 and a path that always said 0 would
    // fail.
    EXPECT_FALSE(LoadScript(std::string(R"({"events": [{"frame": 1, "quit": true}, )") + GetParam().event + "]}",
                            script, error));
    // rfind with position 0 matches only at the start of the string.
    EXPECT_EQ(error.rfind(std::string("input.json: /events/1") + GetParam().where + ": ", 0), 0u) << error;
    EXPECT_NE(error.find(GetParam().cause), std::string::npos) << error;
}

// TouchTooFar uses 1e39, which is beyond the largest float (about 3.4e38) though it is a valid
// JSON number.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadTouchEventTest,
    testing::Values(
        BadEvent{"TouchOneNumber", R"({"frame": 2, "touch": [1]})", "/touch", "expected [x, y]"},
        BadEvent{"TouchTrue", R"({"frame": 2, "touch": true})", "/touch", "or null to lift"},
        BadEvent{"TouchTooFar", R"({"frame": 2, "touch": [1e39, 0]})", "/touch", "expected [x, y]"},
        BadEvent{"TouchWithValue", R"({"frame": 2, "touch": [1, 2], "value": 1})", "/value",
                 "unknown key for this kind of event"},
        BadEvent{"JoystickWithoutValue", R"({"frame": 2, "joystick": "/J"})", "/value", "missing required key"},
        BadEvent{"JoystickOneValue", R"({"frame": 2, "joystick": "/J", "value": 1})", "/value",
                 "expected [horizontal, vertical]"},
        BadEvent{"JoystickRelativePath", R"({"frame": 2, "joystick": "J", "value": [0, 0]})", "/joystick",
                 "expected an object path"},
        BadEvent{"JoystickAndTouch", R"({"frame": 2, "touch": null, "joystick": "/J", "value": [0, 0]})", "/touch",
                 "this one also has joystick"}),
    [](const testing::TestParamInfo<BadEvent>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace engine_test
