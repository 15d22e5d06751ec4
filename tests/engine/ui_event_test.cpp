// Scene events: listeners bound in scene data, called in order with their arguments; every bad
// binding is a load error at its JSON path; gone targets are skipped; dumps and clones.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/ui_fixture.h"

namespace engine_test {
namespace {

using Json = nlohmann::json;
using Strings = std::vector<std::string>;

// Binds listeners to a button's click event, presses the button and reads back what the targets
// recorded in the world's log. A test that compares records takes a mark before pressing, so
// records from the load or from an earlier press stay out of the comparison. BadBindingTest reuses
// the fixture but never presses: it hands the scene text to BuildWorld and checks that no world
// comes back and that the error names the right JSON path and cause.
class EventTest : public UiTest {
protected:
    /// A scene with a Receiver on /Menu, a Receiver on /Other, and a Button on /Play whose
    /// onClick is the given listener array.
    void LoadWith(const std::string& onClick) {
        // The listener text is pasted in unquoted, so it must be one complete JSON value, such as
        // [] or null. Neither Receiver has an m_label here, so each records under its object's
        // name, as in "Menu:Ping".
        Load(R"([{"name": "Menu", "components": [{"type": "Receiver"}]},
                 {"name": "Other", "components": [{"type": "Receiver"}]},
                 {"name": "Play", "components": [{"type": "Button", "onClick": )" +
             onClick + "}]}]");
    }
    engine::Button* Play() const { return At<engine::Button>("/Play"); }
};

// The two targets are interleaved, so calls grouped by target would give a different order of
// records. The integer 3 is accepted for SetSpeed's float parameter, and Peek shows that a const
// method can be bound as well.
TEST_F(EventTest, InvokeCallsEveryListenerInOrderWithItsArguments) {
    LoadWith(R"([
        {"object": "/Menu", "component": "Receiver", "method": "Ping"},
        {"object": "/Other", "component": "Receiver", "method": "SetCount", "args": [-7]},
        {"object": "/Menu", "component": "Receiver", "method": "SetSpeed", "args": [3]},
        {"object": "/Menu", "component": "Receiver", "method": "SetFlag", "args": [true]},
        {"object": "/Other", "component": "Receiver", "method": "Say", "args": ["hello"]},
        {"object": "/Menu", "component": "Receiver", "method": "Mixed", "args": [2, 0.5, false, "x"]},
        {"object": "/Menu", "component": "Receiver", "method": "Peek"}
    ])");
    const size_t mark = Mark();
    Play()->Press();
    EXPECT_EQ(EventsSince(mark), (Strings{"Menu:Ping", "Other:SetCount -7", "Menu:SetSpeed 3", "Menu:SetFlag true",
                                          "Other:Say hello", "Menu:Mixed 2 0.5 false x", "Menu:Peek"}));
}

TEST_F(EventTest, AnEmptyOrNullEventCallsNothing) {
    for (const char* e : {"[]", "null"}) {
        LoadWith(e);
        const size_t mark = Mark();
        Play()->Press();
        EXPECT_TRUE(EventsSince(mark).empty()) << e;
        EXPECT_TRUE(Play()->OnClick().Listeners().empty()) << e;
    }
}

TEST_F(EventTest, ObjectSetActiveNeedsNoComponent) {
    // Without a "component" key the method belongs to the object itself. SetActive writes no
    // Receiver record, so the object's own flag has to show that the call arrived.
    LoadWith(R"([{"object": "/Other", "method": "SetActive", "args": [false]}])");
    Play()->Press();
    EXPECT_FALSE(Obj("/Other")->ActiveSelf());
}

TEST_F(EventTest, ListenersOfGoneTargetsAreSkipped) {
    LoadWith(R"([
        {"object": "/Menu", "component": "Receiver", "method": "DestroyVictim"},
        {"object": "/Other", "component": "Receiver", "method": "Ping"},
        {"object": "/Other", "method": "SetActive", "args": [false]},
        {"object": "/Menu", "component": "Receiver", "method": "Ping"}
    ])");
    // DestroyVictim destroys whatever this handle points to, so it must be set before the press.
    // Destroying at once matters: a target that lived until the end of the frame would still be
    // called.
    At<Receiver>("/Menu")->m_victim = Obj("/Other");
    const size_t mark = Mark();
    Play()->Press();
    // The first listener destroys /Other at once: its two listeners are skipped in the same call.
    EXPECT_EQ(EventsSince(mark), (Strings{"Menu:DestroyVictim", "Menu:Ping"}));

    // A component removed on its own is skipped too, its object's listeners still run.
    world->DestroyImmediate(At<Receiver>("/Menu"));
    // By now all four listeners have lost their target: the second and third went with /Other in
    // the first press, the first and fourth with the Receiver just removed from /Menu. Hence no
    // record at all.
    const size_t mark2 = Mark();
    Play()->Press();
    EXPECT_TRUE(EventsSince(mark2).empty());
}

TEST_F(EventTest, AThrowingListenerIsLoggedAndTheRestStillRun) {
    LoadWith(R"([
        {"object": "/Menu", "component": "Receiver", "method": "Throw"},
        {"object": "/Other", "component": "Receiver", "method": "Ping"}
    ])");
    const size_t mark = Mark();
    Play()->Press();
    // Throw raises its exception without recording anything, so the one record is that of the
    // listener after it.
    EXPECT_EQ(EventsSince(mark), (Strings{"Other:Ping"}));
    ExpectError("Exception in Throw of Receiver on /Menu: listener failed");
}

TEST_F(EventTest, DumpsShowTheBindingsAndNullForAGoneTarget) {
    LoadWith(R"([
        {"object": "/Other", "component": "Receiver", "method": "Mixed", "args": [2, 0.25, true, "s"]},
        {"object": "/Menu", "method": "SetActive", "args": [true]}
    ])");
    // Both sides are parsed, so key order and spacing in the dump don't matter. 0.25 has an exact
    // binary form, so it compares equal after its trip through a 32-bit float.
    EXPECT_EQ(Json::parse(DumpFields(*Play()))["onClick"], Json::parse(R"([
        {"object": "/Other", "component": "Receiver", "method": "Mixed", "args": [2, 0.25, true, "s"]},
        {"object": "/Menu", "method": "SetActive", "args": [true]}])"));
    world->DestroyImmediate(Obj("/Other"));
    // The dead binding keeps its place at index 0 along with its component, method and arguments;
    // just the object turns to null.
    EXPECT_EQ(
        Json::parse(DumpFields(*Play()))["onClick"][0],
        Json::parse(R"({"object": null, "component": "Receiver", "method": "Mixed", "args": [2, 0.25, true, "s"]})"));
}

TEST_F(EventTest, ACloneCallsItsOwnPartsAndStillReachesSceneObjects) {
    // "." is resolved inside each clone, while "/Menu" starts at the scene's root. Both kinds of
    // path sit in one event, so a single press tests both.
    Load(R"([{"name": "Menu", "components": [{"type": "Receiver"}]}])",
         R"("templates": {"Card": {"name": "Card", "components": [
              {"type": "Receiver", "m_label": "card"},
              {"type": "Button", "onClick": [
                  {"object": ".", "component": "Receiver", "method": "Ping"},
                  {"object": "/Menu", "component": "Receiver", "method": "SetCount", "args": [1]}]}]}})");
    engine::Object* a = world->Instantiate(*world->FindTemplate("Card"));
    engine::Object* b = world->Instantiate(*world->FindTemplate("Card"));
    // Both clones start with the label "card". Distinct labels are what tell their records apart,
    // so a clone calling the other's Receiver would show up as a wrong prefix.
    a->GetComponent<Receiver>()->m_label = "a";
    b->GetComponent<Receiver>()->m_label = "b";
    const size_t mark = Mark();
    b->GetComponent<engine::Button>()->Press();
    a->GetComponent<engine::Button>()->Press();
    EXPECT_EQ(EventsSince(mark), (Strings{"b:Ping", "Menu:SetCount 1", "a:Ping", "Menu:SetCount 1"}));
}

TEST_F(EventTest, AddListenerFromCodeChecksTheMethodAndArguments) {
    LoadWith("[]");
    Receiver& r = *At<Receiver>("/Menu");
    engine::Event& e = Play()->OnClick();
    // Three refusals: an unknown name, a float for an int32_t parameter, and a missing argument.
    // Each returns false and must leave the list as it was, which the empty check after them
    // confirms.
    EXPECT_FALSE(e.AddListener(r, "Nope"));
    EXPECT_FALSE(e.AddListener(r, "SetCount", {engine::EventArg(1.5f)}));
    EXPECT_FALSE(e.AddListener(r, "SetCount"));
    EXPECT_TRUE(e.Listeners().empty());
    // The cast picks the argument type that SetCount takes, in contrast to the refused 1.5f above.
    EXPECT_TRUE(e.AddListener(r, "SetCount", {engine::EventArg(int32_t(4))}));
    const size_t mark = Mark();
    Play()->Press();
    EXPECT_EQ(EventsSince(mark), (Strings{"Menu:SetCount 4"}));
}

// One row per faulty binding. The name becomes part of the test's name, so it must be unique and
// made of letters, digits or underscores.
struct BadBinding {
    const char* name;
    const char* listeners;  ///< the onClick value
    const char* where;      ///< JSON path below the event
    // Searched for as a substring, so it may stop early. The UnknownMethod row ends after
    // "SetCount", which lets Receiver gain further methods without a change to the expected text.
    const char* cause;
};

// WithParamInterface adds just the parameter. TestWithParam would bring in testing::Test a second
// time, next to the one EventTest already derives from.
class BadBindingTest : public EventTest, public testing::WithParamInterface<BadBinding> {};

TEST_P(BadBindingTest, IsALoadErrorAtItsJsonPath) {
    const BadBinding& c = GetParam();
    // /Play is the second object and Button its first component, which gives the
    // /objects/1/components/0 in the prefix below. There is no /Other here, so rows can bind to
    // /Menu and /Play.
    const std::string json = SceneJson(R"([{"name": "Menu", "components": [{"type": "Receiver"}]},
        {"name": "Play", "components": [{"type": "Button", "onClick": )" +
                                       std::string(c.listeners) + "}]}]");
    std::string error;
    EXPECT_EQ(BuildWorld(registry, json, error), nullptr);
    const std::string prefix = std::string("test.json: /objects/1/components/0/onClick") + c.where + ": ";
    // rfind with position 0 can match just at the start, so this is a "starts with" test. The
    // closing ": " keeps an expected "/0" from passing for an error at "/0/args".
    EXPECT_EQ(error.rfind(prefix, 0), 0u) << error;
    EXPECT_NE(error.find(c.cause), std::string::npos) << error;
}

// The path goes as deep as the fault: a missing "method" or "args" is reported at the listener
// (/0), a wrong number of arguments at /0/args, a wrong value at its own index. In
// LaterArgumentWrong, 1 and 2 fit the integer and the float, so the error lands on "no" at
// /0/args/2. The range rows sit just beyond their types: 3000000000 is above the int32_t maximum
// of 2147483647, and 1e39 is above the largest float, about 3.4e38.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadBindingTest,
    testing::Values(
        BadBinding{"NotAnArray", R"({"object": "/Menu"})", "", "expected an array of event listeners"},
        BadBinding{"ListenerNotAnObject", R"([3])", "/0", "expected an object"},
        BadBinding{"UnknownMethod", R"([{"object": "/Menu", "component": "Receiver", "method": "Pong"}])", "/0/method",
                   "Receiver has no method \"Pong\" that events can call (it has Ping, SetCount"},
        BadBinding{"UnknownComponent", R"([{"object": "/Menu", "component": "Radio", "method": "Ping"}])",
                   "/0/component", "no component \"Radio\" on the object at \"/Menu\""},
        BadBinding{"ComponentTheObjectLacks", R"([{"object": "/Play", "component": "Receiver", "method": "Ping"}])",
                   "/0/component", "no component \"Receiver\""},
        BadBinding{"MethodOfATypeWithoutMethods", R"([{"object": "/Play", "component": "Button", "method": "Press"}])",
                   "/0/method", "Button has no method \"Press\" that events can call (it has none)"},
        BadBinding{"NoSuchObject", R"([{"object": "/Nope", "component": "Receiver", "method": "Ping"}])", "/0/object",
                   "no object at path \"/Nope\""},
        BadBinding{"NoTarget", R"([{"method": "Ping"}])", "/0",
                   "a reference has exactly one of \"object\" and \"template\""},
        BadBinding{"MissingMethod", R"([{"object": "/Menu", "component": "Receiver"}])", "/0",
                   "missing required key \"method\""},
        BadBinding{"MethodNotAString", R"([{"object": "/Menu", "component": "Receiver", "method": 3}])", "/0/method",
                   "expected a method name"},
        BadBinding{"UnknownListenerKey",
                   R"([{"object": "/Menu", "component": "Receiver", "method": "Ping", "when": 1}])", "/0/when",
                   "unknown key in an event listener"},
        BadBinding{"ObjectMethodOtherThanSetActive", R"([{"object": "/Menu", "method": "Ping"}])", "/0/method",
                   "an object has no method \"Ping\""},
        BadBinding{"TooManyArguments",
                   R"([{"object": "/Menu", "component": "Receiver", "method": "Ping", "args": [1]}])", "/0/args",
                   "Receiver.Ping takes no arguments, got 1 argument"},
        BadBinding{"TooFewArguments",
                   R"([{"object": "/Menu", "component": "Receiver", "method": "Mixed", "args": [1, 2]}])", "/0/args",
                   "Receiver.Mixed takes an integer, a number, a boolean, a string, got 2 arguments"},
        BadBinding{"ArgumentsMissing", R"([{"object": "/Menu", "component": "Receiver", "method": "SetFlag"}])", "/0",
                   "Receiver.SetFlag takes a boolean, but the listener has no \"args\""},
        BadBinding{"ArgsNotAnArray",
                   R"([{"object": "/Menu", "component": "Receiver", "method": "SetFlag", "args": true}])", "/0/args",
                   "expected an array"},
        BadBinding{"IntegerGivenAString",
                   R"([{"object": "/Menu", "component": "Receiver", "method": "SetCount", "args": ["3"]}])",
                   "/0/args/0", "expected an integer"},
        BadBinding{"IntegerGivenAFraction",
                   R"([{"object": "/Menu", "component": "Receiver", "method": "SetCount", "args": [1.5]}])",
                   "/0/args/0", "expected an integer, got 1.5"},
        BadBinding{"IntegerOutOfRange",
                   R"([{"object": "/Menu", "component": "Receiver", "method": "SetCount", "args": [3000000000]}])",
                   "/0/args/0", "out of range"},
        BadBinding{"NumberGivenABoolean",
                   R"([{"object": "/Menu", "component": "Receiver", "method": "SetSpeed", "args": [true]}])",
                   "/0/args/0", "expected a number"},
        BadBinding{"NumberNotFiniteAsAFloat",
                   R"([{"object": "/Menu", "component": "Receiver", "method": "SetSpeed", "args": [1e39]}])",
                   "/0/args/0", "is not finite as a 32-bit float"},
        BadBinding{"BooleanGivenANumber",
                   R"([{"object": "/Menu", "component": "Receiver", "method": "SetFlag", "args": [1]}])", "/0/args/0",
                   "expected a boolean"},
        BadBinding{"StringGivenANumber",
                   R"([{"object": "/Menu", "component": "Receiver", "method": "Say", "args": [1]}])", "/0/args/0",
                   "expected a string"},
        BadBinding{"LaterArgumentWrong",
                   R"([{"object": "/Menu", "component": "Receiver", "method": "Mixed", "args": [1, 2, "no", "s"]}])",
                   "/0/args/2", "expected a boolean"},
        BadBinding{"SecondListenerWrong", R"([{"object": "/Menu", "component": "Receiver", "method": "Ping"},
                                             {"object": "/Menu", "method": "SetActive", "args": ["yes"]}])",
                   "/1/args/0", "expected a boolean"}),
    [](const testing::TestParamInfo<BadBinding>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace engine_test
