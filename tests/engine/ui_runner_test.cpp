// The UI through the ember command line: a bad event binding fails the load with exit status
// 3, and an input script's clicks reach the game's panel group in the dumps.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>

#include "ember_run.h"

namespace ui_runner_test {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// A blackout panel whose state a close button switches off; a second button lies under the
// open blackout.
constexpr const char* kScene = R"({"format": "ember-scene/1", "name": "ui", "objects": [
    {"name": "Canvas", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1],
                                       "sizeDelta": [0, 0]}],
     "children": [
        {"name": "Hidden", "components": [{"type": "RectTransform"}, {"type": "Button", "onClick": [
            {"object": "/Canvas/Blackout", "component": "CanvasGroupState", "method": "ForceOpen", "args": [true]}]}]},
        {"name": "Blackout", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1],
                                             "sizeDelta": [0, 0]},
                                            {"type": "CanvasGroup"}, {"type": "CanvasGroupState"}, {"type": "Image"}],
         "children": [{"name": "Close", "components": [{"type": "RectTransform", "anchoredPosition": [0, 400]},
             {"type": "Button", "onClick": [
                 {"object": "/Canvas/Blackout", "component": "CanvasGroupState", "method": "ForceOpen",
                  "args": [false]}]}]}]}]}
]})";

// Frame 1 clicks the button under the open blackout, frame 2 the close button on it, and frame 3
// the same close button once its panel has shut, so one script covers a covered click, a click
// that lands and a click on a group that no longer takes raycasts.
constexpr const char* kInput = R"({"events": [
    {"frame": 1, "click": "/Canvas/Hidden"},
    {"frame": 2, "click": "/Canvas/Blackout/Close"},
    {"frame": 3, "click": "/Canvas/Blackout/Close"}
]})";

using ember_run::ReadText;

class UiRunnerTest : public ember_run::EmberRunTest {
protected:
    // Returns the exit status and hands the error output back through err. This overload hides the
    // base one, so the inner call has to name EmberRunTest to reach it.
    int Ember(const std::string& args, std::string& err) const {
        const ember_run::Result r = EmberRunTest::Ember(args);
        err = r.err;
        return r.status;
    }
};

TEST_F(UiRunnerTest, ABadBindingFailsRunAndValidateWithItsJsonPath) {
    std::string scene = kScene;
    const std::string good = R"("args": [false])";
    // Checked first because replace throws when given npos, which would hide that the scene text
    // had changed. The pattern occurs once, on the Close button; Hidden's binding passes true.
    ASSERT_NE(scene.find(good), std::string::npos);
    scene.replace(scene.find(good), good.size(), R"("args": [0])");
    Write("scene.json", scene);
    // Both commands must refuse the scene with the same status and the same text, so a binding is
    // type-checked at load, before a click could call it.
    for (const char* cmd : {"validate scene.json", "run scene.json --frames 1 --prefs prefs.sqlite"}) {
        std::string err;
        EXPECT_EQ(Ember(cmd, err), 3) << cmd;
        // The path counts from zero: Canvas is objects/0, Blackout its children/1, Close that
        // one's children/0, and the Button is components/1 after the RectTransform.
        EXPECT_EQ(err,
                  "scene.json: /objects/0/children/1/children/0/components/1/onClick/0/args/0: expected a boolean, got "
                  "an integer\n")
            << cmd;
    }
}

TEST_F(UiRunnerTest, ClicksReachOnlyWhatLiesInFront) {
    Write("scene.json", kScene);
    Write("input.json", kInput);
    std::string err;
    ASSERT_EQ(Ember("run scene.json --frames 3 --input input.json --dump-at 1,2,3 --prefs prefs.sqlite --quiet", err),
              0)
        << err;
    // The whole error output is compared, so the missing line for frame 2 matters: that click was
    // delivered without a message.
    EXPECT_EQ(err,
              "[frame 1] info: Input: click on /Canvas/Hidden ignored: it is covered by /Canvas/Blackout\n"
              "[frame 3] info: Input: click on /Canvas/Blackout/Close ignored: its panel group does not block "
              "raycasts\n");
    // Blackout is the Canvas's second child, and its CanvasGroup is component 1, behind the
    // RectTransform.
    auto group = [&](int frame) {
        const Json d = Json::parse(ReadText(dir / "out" / ("state-" + std::to_string(frame) + ".json")));
        return d["objects"][0]["children"][1]["components"][1]["fields"];
    };
    EXPECT_EQ(group(1), Json::parse(R"({"alpha": 1, "blocksRaycasts": true, "interactable": true})"));
    // Closing clears alpha and blocksRaycasts but leaves interactable true; the cleared
    // blocksRaycasts is what turns the click of frame 3 away.
    EXPECT_EQ(group(2), Json::parse(R"({"alpha": 0, "blocksRaycasts": false, "interactable": true})"));
    EXPECT_EQ(group(3), group(2));
}

}  // namespace
}  // namespace ui_runner_test
