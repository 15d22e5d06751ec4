// The compass strip and its icons, the drone's circle, zoom and IR view, and touch dragging.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/input/input.h"
#include "game/dragging.h"
#include "game/drone_controller.h"
#include "game/mission_fixture.h"

namespace game_test {
namespace {

// Builds a mission from scene text, puts one object into a known situation, steps the world and
// compares the result with a value worked out by hand. The first tests follow a unit's marker to
// its icon on the strip and on to the label and health bar. DroneTest and DraggingTest then add
// one object of their own to the same mission and act on it directly or through scripted touches.
// Components that would overwrite a value set by a test are switched off before the step that
// matters.
struct BearingCase {
    const char* name;
    // JSON text, spliced unchanged into the enemy's scene entry.
    const char* position;
    // Two strip units per degree: a bearing of 45 degrees gives 90, and one of 180 gives 360.
    float x;
};

class BearingTest : public MissionTest, public testing::WithParamInterface<BearingCase> {};

TEST_P(BearingTest, AUnitSitsOnTheStripAtItsBearingFromTheUboatsHeading) {
    // The trailing comma is needed because the unit is placed in front of further objects in the
    // list.
    LoadMission(MissionObjects(Enemy("Tank", GetParam().position) + ", "));
    Step();
    const game::QuestMarker& marker = At<game::QuestMarker>("/Tank");
    EXPECT_NEAR(Strip().GetPosOnCompass(marker).x, GetParam().x, 1e-3);
    EXPECT_EQ(Strip().GetPosOnCompass(marker).y, 0.f);
    // The icon itself is checked as well as the calculation, so a correct result that is never
    // applied fails.
    EXPECT_NEAR(marker.image->GetComponent<engine::RectTransform>()->AnchoredPosition().x, GetParam().x, 1e-3);
}

// Straight behind could be either end of the strip; the positive one, 360, is expected. A unit
// directly above the boat has no horizontal bearing and must give 0.
INSTANTIATE_TEST_SUITE_P(Units, BearingTest,
                         testing::Values(BearingCase{"aheadRight", "[10, 0, 10]", 90},
                                         BearingCase{"aheadLeft", "[-10, 0, 10]", -90},
                                         BearingCase{"behind", "[0, 0, -10]", 360},
                                         BearingCase{"onTheUboat", "[0, 5, 0]", 0}),
                         [](const testing::TestParamInfo<BearingCase>& i) { return std::string(i.param.name); });

TEST_F(MissionTest, TheStripScrollsWithTheHeading) {
    LoadMission(MissionObjects());
    // Off before the turn, so that the controller cannot change the heading set on the next line.
    Obj("/Uboat")->GetComponent<game::UboatController>()->SetEnabled(false);
    Obj("/Uboat")->SetEulerAngles({0, 90, 0});
    Step();
    const engine::Rect uv = At<engine::RawImage>("/Hud/Strip").UvRect();
    // A heading of 90 degrees is a quarter of the full circle, 90 / 360 = 0.25 of the texture's
    // width.
    EXPECT_FLOAT_EQ(uv.x, 0.25f);
    EXPECT_EQ(uv.y, 0.f);
    EXPECT_EQ(uv.width, 1.f);
    EXPECT_EQ(uv.height, 1.f);
}

struct LabelCase {
    const char* name;
    // The icon's offset from the middle of the strip; negative is left.
    float x;
    float health;
    bool shown;
    bool barOpen;
};

class LabelTest : public MissionTest, public testing::WithParamInterface<LabelCase> {};

TEST_P(LabelTest, AnIconNearTheMiddleShowsTheDistanceAndOpensTheHealthBar) {
    LoadMission(MissionObjects(Enemy("Tank", "[10, 0, 10]") + ", "));
    Step();
    engine::Object* icon = Unit("Tank").QuestMarker.Get();
    auto& qi = *icon->GetComponent<game::QuestIcon>();
    Strip().SetEnabled(false);  // hold the icon where the case puts it
    Unit("Tank").SetEnabled(false);
    Unit("Tank").Health = GetParam().health;
    // Written by hand while the strip is disabled; the label must print it with one decimal and
    // the unit.
    qi.Distance = 123.4f;
    icon->GetComponent<engine::RectTransform>()->SetAnchoredPosition({GetParam().x, 0});
    Step();
    engine::Object* label = icon->FindChild("Label");
    EXPECT_EQ(label->ActiveSelf(), GetParam().shown);
    if (GetParam().shown) {
        EXPECT_EQ(label->GetComponent<engine::Text>()->GetText(), "123.4 m");
    }
    EXPECT_EQ(At<game::CanvasGroupState>("/Tank/Bar").Open, GetParam().barOpen);
}

// The limit of 25 is exclusive on the tested side: 24 and -24.9 show the label, 25 does not. With
// health at -1 the label still appears, but the bar stays closed.
INSTANTIATE_TEST_SUITE_P(Places, LabelTest,
                         testing::Values(LabelCase{"inside", 24, 100, true, true}, LabelCase{"onTheEdge", 25, 100, false, false},
                                         LabelCase{"left", -24.9f, 100, true, true},
                                         LabelCase{"deadUnit", 0, -1, true, false}),
                         [](const testing::TestParamInfo<LabelCase>& i) { return std::string(i.param.name); });

TEST_F(MissionTest, RemovingAMarkerTwiceOrOneNeverAddedChangesNothingMore) {
    LoadMission(MissionObjects(Enemy("A", "[10, 0, 10]") + ", " + Enemy("B", "[0, 0, 10]") + ", "));
    auto* a = &At<game::QuestMarker>("/A");
    Strip().RemoveQuestMarker(a);
    // By now the marker is no longer listed, so this call must leave B's entry alone.
    Strip().RemoveQuestMarker(a);
    // Fatal on a mismatch, because the next line reads the first element.
    ASSERT_EQ(Strip().Markers().size(), 1u);
    EXPECT_EQ(Strip().Markers()[0].Get(), &At<game::QuestMarker>("/B"));
}

TEST_F(MissionTest, ACompassWithoutAPlayerReportsItOnceAndLeavesTheStrip) {
    LoadMission(MissionObjects());
    // Cleared after loading, so the gap is met by the frame updates; ten of them must give a
    // single error.
    Strip().player = nullptr;
    Step(10);
    EXPECT_EQ(ClaimErrors("Compass on /Hud/Strip has no player"), 1);
}

// ---- the drone ----

class DroneTest : public MissionTest {
protected:
    // The fields go in front of "Cam", so a non-empty argument has to end with a comma. The colour
    // grading starts disabled, which makes the first IR toggle switch it on.
    void LoadDrone(const std::string& fields = "") {
        LoadMission(MissionObjects(R"({"name": "Drone", "components": [{"type": "RigidBody", "useGravity": false},
            {"type": "DroneController", )" + fields + R"("Cam": {"object": "/Drone/Cam", "component": "Camera"},
             "Shell": {"template": "Shell"}, "ShellSpawn": {"object": "/Drone"}}],
            "children": [{"name": "Cam", "components": [{"type": "Camera"}, {"type": "ColorGrading", "enabled": false}]}]}, )"));
    }
    game::DroneController& Drone() const { return At<game::DroneController>("/Drone"); }
};

TEST_F(DroneTest, ItRegistersAndFliesACircleOfAbout28Point6Units) {
    LoadDrone();
    EXPECT_EQ(Scene().Drone.Get(), &Drone());
    // One whole turn of the drift takes 36 s (twice the turn rate of 5 degrees per second).
    float minX = 1e9f, maxX = -1e9f, minZ = 1e9f, maxZ = -1e9f;
    // 36 s at 60 frames per second, 2160 steps, so each axis reaches both of its extremes.
    for (int i = 0; i < 36 * 60; ++i) {
        Step();
        const engine::Vec3 p = Obj("/Drone")->Position();
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
        minZ = std::min(minZ, p.z), maxZ = std::max(maxZ, p.z);
    }
    // Speed divided by turn rate in radians: 5 / 0.1745 is about 28.6.
    const float radius = 5 / (2 * 5 * engine::kDeg2Rad);
    EXPECT_NEAR(radius, 28.6f, 0.05f);
    // Half the extent is the radius wherever the circle's centre lies, so the starting point does
    // not matter.
    EXPECT_NEAR((maxX - minX) / 2, radius, 0.1f);
    EXPECT_NEAR((maxZ - minZ) / 2, radius, 0.1f);
}

struct DroneZoomCase {
    const char* name;
    float value;
    // Runs from 40 to 110 as the slider goes from 0 to 1: 0.5 gives 40 + 0.5 * 70 = 75. Values
    // outside that range give the nearer end.
    float fieldOfView;
};

class DroneZoomTest : public DroneTest, public testing::WithParamInterface<DroneZoomCase> {};

TEST_P(DroneZoomTest, TheSliderSetsTheDroneCamerasFieldOfView) {
    LoadDrone();
    // The wider range lets the slider hold -1 and 2, so the limiting seen in the result is the
    // drone's own.
    Zoom().SetRange(-1, 2);
    Zoom().SetValueWithoutNotify(GetParam().value);
    // The value was set without notifying, so the handler is called by hand.
    Drone().OnChangeSlider();
    EXPECT_FLOAT_EQ(At<engine::Camera>("/Drone/Cam").FieldOfView(), GetParam().fieldOfView);
}

INSTANTIATE_TEST_SUITE_P(Values, DroneZoomTest,
                         testing::Values(DroneZoomCase{"zero", 0, 40}, DroneZoomCase{"half", 0.5f, 75},
                                         DroneZoomCase{"one", 1, 110}, DroneZoomCase{"minusOne", -1, 40},
                                         DroneZoomCase{"two", 2, 110}),
                         [](const testing::TestParamInfo<DroneZoomCase>& i) { return std::string(i.param.name); });

TEST_F(DroneTest, IrModeTogglesAndTheSceneControllersControlsNeverReachTheDrone) {
    LoadDrone();
    Drone().IRMode();
    EXPECT_TRUE(At<engine::ColorGrading>("/Drone/Cam").Enabled());
    Drone().IRMode();
    EXPECT_FALSE(At<engine::ColorGrading>("/Drone/Cam").Enabled());
    // The grading is off at this point, so a call that wrongly reached the drone would turn it on.
    Scene().IRMode();
    EXPECT_FALSE(At<engine::ColorGrading>("/Drone/Cam").Enabled());
}

TEST_F(DroneTest, AttackDropsAShellWithoutSoundOrReload) {
    LoadDrone();
    Drone().Attack();
    EXPECT_NE(Obj("/Shell"), nullptr);
    // The mission's own firing sound and reload display must stay untouched by the drone's shell.
    EXPECT_EQ(Played("shoot"), 0);
    EXPECT_FALSE(Active("/Hud/Reload"));
}

// ---- dragging ----

class DraggingTest : public MissionTest {
protected:
    void LoadCraft(const std::string& fields = "") {
        LoadMission(MissionObjects(R"({"name": "Craft", "components": [{"type": "RigidBody", "useGravity": false,
            "mass": 1}, {"type": "Dragging", )" + fields + R"("Cam": {"object": "/Craft/Cam"}}],
            "children": [{"name": "Cam"}]}, )"));
        // The tilt depends on the drag as a share of the screen width, so the expected numbers
        // hold only for this size.
        engine::Input(*world).SetScreenSize(1080, 1920);
    }
    void Script(const std::string& events) {
        std::string error;
        engine::Value doc;
        // A failed assertion here leaves only this helper; the calling test goes on.
        ASSERT_TRUE(engine::ParseJson(R"({"events": [)" + events + "]}", doc, error)) << error;
        ASSERT_TRUE(script.LoadValue(doc, "input.json", error)) << error;
        engine::Input(*world).SetScript(&script);
    }
    // A member instead of a local, because the input keeps being fed from its address while the
    // test steps.
    engine::InputScript script;
};

TEST_F(DraggingTest, ADragPushesTheBodyAndTiltsTheCameraByAtMostTwelveDegrees) {
    LoadCraft();
    Script(R"({"frame": 2, "touch": [500, 1000]}, {"frame": 3, "touch": [600, 1000]},
              {"frame": 4, "touch": [2600, 1000]})");
    Step(2);
    // The finger moves from 500 to 600 between frames 2 and 3, hence the factor of 100.
    const float nx = 14.f / 1080 * 100;
    EXPECT_NEAR(nx, 1.30f, 0.01f);
    Step();  // the physics step of frame 4 applies frame 3's force
    // Force 129.6 over one 0.02 s step on a mass of 1.
    EXPECT_NEAR(At<engine::RigidBody>("/Craft").GetVelocity().x, 5 * 2 * nx * 10 * 0.02f, 1e-3);
    // Angles are read in the range 0 to 360, so a tilt of about -13.3 degrees appears as 346.7.
    // Without the limit the 2000 pixels of frame 4 would add about 26 degrees instead of 12.
    const engine::Vec3 e = Obj("/Craft/Cam")->LocalEulerAngles();
    // -1.30 after frame 3, then at most -12 more for the 2000-pixel drag of frame 4.
    EXPECT_NEAR(e.z, 360 - nx - 12, 1e-3);
}

TEST_F(DraggingTest, AFrameOverAButtonNeitherPushesNorTilts) {
    LoadCraft();
    // The joystick's rectangle on a 1080 x 1920 screen: centre (240, 260), 100 pixels wide.
    Obj("/Hud/Stick")->AddComponent("Image");
    // Both points lie inside the rectangle, whose x range is 190 to 290, so the whole drag stays
    // over it.
    Script(R"({"frame": 2, "touch": [240, 260]}, {"frame": 3, "touch": [260, 270]})");
    // As many steps as in the drag test, enough for a wrongly added force to show in the velocity.
    Step(3);
    EXPECT_EQ(At<engine::RigidBody>("/Craft").GetVelocity(), (engine::Vec3{}));
    EXPECT_EQ(Obj("/Craft/Cam")->LocalEulerAngles(), (engine::Vec3{}));
}

struct BrakeCase {
    const char* name;
    float brake;
    // The velocity after one frame from 8: a brake of 2 gives 8 / 2 = 4.
    float after;
};

class BrakeTest : public DraggingTest, public testing::WithParamInterface<BrakeCase> {};

TEST_P(BrakeTest, WithoutATouchTheVelocityIsDividedByBrakeEveryFrame) {
    LoadCraft(std::string(R"("Brake": )") + std::to_string(GetParam().brake) + ", ");
    // No input script is set, so the frame counts as one without a touch.
    At<engine::RigidBody>("/Craft").SetVelocity({8, 0, 0});
    Step();
    EXPECT_FLOAT_EQ(At<engine::RigidBody>("/Craft").GetVelocity().x, GetParam().after);
    // Zero cannot divide: the velocity stays at 8 and one error is logged.
    if (GetParam().brake == 0) {
        EXPECT_EQ(ClaimErrors("Dragging on /Craft: Brake is 0"), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Brakes, BrakeTest,
                         testing::Values(BrakeCase{"none", 1, 8}, BrakeCase{"half", 2, 4}, BrakeCase{"zero", 0, 8}),
                         [](const testing::TestParamInfo<BrakeCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace game_test
