// The demo's on-screen texts: control hints and the wind direction, their formatting, the
// white colour they keep, and what they do with missing parts and bad format texts.
#include <gtest/gtest.h>

#include <string>

#include "demo/controls_gui.h"
#include "demo/user_gui.h"
#include "demo_fixture.h"
#include "engine/ui/text.h"

namespace demo_test {
namespace {

using engine::Color;
using engine::LogLevel;
using engine::Text;

// Builds small scenes from inline JSON, steps them and compares the string and colour left in each
// object's Text with what ControlsGUI and UserGUI should write there. The wind directions run as
// cases of one parameterized test that pastes its scene together from a DirectionCase; the other
// tests spell out their own scenes. An error the components log has to be claimed with
// ExpectError, because the fixture fails a test on unexpected ones.
const Color kWhite(1, 1, 1, 1);

class GuiTest : public DemoTest {
protected:
    // Neither the object nor its Text is checked for null, so this and Shown need the path of an
    // existing object that has a Text.
    Text* TextAt(const std::string& path) const { return Obj(path)->GetComponent<Text>(); }
    std::string Shown(const std::string& path) const { return TextAt(path)->GetText(); }
};

struct DirectionCase {
    const char* name;
    const char* watched;  ///< the watched object's JSON, or null for none
    const char* userGui;  ///< extra UserGUI fields, with a leading comma
    const char* expected;
    const char* watchedPath = "/Watched";
};

void PrintTo(const DirectionCase& c, std::ostream* os) {
    *os << c.name;
}

class UserGuiDirectionTest : public GuiTest, public testing::WithParamInterface<DirectionCase> {};

TEST_P(UserGuiDirectionTest, ShowsTheForwardAxisAndTheCaption) {
    const DirectionCase& c = GetParam();
    std::string objects = "[";
    if (c.watched) objects += std::string(c.watched) + ",";
    // The component's JSON is left open here so that the reference and the extra fields can
    // follow; its closing brace comes after userGui. Without a watched object the reference is
    // left out altogether, not set to null.
    objects += R"({"name": "WindText", "components": [{"type": "Text"}, {"type": "UserGUI")";
    if (c.watched) objects += R"(, "m_watchedObject": {"object": ")" + std::string(c.watchedPath) + "\"}";
    objects += std::string(c.userGui) + "}]}]";
    Load(objects);
    Step();
    EXPECT_EQ(Shown("/WindText"), c.expected);
}

// The direction is the object's +z axis in world space: 90 degrees about y turn it to (1, 0, 0),
// and 45 about x tilt it to (0, -sin 45, cos 45), shown as -0.71 and 0.71. The inner object adds
// its own 90 to its parent's and shows (0, 0, -1), where its local rotation alone would give (1,
// 0, 0). Case names become test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, UserGuiDirectionTest,
    testing::Values(
        DirectionCase{"WindTurnedAQuarterAboutY",
                      R"({"name": "Watched", "rotation": [0, 90, 0], "components": [{"type": "WindSource"}]})", "",
                      "(1.00, 0.00, 0.00) Text"},
        DirectionCase{"WindTurnedBackAboutY",
                      R"({"name": "Watched", "rotation": [0, 180, 0], "components": [{"type": "WindSource"}]})", "",
                      "(0.00, 0.00, -1.00) Text"},
        DirectionCase{"WindTiltedDown",
                      R"({"name": "Watched", "rotation": [45, 0, 0], "components": [{"type": "WindSource"}]})", "",
                      "(0.00, -0.71, 0.71) Text"},
        DirectionCase{"WindUnderATurnedParent",
                      R"({"name": "Watched", "rotation": [0, 90, 0], "children": [
                             {"name": "Inner", "rotation": [0, 90, 0], "components": [{"type": "WindSource"}]}]})",
                      "", "(0.00, 0.00, -1.00) Text", "/Watched/Inner"},
        DirectionCase{"NoWatchedObject", nullptr, "", "(0.00, 0.00, 1.00) Text"},
        DirectionCase{"WatchedObjectWithoutWindSource", R"({"name": "Watched", "rotation": [0, 90, 0]})", "",
                      "(0.00, 0.00, 1.00) Text"},
        DirectionCase{"FollowedObjectWithoutWindSource", R"({"name": "Watched", "rotation": [0, 90, 0]})",
                      R"(, "m_updateText": true)", "(1.00, 0.00, 0.00) Text"},
        DirectionCase{"OwnCaptionWithBraces",
                      R"({"name": "Watched", "rotation": [0, 270, 0], "components": [{"type": "WindSource"}]})",
                      R"(, "m_display": "Wind {{m/s}}")", "(-1.00, 0.00, 0.00) Wind {m/s}"},
        DirectionCase{"EmptyCaption", nullptr, R"(, "m_display": "")", "(0.00, 0.00, 1.00) "}),
    [](const testing::TestParamInfo<DirectionCase>& info) { return std::string(info.param.name); });

TEST_F(GuiTest, UserGuiFollowsLaterTurnsOnlyWhenAsked) {
    for (bool follow : {false, true}) {
        Load(std::string(R"([{"name": "Wind", "rotation": [0, 90, 0], "components": [{"type": "WindSource"}]},
                {"name": "WindText", "components": [{"type": "Text"},
                    {"type": "UserGUI", "m_watchedObject": {"object": "/Wind"}, "m_updateText": )") +
             (follow ? "true" : "false") + "}]}]");
        Step();
        EXPECT_EQ(Shown("/WindText"), "(1.00, 0.00, 0.00) Text");
        // Both runs show the same text up to here. The turn comes after the first frame, so the
        // next one tells a direction read once from one read again.
        Obj("/Wind")->SetEulerAngles(engine::Vec3(0, 180, 0));
        Step();
        EXPECT_EQ(Shown("/WindText"), follow ? "(0.00, 0.00, -1.00) Text" : "(1.00, 0.00, 0.00) Text") << follow;
    }
}

TEST_F(GuiTest, BothTextsTurnWhiteAgainEveryFrame) {
    Load(R"([{"name": "Hint", "components": [{"type": "Text", "color": [1, 0, 0, 0.5]}, {"type": "ControlsGUI"}]},
             {"name": "WindText", "components": [{"type": "Text", "color": [0, 1, 0, 1]}, {"type": "UserGUI"}]}])");
    Step();
    for (const char* path : {"/Hint", "/WindText"}) {
        EXPECT_EQ(TextAt(path)->GetColor(), kWhite) << path;
        // Alpha 0 and a foreign text mean the next frame has to restore all four channels and the
        // string, even with m_updateText left unset on the wind text.
        TextAt(path)->SetColor(Color(0.2f, 0.3f, 0.4f, 0));
        TextAt(path)->SetText("changed");
    }
    Step();
    for (const char* path : {"/Hint", "/WindText"}) EXPECT_EQ(TextAt(path)->GetColor(), kWhite) << path;
    EXPECT_EQ(Shown("/Hint"), "Action: Key");
    EXPECT_EQ(Shown("/WindText"), "(0.00, 0.00, 1.00) Text");
}

TEST_F(GuiTest, ControlHintsShowActionAndKey) {
    struct Case {
        const char* fields;
        const char* expected;
    };
    // Action and key both pass through the formatter, so a doubled brace in either comes out
    // single: "Quit }}" gives "Quit }". Empty fields still leave the separator.
    const Case cases[] = {
        {"", "Action: Key"},
        {R"(, "m_inputAction": "Walk", "m_displayText": "W A S D")", "Walk: W A S D"},
        {R"(, "m_inputAction": "Throw", "m_displayText": "{{Fire1}}")", "Throw: {Fire1}"},
        {R"(, "m_inputAction": "", "m_displayText": "")", ": "},
        {R"(, "m_inputAction": "Quit }}", "m_displayText": "Esc")", "Quit }: Esc"},
    };
    for (const Case& c : cases) {
        Load(std::string(R"([{"name": "Hint", "components": [{"type": "Text"}, {"type": "ControlsGUI")") + c.fields +
             "}]}]");
        Step();
        EXPECT_EQ(Shown("/Hint"), c.expected) << c.fields;
    }
}

TEST_F(GuiTest, BadFormatTextsAreLoggedOnceAndShownAsTheyStand) {
    Load(R"([{"name": "Hint", "components": [{"type": "Text"},
                 {"type": "ControlsGUI", "m_inputAction": "Jump", "m_displayText": "{0}"}]},
             {"name": "WindText", "components": [{"type": "Text"}, {"type": "UserGUI", "m_display": "Text }"}]}])");
    // Three frames with the same bad texts must log one error per component, which the count of 2
    // below checks.
    Step(3);
    EXPECT_EQ(Shown("/Hint"), "Jump: {0}");
    EXPECT_EQ(Shown("/WindText"), "{0} Text }");
    EXPECT_EQ(TextAt("/Hint")->GetColor(), kWhite);
    ExpectError(
        "ControlsGUI on /Hint: the text \"Jump: {0}\" is not a valid format: the placeholder at offset 6 "
        "asks for argument 0 but there are no arguments; it is shown as it stands.");
    ExpectError("UserGUI on /WindText: the text \"{0} Text }\" is not a valid format: a '}' at offset 9 has no '{'");
    EXPECT_EQ(world->GetLog().Count(LogLevel::Error), 2u);

    // A new bad text is reported again; a good one is shown formatted.
    Obj("/Hint")->GetComponent<demo::ControlsGUI>()->m_displayText = "{";
    Step(2);
    ExpectError("ControlsGUI on /Hint: the text \"Jump: {\"");
    Obj("/Hint")->GetComponent<demo::ControlsGUI>()->m_displayText = "{{";
    Step();
    // The bad text "Jump: {" shown raw and the good "Jump: {{" once formatted look the same, so it
    // is the error count staying at 3 that shows the new text was accepted.
    EXPECT_EQ(Shown("/Hint"), "Jump: {");
    EXPECT_EQ(world->GetLog().Count(LogLevel::Error), 3u);
}

TEST_F(GuiTest, MissingPartsAreLoggedOnceAndNothingBreaks) {
    Load(R"([{"name": "Hint", "components": [{"type": "ControlsGUI"}]},
             {"name": "WindText", "components": [{"type": "Text"}, {"type": "UserGUI", "m_updateText": true}]},
             {"name": "Bare", "components": [{"type": "UserGUI"}]}])");
    // Each object has one fault to report, and three frames must log it once. /Bare has no watched
    // object either, but with m_updateText unset that is not an error.
    Step(3);
    ExpectError("ControlsGUI on /Hint: there is no Text on the object; nothing is shown.");
    ExpectError("UserGUI on /Bare: there is no Text on the object; nothing is shown.");
    ExpectError("UserGUI on /WindText: m_updateText is set but there is no watched object");
    EXPECT_EQ(world->GetLog().Count(LogLevel::Error), 3u);
    EXPECT_EQ(Shown("/WindText"), "(0.00, 0.00, 1.00) Text");
}

TEST_F(GuiTest, AWatchedObjectDestroyedLaterLeavesTheLastDirection) {
    Load(R"([{"name": "Wind", "rotation": [0, 90, 0], "components": [{"type": "WindSource"}]},
             {"name": "WindText", "components": [{"type": "Text"},
                 {"type": "UserGUI", "m_watchedObject": {"object": "/Wind"}, "m_updateText": true}]}])");
    Step();
    // The object is gone before the next frame runs. The text must then keep (1, 0, 0) rather than
    // fall back to the default (0, 0, 1).
    world->DestroyImmediate(Obj("/Wind"));
    Step(2);
    EXPECT_EQ(Shown("/WindText"), "(1.00, 0.00, 0.00) Text");
    ExpectError("UserGUI on /WindText: m_updateText is set but there is no watched object");
}

}  // namespace
}  // namespace demo_test
