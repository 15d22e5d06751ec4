// UI events of input scripts: what they look like, the bad ones with their JSON paths, and how
// a frame applies them to buttons, toggles and sliders, refusing controls that are inactive,
// not interactable or out of the raycast's reach.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/input/input.h"
#include "engine/ui_fixture.h"

namespace engine_test {
namespace {

using engine::InputEvent;
using engine::InputScript;
using Kind = engine::InputEvent::Kind;
using Strings = std::vector<std::string>;

// Covers scripted UI input from the JSON text to its effect on the controls. The script tests
// parse text through LoadScript and look at the resulting events or at the error, without a world.
// The UiInputTest fixtures load a small canvas, hand a script to the world's input service, step
// some frames and then check the Receiver's records, the state of the controls and the "Input: "
// lines in the log. Text that is not valid JSON fails before the script is touched.
bool LoadScript(const std::string& json, InputScript& script, std::string& error) {
    engine::Value doc;
    if (!engine::ParseJson(json, doc, error)) return false;
    return script.LoadValue(doc, "input.json", error);
}

TEST(UiInputScriptTest, ReadsEveryUiEvent) {
    InputScript script;
    std::string error;
    ASSERT_TRUE(LoadScript(R"({"events": [
        {"frame": 3, "click": "/Canvas/Play"},
        {"frame": 4, "slider": "/Canvas/Zoom", "value": 0.25},
        {"frame": 5, "toggle": "/Canvas/IR", "value": true},
        {"frame": 6, "pointer": [12.5, -3]}
    ]})",
                           script, error))
        << error;
    const auto& e = script.Events();
    // An ASSERT, since the lines below index up to e[3] and must not run on a shorter list.
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[0].kind, Kind::Click);
    EXPECT_EQ(e[0].name, "/Canvas/Play");
    EXPECT_EQ(e[1].kind, Kind::Slider);
    // 0.25, like 12.5 and -3 below, is exact in a 32-bit float, so plain equality is enough.
    EXPECT_EQ(e[1].value, 0.25f);
    EXPECT_EQ(e[2].kind, Kind::Toggle);
    // A toggle's "value" is stored in down, while a slider's is stored in value. The control's
    // path goes to name and a pointer's coordinates go to point.
    EXPECT_TRUE(e[2].down);
    EXPECT_EQ(e[3].kind, Kind::Pointer);
    EXPECT_EQ(e[3].point, (engine::Vec2{12.5f, -3}));
}

// One row per faulty event. event is a whole JSON object, where is the path below that event, and
// cause is a part of the message.
struct BadUiEvent {
    const char* name;
    const char* event;
    const char* where;
    const char* cause;
};

class BadUiEventTest : public testing::TestWithParam<BadUiEvent> {};

TEST_P(BadUiEventTest, StopsTheScriptAtItsJsonPath) {
    const BadUiEvent& c = GetParam();
    InputScript script;
    std::string error;
    // A valid quit event comes first, so the faulty one has index 1 and the test also shows that
    // the index is counted. A fault at "/click" must give a message starting with "input.json:
    // /events/1/click: ".
    EXPECT_FALSE(
        LoadScript(std::string(R"({"events": [{"frame": 1, "quit": true}, )") + c.event + "]}", script, error));
    EXPECT_EQ(error.rfind(std::string("input.json: /events/1") + c.where + ": ", 0), 0u) << error;
    EXPECT_NE(error.find(c.cause), std::string::npos) << error;
}

// A missing key is reported at the path it would have had, so SliderWithoutValue expects "/value"
// and ClickWithoutFrame "/frame". An event holds one kind of action: in ClickAndAxis the second
// kind is the error, reported at "/click". 1e39 is a valid JSON number but exceeds the largest
// float, so it counts as not finite.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadUiEventTest,
    testing::Values(
        BadUiEvent{"RelativePath", R"({"frame": 2, "click": "Canvas/Play"})", "/click", "expected an object path"},
        BadUiEvent{"EmptyStep", R"({"frame": 2, "click": "/Canvas//Play"})", "/click", "expected an object path"},
        BadUiEvent{"DotStep", R"({"frame": 2, "click": "/Canvas/../Play"})", "/click", "expected an object path"},
        BadUiEvent{"TrailingSlash", R"({"frame": 2, "click": "/Canvas/"})", "/click", "expected an object path"},
        BadUiEvent{"RootOnly", R"({"frame": 2, "click": "/"})", "/click", "expected an object path"},
        BadUiEvent{"PathNotAString", R"({"frame": 2, "toggle": 3, "value": true})", "/toggle",
                   "expected an object path"},
        BadUiEvent{"ValueOnAClick", R"({"frame": 2, "click": "/B", "value": 1})", "/value",
                   "unknown key for this kind of event"},
        BadUiEvent{"SliderWithoutValue", R"({"frame": 2, "slider": "/S"})", "/value", "missing required key"},
        BadUiEvent{"SliderValueNotANumber", R"({"frame": 2, "slider": "/S", "value": "half"})", "/value",
                   "expected a finite number"},
        BadUiEvent{"SliderValueTooLarge", R"({"frame": 2, "slider": "/S", "value": 1e39})", "/value",
                   "expected a finite number"},
        BadUiEvent{"ToggleValueNotABoolean", R"({"frame": 2, "toggle": "/T", "value": 1})", "/value",
                   "expected a boolean"},
        BadUiEvent{"ToggleDown", R"({"frame": 2, "toggle": "/T", "down": true})", "/down",
                   "unknown key for this kind of event"},
        BadUiEvent{"PointerOneNumber", R"({"frame": 2, "pointer": [1]})", "/pointer", "expected [x, y]"},
        BadUiEvent{"PointerNotNumbers", R"({"frame": 2, "pointer": ["a", 2]})", "/pointer", "expected [x, y]"},
        BadUiEvent{"PointerWithValue", R"({"frame": 2, "pointer": [1, 2], "value": 3})", "/value",
                   "unknown key for this kind of event"},
        BadUiEvent{"ClickAndAxis", R"({"frame": 2, "axis": "H", "click": "/B"})", "/click", "this one also has axis"},
        BadUiEvent{"ClickWithoutFrame", R"({"click": "/B"})", "/frame", "missing required key"}),
    [](const testing::TestParamInfo<BadUiEvent>& i) { return std::string(i.param.name); });

/// A mission-like screen: a play button, an IR toggle and a zoom slider, each bound to a
/// Receiver; a blackout panel over everything whose group starts closed (not blocking).
class UiInputTest : public UiTest {
protected:
    // Runs before each test, so each starts with the toggle off and the slider at 0. Play and IR
    // sit 300 below and above the centre and don't overlap. Zoom has no RectTransform on purpose,
    // and Icon lies over the middle of Play. Blackout comes last and covers them all, but lets
    // clicks through until a test makes its group block. The Probe on /Menu records the frame's
    // callbacks, against which the timing of events can be checked.
    void SetUp() override {
        Load(R"([{"name": "Menu", "components": [{"type": "Receiver"}, {"type": "Probe"}]},)" + Canvas(R"(
            {"name": "Play", "components": [{"type": "RectTransform", "anchoredPosition": [0, -300]},
             {"type": "Image"}, {"type": "Button", "onClick": [
                 {"object": "/Menu", "component": "Receiver", "method": "Say", "args": ["play"]}]}],
             "children": [{"name": "Icon", "components": [{"type": "RectTransform", "sizeDelta": [20, 20]},
                          {"type": "Image"}]}]},
            {"name": "IR", "components": [{"type": "RectTransform", "anchoredPosition": [0, 300]},
             {"type": "Toggle", "onValueChanged": [
                 {"object": "/Menu", "component": "Receiver", "method": "Say", "args": ["ir"]}]}]},
            {"name": "Zoom", "components": [{"type": "Slider", "onValueChanged": [
                 {"object": "/Menu", "component": "Receiver", "method": "Say", "args": ["zoom"]}]}]},
            {"name": "Blackout", "components": [{"type": "RectTransform", "anchorMin": [0, 0],
             "anchorMax": [1, 1], "sizeDelta": [0, 0]}, {"type": "CanvasGroup", "blocksRaycasts": false},
             {"type": "Image", "color": [0, 0, 0, 1]}]}
        )") + "]");
    }
    /// Runs the script for frames 1..frames and returns the Receiver's and Probe's records of frame.
    void Run(const std::string& events, int frames = 2) {
        std::string error;
        // A failed ASSERT leaves Run but not the test that called it, so the test goes on with no
        // script set or step taken by this call.
        ASSERT_TRUE(LoadScript(R"({"events": [)" + events + "]}", script, error)) << error;
        engine::Input(*world).SetScript(&script);
        Step(frames);
    }
    // Returns warnings as well as infos: just errors are left out.
    // PathsWithoutTheirControlAreWarnings depends on that.
    std::vector<std::string> Infos() const {
        std::vector<std::string> out;
        for (const auto& e : world->GetLog().Entries())
            if (e.level != engine::LogLevel::Error && e.text.rfind("Input: ", 0) == 0) out.push_back(e.text);
        return out;
    }
    // A member because SetScript is given its address; a local in Run would be gone by the time a
    // test steps the world again.
    InputScript script;
};

TEST_F(UiInputTest, EventsPressControlsInStepOneOfTheirFrame) {
    // The three events share a frame, and the expected records keep the script's order: play, ir,
    // zoom, all ahead of the frame's FixedUpdate.
    Run(R"({"frame": 2, "click": "/Canvas/Play"}, {"frame": 2, "toggle": "/Canvas/IR", "value": true},
           {"frame": 2, "slider": "/Canvas/Zoom", "value": 0.5})");
    // Before frame 2's Update of the probe on the same object.
    EXPECT_EQ(EventsIn(2), (Strings{"Menu:Say play", "Menu:Say ir", "Menu:Say zoom", "Menu:FixedUpdate", "Menu:Update",
                                    "Menu:LateUpdate", "Menu:OnGUI"}));
    EXPECT_TRUE(At<engine::Toggle>("/Canvas/IR")->IsOn());
    EXPECT_EQ(At<engine::Slider>("/Canvas/Zoom")->GetValue(), 0.5f);
    EXPECT_TRUE(Infos().empty());
}

TEST_F(UiInputTest, ValuesThatChangeNothingFireNothingAndAClickFlipsAToggle) {
    // The toggle starts off, so setting it to false fires nothing. The three clicks in frame 2
    // then take it on, off and on again: three records, and it ends on. Clicks merged within a
    // frame would give a count of 1.
    Run(R"({"frame": 1, "toggle": "/Canvas/IR", "value": false}, {"frame": 1, "slider": "/Canvas/Zoom", "value": -4},
           {"frame": 2, "click": "/Canvas/IR"}, {"frame": 2, "click": "/Canvas/IR"}, {"frame": 2, "click": "/Canvas/IR"})");
    EXPECT_EQ(Count("Menu:Say ir"), 3);
    EXPECT_EQ(Count("Menu:Say zoom"), 0) << "the slider clamps -4 to its 0, where it already is";
    EXPECT_TRUE(At<engine::Toggle>("/Canvas/IR")->IsOn());
}

struct Refused {
    const char* name;
    // Runs on the loaded scene before the script does and breaks the one condition that the row is
    // about.
    std::function<void(engine::World&)> setUp;
    const char* event;
    // The complete log line, compared for equality, so a change in the wording has to be made here
    // too.
    const char* info;
};

class RefusedTest : public UiInputTest, public testing::WithParamInterface<Refused> {};

template <class T>
T* Control(engine::World& w, const std::string& path) {
    // The object is used without a check, so the path must exist in the scene built by SetUp.
    return w.FindByPath(path)->GetComponent<T>();
}

TEST_P(RefusedTest, DoesNothingAndSaysWhy) {
    const Refused& c = GetParam();
    // Done before the mark, so records caused by the change itself are not taken for effects of
    // the event.
    c.setUp(*world);
    const size_t mark = Mark();
    Run(c.event, 1);
    // Just the "Say" records would come from a control's listeners; the Probe's callbacks are
    // expected to go on in the stepped frame.
    for (const std::string& e : EventsSince(mark)) EXPECT_EQ(e.find("Say"), std::string::npos) << e;
    // The state is checked too, since a control could change without calling its listeners.
    EXPECT_FALSE(At<engine::Toggle>("/Canvas/IR")->IsOn());
    EXPECT_EQ(At<engine::Slider>("/Canvas/Zoom")->GetValue(), 0.f);
    ASSERT_EQ(Infos().size(), 1u);
    EXPECT_EQ(Infos()[0], c.info);
    EXPECT_EQ(world->GetLog().Entries().back().level, engine::LogLevel::Info);
}

// The messages tell a control's own state from its surroundings. Switching off /Canvas makes IR
// inactive, while SetEnabled(false) on the slider reports it as disabled. A group added to /Canvas
// applies to the controls below it, and one that lets raycasts through makes them unreachable. In
// the last row Blackout is no parent of Play; it refuses the click because it lies on top and now
// blocks.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedTest,
    testing::Values(
        Refused{"InactiveObject", [](engine::World& w) { w.FindByPath("/Canvas/Play")->SetActive(false); },
                R"({"frame": 1, "click": "/Canvas/Play"})",
                "Input: click on /Canvas/Play ignored: the control is inactive"},
        Refused{"InactiveParent", [](engine::World& w) { w.FindByPath("/Canvas")->SetActive(false); },
                R"({"frame": 1, "toggle": "/Canvas/IR", "value": true})",
                "Input: toggle on /Canvas/IR ignored: the control is inactive"},
        Refused{"DisabledControl",
                [](engine::World& w) { Control<engine::Slider>(w, "/Canvas/Zoom")->SetEnabled(false); },
                R"({"frame": 1, "slider": "/Canvas/Zoom", "value": 1})",
                "Input: slider on /Canvas/Zoom ignored: the control is disabled"},
        Refused{"NotInteractable",
                [](engine::World& w) { Control<engine::Button>(w, "/Canvas/Play")->SetInteractable(false); },
                R"({"frame": 1, "click": "/Canvas/Play"})",
                "Input: click on /Canvas/Play ignored: the control is not interactable"},
        Refused{"GroupNotInteractable",
                [](engine::World& w) {
                    w.FindByPath("/Canvas")->AddComponent<engine::CanvasGroup>()->SetInteractable(false);
                },
                R"({"frame": 1, "slider": "/Canvas/Zoom", "value": 1})",
                "Input: slider on /Canvas/Zoom ignored: its panel group is not interactable"},
        Refused{"GroupLetsRaycastsThrough",
                [](engine::World& w) {
                    w.FindByPath("/Canvas")->AddComponent<engine::CanvasGroup>()->SetBlocksRaycasts(false);
                },
                R"({"frame": 1, "toggle": "/Canvas/IR", "value": true})",
                "Input: toggle on /Canvas/IR ignored: its panel group does not block raycasts"},
        Refused{"CoveredByABlockingGroup",
                [](engine::World& w) { Control<engine::CanvasGroup>(w, "/Canvas/Blackout")->SetBlocksRaycasts(true); },
                R"({"frame": 1, "click": "/Canvas/Play"})",
                "Input: click on /Canvas/Play ignored: it is covered by /Canvas/Blackout"}),
    [](const testing::TestParamInfo<Refused>& i) { return std::string(i.param.name); });

TEST_F(UiInputTest, AControlReachesItsClickThroughItsOwnChildrenAndOpenGroups) {
    // The blackout's group does not block: the click goes through it. The button's own icon
    // lies over the button's centre and counts as the button.
    Run(R"({"frame": 1, "click": "/Canvas/Play"})", 1);
    EXPECT_EQ(Count("Menu:Say play"), 1);
    // A control without a RectTransform has no place on the canvas that could be covered.
    At<engine::CanvasGroup>("/Canvas/Blackout")->SetBlocksRaycasts(true);
    // The world has already run frame 1, so this single step is frame 2 and the event must carry
    // that number. Run loads the new script and sets it again.
    Run(R"({"frame": 2, "slider": "/Canvas/Zoom", "value": 1})", 1);
    EXPECT_EQ(At<engine::Slider>("/Canvas/Zoom")->GetValue(), 1.f);
}

TEST_F(UiInputTest, PathsWithoutTheirControlAreWarnings) {
    // Blackout exists but has just a CanvasGroup and an Image, and a click needs a Button or a
    // Toggle. Four events in one frame give four warnings, so a bad path doesn't stop the events
    // after it.
    Run(R"({"frame": 1, "click": "/Canvas/Gone"}, {"frame": 1, "click": "/Canvas/Blackout"},
           {"frame": 1, "slider": "/Canvas/IR", "value": 1}, {"frame": 1, "toggle": "/Canvas/Play", "value": true})",
        1);
    EXPECT_EQ(Infos(), (Strings{"Input: click event: no object at path \"/Canvas/Gone\"",
                                "Input: click event: /Canvas/Blackout has no Button or Toggle",
                                "Input: slider event: /Canvas/IR has no Slider",
                                "Input: toggle event: /Canvas/Play has no Toggle"}));
    EXPECT_EQ(world->GetLog().Count(engine::LogLevel::Warning), 4u);
}

TEST_F(UiInputTest, PointerEventsMoveThePointer) {
    // Before a script moves it there is no pointer at all, so HasPointer has to be asked before
    // the position means anything.
    EXPECT_FALSE(engine::Input(*world).HasPointer());
    Run(R"({"frame": 2, "pointer": [540, 660]})", 2);
    EXPECT_TRUE(engine::Input(*world).HasPointer());
    EXPECT_EQ(engine::Input(*world).PointerPosition(), (engine::Vec2{540, 660}));
}

}  // namespace
}  // namespace engine_test
