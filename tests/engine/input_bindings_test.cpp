// Input bindings: the project's bindings file, how device states become named axes, keys and
// buttons, and every kind of bad bindings document with its JSON path.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "engine/scene/world.h"
#include "engine//core/value.h"
#include "engine/input/bindings.h"
#include "engine/input/input.h"

namespace bindings_test {
namespace {

using engine::DeviceState;
using engine::InputService;
using engine::InputBindings;

// Follows input bindings from JSON to what a game reads: a document fills InputBindings, Held
// describes what a device reports in one frame, and Apply turns that into axes, keys and buttons
// that an InputService returns by name. The fixture loads the project's own file, so its tests
// also pin down what that file binds; the other tests bring their documents inline. Each frame
// needs SetFrame and then Apply with the same number. Bad documents are checked by their complete
// error message.
const std::string kProjectBindings = std::string(EMBER_SOURCE_DIR) + "/data/input-bindings.json";

// Syntax errors and binding errors both arrive in error. No file is opened here: "bindings.json"
// is just the label that messages begin with.
bool LoadText(const std::string& json, InputBindings& bindings, std::string& error) {
    engine::Value doc;
    if (!engine::ParseJson(json, doc, error)) return false;
    return bindings.LoadValue(doc, "bindings.json", error);
}

// The set is everything held in this frame, not a change since the last one, so a source missing
// from the next call counts as released.
DeviceState Held(std::set<std::string> keys, float mouseX = 0, float mouseY = 0) {
    DeviceState d;
    d.held = std::move(keys);
    d.mouseX = mouseX;
    d.mouseY = mouseY;
    return d;
}

class ProjectBindingsTest : public testing::Test {
protected:
    void SetUp() override {
        std::string error;
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on
        // bindings that failed to load.
        ASSERT_TRUE(bindings.Load(kProjectBindings, error)) << error;
    }
    /// Applies one frame's device state.
    void Frame(const DeviceState& d) {
        // Numbers start at 1 and rise with each call, so two calls with the same device state are
        // two frames of holding.
        ++frame;
        input.SetFrame(frame);
        bindings.Apply(d, input, frame);
    }

    InputBindings bindings;
    engine::TypeRegistry registry;
    // The order of these members matters: world is built from registry and input from world, so
    // each must be declared after the one it takes.
    engine::World world{registry};
    InputService input{world};
    uint64_t frame = 0;
};

// Each side of an axis counts as 1 if at least one of its keys is held, and the value is the
// positive side less the negative. So w with up gives 1 rather than 2, w with s gives 0, and a
// with up gives -1 across and 1 forward.
TEST_F(ProjectBindingsTest, KeysFeedTheWalkingAxes) {
    struct Case {
        std::set<std::string> held;
        float vertical, horizontal;
    };
    const Case cases[] = {
        {{}, 0, 0},
        {{"w"}, 1, 0},
        {{"up"}, 1, 0},
        {{"s"}, -1, 0},
        {{"down"}, -1, 0},
        {{"w", "up"}, 1, 0},  // two keys of one side count once
        {{"w", "s"}, 0, 0},
        {{"d"}, 0, 1},
        {{"a", "up"}, 1, -1},
        {{"left", "right", "s"}, -1, 0},
        {{"q", "e", "mouse 1"}, 0, 0},  // keys bound to nothing here
    };
    // All rows run on one fixture, so each also shows that the keys of the row before were let go:
    // "s" right after "up" must give -1, not 0.
    for (const Case& c : cases) {
        Frame(Held(c.held));
        std::string keys;
        // Names such as "mouse 1" contain a space; the brackets keep them apart in a failure
        // message.
        for (const std::string& k : c.held) keys += "[" + k + "]";
        EXPECT_EQ(input.GetAxis("Vertical"), c.vertical) << keys;
        EXPECT_EQ(input.GetAxis("Horizontal"), c.horizontal) << keys;
    }
}

TEST_F(ProjectBindingsTest, MouseMotionFeedsTheLookAxesPerFrame) {
    Frame(Held({}, 10, -5));
    // Motion of 10 gives 1 and -5 gives -0.5, a factor of 0.1. That factor has no exact binary
    // form, hence the comparison with a tolerance.
    EXPECT_FLOAT_EQ(input.GetAxis("Mouse X"), 1.0f);
    EXPECT_FLOAT_EQ(input.GetAxis("Mouse Y"), -0.5f);
    Frame(Held({}));  // no motion: the axes fall back to 0, they do not keep the last value
    EXPECT_EQ(input.GetAxis("Mouse X"), 0);
    EXPECT_EQ(input.GetAxis("Mouse Y"), 0);
}

TEST_F(ProjectBindingsTest, FireAndEscapeAreHeldAndPressedOnlyInTheirFirstFrame) {
    for (const char* source : {"mouse 0", "left ctrl"}) {
        Frame(Held({source}));
        EXPECT_TRUE(input.GetButton("Fire1")) << source;
        EXPECT_TRUE(input.GetButtonDown("Fire1")) << source;
        Frame(Held({source}));
        EXPECT_TRUE(input.GetButton("Fire1")) << source;
        EXPECT_FALSE(input.GetButtonDown("Fire1")) << source;
        // The loop depends on this release. Without it, left ctrl would take over from mouse 0
        // with no gap, and its first frame would not count as a press.
        Frame(Held({}));
        EXPECT_FALSE(input.GetButton("Fire1")) << source;
    }
    // Switching from one source to the other while holding is no new press.
    Frame(Held({"mouse 0"}));
    Frame(Held({"left ctrl"}));
    EXPECT_FALSE(input.GetButtonDown("Fire1"));
    Frame(Held({"escape"}));
    EXPECT_TRUE(input.GetKey("escape"));
    EXPECT_TRUE(input.GetKeyDown("escape"));
    // Left ctrl is missing from this frame's set, which releases Fire1.
    EXPECT_FALSE(input.GetButton("Fire1"));
}

TEST(InputBindingsTest, ReadsKeyAndMouseAxesInFileOrder) {
    InputBindings b;
    std::string error;
    ASSERT_TRUE(LoadText(R"({"format": "ember-input-bindings/1",
        "axes": {"Zoom": {"mouse": "wheel", "sensitivity": -2},
                 "Lift": {"positive": ["space"]},
                 "Sink": {"negative": ["left shift", "c"]}},
        "keys": {"pause": ["p", "f12"]},
        "buttons": {}})",
                         b, error))
        << error;
    ASSERT_EQ(b.Axes().size(), 3u);
    // Sorted by name, Lift would come first; Zoom at index 0 shows that the order is the file's.
    EXPECT_EQ(b.Axes()[0].name, "Zoom");
    EXPECT_EQ(b.Axes()[0].mouse, "wheel");
    EXPECT_EQ(b.Axes()[0].sensitivity, -2);
    EXPECT_EQ(b.Axes()[2].negative, (std::vector<std::string>{"left shift", "c"}));
    ASSERT_EQ(b.Keys().size(), 1u);
    EXPECT_EQ(b.Keys()[0].sources, (std::vector<std::string>{"p", "f12"}));
    // An empty section is accepted and yields no buttons.
    EXPECT_TRUE(b.Buttons().empty());

    engine::TypeRegistry registry;
    engine::World world{registry};
    InputService input{world};
    DeviceState d = Held({"space", "c", "p"});
    // Held takes no wheel argument, so the wheel motion is set afterwards.
    d.mouseWheel = 1.5f;
    input.SetFrame(1);
    b.Apply(d, input, 1);
    // 1.5 times the sensitivity of -2; these values are exact in binary, so plain equality will
    // do.
    EXPECT_EQ(input.GetAxis("Zoom"), -3);
    EXPECT_EQ(input.GetAxis("Lift"), 1);
    // An axis with only a negative side rests at 0 and goes to -1. Here c, the second of its two
    // sources, is enough.
    EXPECT_EQ(input.GetAxis("Sink"), -1);
    EXPECT_TRUE(input.GetKeyDown("pause"));
}

TEST(InputBindingsTest, KnowsThePhysicalNames) {
    for (const char* name : {"a", "z", "0", "9", "f1", "f12", "up", "escape", "left ctrl", "mouse 0", "mouse 2"})
        EXPECT_TRUE(InputBindings::IsPhysicalName(name)) << name;
    // Near misses: names are case-sensitive, function keys run from f1 to f12 without a leading
    // zero, mouse buttons stop at 2, and ctrl needs its side.
    for (const char* name : {"", "A", "W", "f0", "f13", "f01", "ctrl", "mouse 3", "mouse", "Escape", "ab", " "})
        EXPECT_FALSE(InputBindings::IsPhysicalName(name)) << name;
}

TEST(InputBindingsTest, BadDocumentsNameThePlaceAndKeepTheBindingsRead) {
    struct Case {
        const char* json;
        const char* error;
    };
    // Paths escape the characters that have a meaning in them: the axis "a/b~" appears as a~1b~0,
    // with ~1 for the slash and ~0 for the tilde. Array positions count from 0, so the 3 in ["s",
    // 3] is reported at /negative/1. The number 1e39 is valid JSON but beyond the largest float,
    // about 3.4e38, and so is refused as not finite.
    const Case cases[] = {
        {R"([])", "bindings.json: /: expected an object"},
        {R"({"axes": {}})", "bindings.json: /format: missing required key"},
        {R"({"format": "ember-input-bindings/2"})", "bindings.json: /format: expected \"ember-input-bindings/1\""},
        {R"({"format": "ember-input-bindings/1", "mice": {}})", "bindings.json: /mice: unknown key"},
        {R"({"format": "ember-input-bindings/1", "axes": []})",
         "bindings.json: /axes: expected an object of axis names and their bindings"},
        {R"({"format": "ember-input-bindings/1", "axes": {"V": 1}})", "bindings.json: /axes/V: expected an object"},
        {R"({"format": "ember-input-bindings/1", "axes": {"V": {}}})",
         "bindings.json: /axes/V: expected keys (positive, negative) or a mouse motion (mouse)"},
        {R"({"format": "ember-input-bindings/1", "axes": {"V": {"positive": ["W"]}}})",
         "bindings.json: /axes/V/positive/0: \"W\" is not a key or mouse button name"},
        {R"({"format": "ember-input-bindings/1", "axes": {"V": {"positive": "w"}}})",
         "bindings.json: /axes/V/positive: expected an array of key names"},
        {R"({"format": "ember-input-bindings/1", "axes": {"V": {"negative": ["s", 3]}}})",
         "bindings.json: /axes/V/negative/1: expected a key name"},
        {R"({"format": "ember-input-bindings/1", "axes": {"V": {"mouse": "x", "positive": ["w"]}}})",
         "bindings.json: /axes/V/positive: an axis is fed either by keys or by a mouse motion, not both"},
        {R"({"format": "ember-input-bindings/1", "axes": {"M": {"mouse": "z"}}})",
         "bindings.json: /axes/M/mouse: expected \"x\", \"y\" or \"wheel\""},
        {R"({"format": "ember-input-bindings/1", "axes": {"M": {"mouse": "x", "sensitivity": "1"}}})",
         "bindings.json: /axes/M/sensitivity: expected a finite number"},
        {R"({"format": "ember-input-bindings/1", "axes": {"M": {"mouse": "x", "sensitivity": 1e39}}})",
         "bindings.json: /axes/M/sensitivity: expected a finite number"},
        {R"({"format": "ember-input-bindings/1", "axes": {"V": {"positive": ["w"], "sensitivity": 2}}})",
         "bindings.json: /axes/V/sensitivity: only a mouse axis has a sensitivity"},
        {R"({"format": "ember-input-bindings/1", "axes": {"V": {"positive": ["w"], "gravity": 3}}})",
         "bindings.json: /axes/V/gravity: unknown key"},
        {R"({"format": "ember-input-bindings/1", "axes": {"a/b~": {"mouse": "q"}}})",
         "bindings.json: /axes/a~1b~0/mouse: expected \"x\", \"y\" or \"wheel\""},
        {R"({"format": "ember-input-bindings/1", "keys": {"": ["escape"]}})",
         "bindings.json: /keys/: expected a non-empty name"},
        {R"({"format": "ember-input-bindings/1", "keys": ["escape"]})",
         "bindings.json: /keys: expected an object of names and their keys"},
        {R"({"format": "ember-input-bindings/1", "buttons": {"Fire1": ["mouse 5"]}})",
         "bindings.json: /buttons/Fire1/0: \"mouse 5\" is not a key or mouse button name"},
    };
    for (const Case& c : cases) {
        InputBindings b;
        std::string error;
        // Each row starts with fresh bindings that hold one good key. The checks after the failed
        // load look for this key, so a loader that cleared or partly filled the bindings before
        // finding the fault would be caught.
        ASSERT_TRUE(LoadText(R"({"format": "ember-input-bindings/1", "keys": {"escape": ["escape"]}})", b, error));
        EXPECT_FALSE(LoadText(c.json, b, error)) << c.json;
        EXPECT_EQ(error, c.error) << c.json;
        // Must stop the test on a mismatch, because the next line reads element 0.
        ASSERT_EQ(b.Keys().size(), 1u) << c.json;
        EXPECT_EQ(b.Keys()[0].name, "escape");
    }
}

TEST(InputBindingsTest, FilesThatCannotBeReadNameTheFile) {
    InputBindings b;
    std::string error;
    EXPECT_FALSE(b.Load("/nonexistent/bindings.json", error));
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test; the rest of the message is left open.
    EXPECT_EQ(error.rfind("/nonexistent/bindings.json: ", 0), 0u) << error;
}

}  // namespace
}  // namespace bindings_test
