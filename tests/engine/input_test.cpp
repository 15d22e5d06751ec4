// Input scripts: what a valid script holds, every kind of bad event with its JSON path, and how
// the world applies the events frame by frame.
#include "engine/engine.h"
#include "engine/input/input.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/value.h"
#include "engine/scene/world.h"
#include "engine/scene/component.h"
#include "engine/scene/registry.h"

namespace input_test {
namespace {

namespace fs = std::filesystem;
using engine::InputEvent;
using engine::InputScript;
using Kind = engine::InputEvent::Kind;

// Tests input scripts on their own and then inside a running world. On their own, JSON goes
// through LoadScript and the resulting events or the error are examined; "input.json" is just a
// label in the messages. In a world, an InputWatcher notes what the input service answers during
// Start, Update and LateUpdate, and the tests compare those notes frame by frame. There the
// fixture first loads a scene with one watcher, then Script attaches the events, and only then
// does Step run frames, numbered from 1.
bool LoadScript(const std::string& json, InputScript& script, std::string& error) {
    engine::Value doc;
    if (!engine::ParseJson(json, doc, error)) return false;
    return script.LoadValue(doc, "input.json", error);
}

TEST(InputScriptTest, ReadsEveryKindOfEvent) {
    InputScript script;
    std::string error;
    ASSERT_TRUE(LoadScript(R"({"events": [
        {"frame": 10, "axis": "Horizontal", "value": -0.5},
        {"frame": 10, "key": "escape", "down": true},
        {"frame": 30, "button": "Fire1", "down": true},
        {"frame": 31, "button": "Fire1", "down": false},
        {"frame": 40, "axis": "Vertical", "value": 1},
        {"frame": 99, "quit": true}
    ]})",
                           script, error))
        << error;
    const auto& e = script.Events();
    ASSERT_EQ(e.size(), 6u);
    EXPECT_EQ(e[0].frame, 10u);
    EXPECT_EQ(e[0].kind, Kind::Axis);
    EXPECT_EQ(e[0].name, "Horizontal");
    // Written exactly in binary, like the other values here, so it can be compared without a
    // tolerance.
    EXPECT_EQ(e[0].value, -0.5f);
    EXPECT_EQ(e[1].kind, Kind::Key);
    EXPECT_EQ(e[1].name, "escape");
    EXPECT_TRUE(e[1].down);
    EXPECT_EQ(e[2].kind, Kind::Button);
    EXPECT_TRUE(e[2].down);
    EXPECT_FALSE(e[3].down);
    EXPECT_EQ(e[4].value, 1.f);
    EXPECT_EQ(e[5].kind, Kind::Quit);
    EXPECT_EQ(e[5].frame, 99u);

    // Loading into the same script replaces its six events instead of adding to them, and an empty
    // list is a valid script.
    ASSERT_TRUE(LoadScript(R"({"events": []})", script, error)) << error;
    EXPECT_TRUE(script.Events().empty());
}

// Sorting by frame has to be stable. The file's frames 5, 2, 5, 2 come out as 2, 2, 5, 5, with the
// axis event before the key event in frame 2 and value 1 before value 3 in frame 5. Swapping
// equals would change which value an axis ends the frame with.
TEST(InputScriptTest, EventsInAnyOrderAreWalkedByFrameKeepingFileOrderWithinAFrame) {
    InputScript script;
    std::string error;
    ASSERT_TRUE(LoadScript(R"({"events": [
        {"frame": 5, "axis": "A", "value": 1},
        {"frame": 2, "axis": "A", "value": 2},
        {"frame": 5, "axis": "A", "value": 3},
        {"frame": 2, "key": "k", "down": true}
    ]})",
                           script, error))
        << error;
    std::vector<std::pair<uint64_t, std::string>> got;
    // Packs name and value into one string: the axis event with value 2 becomes "A2". The key
    // event carries no value, so its 0 gives "k0".
    for (const InputEvent& e : script.Events()) got.emplace_back(e.frame, e.name + std::to_string(int(e.value)));
    EXPECT_EQ(got, (std::vector<std::pair<uint64_t, std::string>>{{2, "A2"}, {2, "k0"}, {5, "A1"}, {5, "A3"}}));
}

struct BadScript {
    const char* name;
    const char* json;
    // JSON path expected directly after the file name.
    const char* where;
    // Part of the message; the rest of the wording is not compared.
    const char* cause;
};

class BadScriptTest : public testing::TestWithParam<BadScript> {};

TEST_P(BadScriptTest, NamesTheFileThePathAndTheCause) {
    const BadScript& c = GetParam();
    InputScript script;
    std::string error;
    // One event is loaded first, so that the last check shows a failed load discarding earlier
    // events, not merely adding none. Input bindings behave the other way round and keep what they
    // had.
    ASSERT_TRUE(LoadScript(R"({"events": [{"frame": 1, "quit": true}]})", script, error)) << error;
    EXPECT_FALSE(LoadScript(c.json, script, error));
    // The closing ": " marks the end of the path. Without it a row that expects /events/0 would
    // also accept an error at /events/0/frame.
    EXPECT_EQ(error.rfind(std::string("input.json: ") + c.where + ": ", 0), 0u) << error;
    EXPECT_NE(error.find(c.cause), std::string::npos) << error;
    EXPECT_TRUE(script.Events().empty()) << "a rejected script keeps no events";
}

// An event with two kinds is reported at the second one, /events/0/key, and the cause names the
// first. Keys are checked against the kind of event, so "value" is fine on an axis but unknown on
// a key. Positions count from 0, which puts a fault in the third event at /events/2. As a JSON
// number 1e39 is valid, yet too large for a float. Row names become parts of test names and must
// be unique, without spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadScriptTest,
    testing::Values(
        BadScript{"NotAnObject", R"([])", "/", "expected an object"},
        BadScript{"UnknownTopLevelKey", R"({"events": [], "speed": 2})", "/speed", "unknown key"},
        BadScript{"MissingEvents", R"({})", "/events", "missing required key"},
        BadScript{"EventsNotAnArray", R"({"events": {}})", "/events", "expected an array"},
        BadScript{"EventNotAnObject", R"({"events": [{"frame": 1, "quit": true}, 7]})", "/events/1",
                  "expected an object"},
        BadScript{"MissingFrame", R"({"events": [{"axis": "H", "value": 1}]})", "/events/0/frame",
                  "missing required key"},
        BadScript{"FrameZero", R"({"events": [{"frame": 0, "quit": true}]})", "/events/0/frame",
                  "expected a frame number of at least 1"},
        BadScript{"NegativeFrame", R"({"events": [{"frame": -3, "quit": true}]})", "/events/0/frame",
                  "expected a frame number"},
        BadScript{"FractionalFrame", R"({"events": [{"frame": 1.5, "quit": true}]})", "/events/0/frame",
                  "expected a frame number"},
        BadScript{"FrameAsString", R"({"events": [{"frame": "1", "quit": true}]})", "/events/0/frame",
                  "expected a frame number"},
        BadScript{"NoKind", R"({"events": [{"frame": 1, "value": 1}]})", "/events/0",
                  "expected one of the keys axis, key, button or quit"},
        BadScript{"TwoKinds", R"({"events": [{"frame": 1, "axis": "H", "key": "k", "value": 1}]})", "/events/0/key",
                  "this one also has axis"},
        BadScript{"UnknownKeyOfAnAxis", R"({"events": [{"frame": 1, "axis": "H", "value": 1, "down": true}]})",
                  "/events/0/down", "unknown key for this kind of event"},
        BadScript{"ValueOnAKey", R"({"events": [{"frame": 1, "key": "k", "down": true, "value": 1}]})",
                  "/events/0/value", "unknown key for this kind of event"},
        BadScript{"UnknownKeyOfQuit", R"({"events": [{"frame": 1, "quit": true, "now": true}]})", "/events/0/now",
                  "unknown key for this kind of event"},
        BadScript{"QuitFalse", R"({"events": [{"frame": 1, "quit": false}]})", "/events/0/quit", "expected true"},
        BadScript{"EmptyAxisName", R"({"events": [{"frame": 1, "axis": "", "value": 1}]})", "/events/0/axis",
                  "expected a non-empty name"},
        BadScript{"KeyNameNotAString", R"({"events": [{"frame": 1, "key": 27, "down": true}]})", "/events/0/key",
                  "expected a non-empty name"},
        BadScript{"ButtonNameNull", R"({"events": [{"frame": 1, "button": null, "down": true}]})", "/events/0/button",
                  "expected a non-empty name"},
        BadScript{"AxisWithoutValue", R"({"events": [{"frame": 1, "axis": "H"}]})", "/events/0/value",
                  "missing required key"},
        BadScript{"AxisValueAsString", R"({"events": [{"frame": 1, "axis": "H", "value": "1"}]})", "/events/0/value",
                  "expected a finite number"},
        BadScript{"AxisValueTooLargeForAFloat", R"({"events": [{"frame": 1, "axis": "H", "value": 1e39}]})",
                  "/events/0/value", "expected a finite number"},
        BadScript{"KeyWithoutDown", R"({"events": [{"frame": 1, "key": "k"}]})", "/events/0/down",
                  "missing required key"},
        BadScript{"ButtonDownNotABoolean", R"({"events": [{"frame": 2, "button": "Fire1", "down": 1}]})",
                  "/events/0/down", "expected a boolean"},
        BadScript{"BadEventAfterGoodOnes",
                  R"({"events": [{"frame": 1, "quit": true}, {"frame": 2, "axis": "H", "value": 0},
                                 {"frame": 3, "button": "B", "down": "no"}]})",
                  "/events/2/down", "expected a boolean"}),
    [](const testing::TestParamInfo<BadScript>& info) { return std::string(info.param.name); });

TEST(InputScriptTest, FilesThatCannotBeReadOrParsedNameTheFile) {
    std::string pattern = (fs::temp_directory_path() / "ember-input-XXXXXX").string();
    // mkdtemp creates the folder and writes its real name over the six X characters, so pattern
    // has to be a writable string and dir can only be built from it afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path dir(pattern);
    InputScript script;
    std::string error;

    const std::string missing = (dir / "missing.json").string();
    EXPECT_FALSE(script.Load(missing, error));
    EXPECT_EQ(error, missing + ": cannot open file: No such file or directory");

    // A folder does exist, so it needs a message of its own, distinct from that for a missing
    // file.
    EXPECT_FALSE(script.Load(dir.string(), error));
    EXPECT_EQ(error, dir.string() + ": is a folder, not a file");

    const std::string broken = (dir / "broken.json").string();
    std::ofstream(broken) << "{\"events\": [\n  {\"frame\": 1,}\n]}";
    EXPECT_FALSE(script.Load(broken, error));
    EXPECT_EQ(error.rfind(broken + ": line 2, column 15: ", 0), 0u) << error;

    const std::string bad = (dir / "bad.json").string();
    // This text parses, so the error gives a JSON path instead of a line and column.
    std::ofstream(bad) << R"({"events": [{"frame": 1, "axis": "H"}]})";
    EXPECT_FALSE(script.Load(bad, error));
    EXPECT_EQ(error, bad + ": /events/0/value: missing required key");

    const std::string good = (dir / "good.json").string();
    std::ofstream(good) << R"({"events": [{"frame": 4, "quit": true}]})";
    EXPECT_TRUE(script.Load(good, error)) << error;
    EXPECT_EQ(script.Events().size(), 1u);
    // Once the folder exists, the checks above are all EXPECT, which do not leave the test, so a
    // failed one still gets as far as this cleanup.
    fs::remove_all(dir);
}

// ---- the world applies the script ---------------------------------------------------------

/// What a behaviour saw of the input in one call.
struct Seen {
    uint64_t frame;
    // Name of the callback that took the note.
    std::string step;
    float horizontal;
    bool key, keyDown, button, buttonDown;
    // Compares every member, so a single comparison of two vectors covers all five input answers
    // along with the frame and the step. The axis is compared exactly.
    friend bool operator==(const Seen&, const Seen&) = default;
};

// GoogleTest prints both sides of a failed comparison with this operator. Flags appear as 0 or 1,
// held before the slash and pressed after it.
std::ostream& operator<<(std::ostream& os, const Seen& s) {
    return os << "{frame " << s.frame << " " << s.step << " axis " << s.horizontal << " key " << s.key << "/"
              << s.keyDown << " button " << s.button << "/" << s.buttonDown << "}";
}

class InputWatcher : public engine::Behaviour {
public:
    // Grows by one entry per callback for the whole run; SeenIn picks out the ones a test wants.
    std::vector<Seen> seen;
    void Start() override { Look("Start"); }
    void Update() override { Look("Update"); }
    void LateUpdate() override { Look("LateUpdate"); }

private:
    void Look(const char* step) {
        engine::InputService& in = engine::Input(GetWorld());
        // The values are matched to Seen by position. The four flags have the same type, so
        // swapping two of them here would still compile.
        seen.push_back({GetTime().frameCount, step, in.GetAxis("Horizontal"), in.GetKey("escape"),
                        in.GetKeyDown("escape"), in.GetButton("Fire1"), in.GetButtonDown("Fire1")});
    }
};

class InputWorldTest : public testing::Test {
protected:
    // The watcher type is registered before the scene that names it is loaded. Failures are
    // reported with EXPECT because the ASSERT macros contain a return that a constructor does not
    // allow.
    InputWorldTest() {
        registry.Register<InputWatcher>("InputWatcher");
        world = std::make_unique<engine::World>(registry);
        engine::AddEngineServices(*world);
        engine::Value doc;
        std::string error;
        EXPECT_TRUE(engine::ParseJson(
            R"({"format": "ember-scene/1", "objects": [{"name": "W", "components": [{"type": "InputWatcher"}]}]})", doc,
            error));
        EXPECT_TRUE(world->LoadSceneValue(doc, "scene.json", error)) << error;
    }
    void Script(const std::string& json) {
        std::string error;
        // A failed ASSERT leaves only this helper; the calling test is marked as failed but
        // carries on.
        ASSERT_TRUE(LoadScript(json, script, error)) << error;
        // Passes the address of the fixture's member, which therefore has to stay alive while the
        // world steps.
        engine::Input(*world).SetScript(&script);
    }
    void Step(int frames) {
        // One step is one frame. Events are tied to the frame number, so the length of the step
        // does not affect when they apply.
        for (int i = 0; i < frames; ++i) world->Step(1.0 / 60);
    }
    // Returns copies of the matching notes, none if that callback did not run in that frame. A
    // callback that ran twice would give two.
    std::vector<Seen> SeenIn(uint64_t frame, const std::string& step = "Update") const {
        std::vector<Seen> out;
        for (const Seen& s : world->FindByPath("/W")->GetComponent<InputWatcher>()->seen)
            if (s.frame == frame && s.step == step) out.push_back(s);
        return out;
    }

    engine::TypeRegistry registry;
    InputScript script;
    // Declared last and so destroyed first, while the registry it was built from and the script
    // given to its input service still exist.
    std::unique_ptr<engine::World> world;
};

TEST_F(InputWorldTest, EventsApplyAtTheStartOfTheirFrameAndStatesLastAsScripted) {
    Script(R"({"events": [
        {"frame": 1, "axis": "Horizontal", "value": 0.25},
        {"frame": 3, "axis": "Horizontal", "value": -1},
        {"frame": 3, "key": "escape", "down": true},
        {"frame": 4, "button": "Fire1", "down": true},
        {"frame": 5, "button": "Fire1", "down": true},
        {"frame": 6, "key": "escape", "down": false},
        {"frame": 7, "button": "Fire1", "down": false},
        {"frame": 7, "button": "Fire1", "down": true},
        {"frame": 8, "axis": "Vertical", "value": 1}
    ]})");
    Step(8);

    // The first-active step of frame 1 (step 2) already sees frame 1's events (step 1).
    EXPECT_EQ(SeenIn(1, "Start"), (std::vector<Seen>{{1, "Start", 0.25f, false, false, false, false}}));
    // After frame and step the columns are axis, key held, key pressed, button held, button
    // pressed. Pressed is true only in the frame where the state goes from up to down: frame 3 for
    // the key, frame 4 for the button. In frame 7 the button's two events apply in file order, up
    // and then down, which makes a second press; the other way round it would end released.
    const std::vector<Seen> expected = {
        {1, "Update", 0.25f, false, false, false, false},
        {2, "Update", 0.25f, false, false, false, false},  // an axis keeps its value
        {3, "Update", -1.f, true, true, false, false},     // pressed this frame
        {4, "Update", -1.f, true, false, true, true},      // still held, no longer pressed
        {5, "Update", -1.f, true, false, true, false},     // a second down while held is no new press
        {6, "Update", -1.f, false, false, true, false},
        {7, "Update", -1.f, false, false, true, true},   // up and down again in one frame: a new press
        {8, "Update", -1.f, false, false, true, false},  // another axis leaves this one alone
    };
    for (uint64_t f = 1; f <= 8; ++f) {
        // Frames count from 1 and the table from 0, hence f - 1. Comparing with a vector of one
        // element also checks that Update ran exactly once in the frame.
        EXPECT_EQ(SeenIn(f), std::vector<Seen>{expected[f - 1]});
        std::vector<Seen> late = SeenIn(f, "LateUpdate");
        ASSERT_EQ(late.size(), 1u);
        // LateUpdate comes after Update in the same frame, so reading the pressed state in Update
        // must not use it up.
        EXPECT_EQ(late[0].keyDown, expected[f - 1].keyDown) << "pressed holds for the whole frame " << f;
    }
    EXPECT_EQ(engine::Input(*world).GetAxis("Vertical"), 1.f);
    // A name that no event has set reads as 0 and is not an error.
    EXPECT_EQ(engine::Input(*world).GetAxis("Never"), 0.f);
    EXPECT_FALSE(world->QuitRequested());
}

TEST_F(InputWorldTest, EventsListedOutOfOrderStillApplyInTheirFrame) {
    Script(R"({"events": [
        {"frame": 4, "axis": "Horizontal", "value": 4},
        {"frame": 2, "axis": "Horizontal", "value": 2}
    ]})");
    Step(4);
    // No event has applied yet in frame 1, so the axis still has its starting value. Frame 3 has
    // no event either and keeps the 2 from frame 2. Walking the events in file order and waiting
    // for frame 4 would hold back the one for frame 2.
    EXPECT_EQ(SeenIn(1)[0].horizontal, 0.f);
    EXPECT_EQ(SeenIn(2)[0].horizontal, 2.f);
    EXPECT_EQ(SeenIn(3)[0].horizontal, 2.f);
    EXPECT_EQ(SeenIn(4)[0].horizontal, 4.f);
}

TEST_F(InputWorldTest, QuitEventAsksForQuitInItsFrame) {
    Script(R"({"events": [{"frame": 3, "quit": true}, {"frame": 3, "axis": "Horizontal", "value": 1}]})");
    Step(2);
    // Attaching the script and running the frames before the event must not raise the request.
    EXPECT_FALSE(world->QuitRequested());
    Step(1);
    // The request is a flag for the caller to read: Step has returned as usual, and Update of
    // frame 3 has left its note, which the last check reads.
    EXPECT_TRUE(world->QuitRequested());
    // The frame runs to its end: events after the quit in the same frame apply too.
    EXPECT_EQ(SeenIn(3)[0].horizontal, 1.f);
}

}  // namespace
}  // namespace input_test
