// The mission controls of the scene controller and the U-boat they act on: the zoom text and
// field of view, the IR view, the attack with its shell, shot sound, camera shake and reload
// indicator, the joystick's turn and tilt, the tower sounds, the camera shake and LookAt.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "game/look_at.h"
#include "game/mission_fixture.h"

namespace game_test {
namespace {

struct ZoomCase {
    const char* name;
    float value;
    const char* text;
    float fieldOfView;
};

class ZoomTest : public MissionTest, public testing::WithParamInterface<ZoomCase> {};

// The slider value is held to 0..1 and then used twice: the factor is 5 - 4 x value and the field
// of view 30 + 60 x value. So 0.25 gives 4.0 and 45 degrees, while -0.3 counts as 0 and 1.7 as 1.
TEST_P(ZoomTest, TheSliderShowsTheZoomFactorAndSetsTheFieldOfView) {
    LoadMission(MissionObjects());
    // The slider's own range would clamp the value; the zoom rule clamps it as well.
    Zoom().SetRange(-1, 2);
    // Set without notifying, so that the explicit call below is what applies the zoom.
    Zoom().SetValueWithoutNotify(GetParam().value);
    Scene().OnChangeCamSlider();
    EXPECT_EQ(ZoomText(), GetParam().text);
    EXPECT_FLOAT_EQ(At<engine::Camera>("/Uboat/Cam").FieldOfView(), GetParam().fieldOfView);
}

INSTANTIATE_TEST_SUITE_P(Values, ZoomTest,
                         testing::Values(ZoomCase{"zero", 0, "x 5.0", 30}, ZoomCase{"quarter", 0.25f, "x 4.0", 45},
                                         ZoomCase{"half", 0.5f, "x 3.0", 60}, ZoomCase{"one", 1, "x 1.0", 90},
                                         ZoomCase{"below", -0.3f, "x 5.0", 30}, ZoomCase{"above", 1.7f, "x 1.0", 90}),
                         [](const testing::TestParamInfo<ZoomCase>& i) { return std::string(i.param.name); });

TEST_F(MissionTest, TheFirstActivationPassesTheSlidersZoomToTheRegisteredUboat) {
    LoadMission(MissionObjects());
    // The U-boat has to be registered before the zoom is passed on, or its camera would miss the
    // slider's starting value. All of this is done when loading ends, without a frame.
    EXPECT_EQ(Scene().Uboat.Get(), &Uboat());
    EXPECT_EQ(ZoomText(), "x 5.0");
    EXPECT_FLOAT_EQ(At<engine::Camera>("/Uboat/Cam").FieldOfView(), 30);
    EXPECT_EQ(Strip().player.Get(), Obj("/Uboat"));
}

// The mode is a toggle: the first call enables the grading, the second must disable it again.
TEST_F(MissionTest, IrModeTwiceLeavesTheColourGradingAsItWas) {
    LoadMission(MissionObjects());
    auto& grading = At<engine::ColorGrading>("/Uboat/Cam");
    Scene().IRMode();
    EXPECT_TRUE(grading.Enabled());
    EXPECT_TRUE(Uboat().irMode);
    Scene().IRMode();
    EXPECT_FALSE(grading.Enabled());
}

TEST_F(MissionTest, AttackFiresOneShellWithItsSoundAndShakeAndShowsTheReloadIndicator) {
    LoadMission(MissionObjects());
    Step();
    // No frame follows the call, so the checks below see the state right after the shot: the fill
    // at 0, the full shake time and the shell still at its spawn point.
    Scene().Attack();
    EXPECT_EQ(Played("shoot"), 1);
    EXPECT_TRUE(Active("/Hud/Reload"));
    EXPECT_EQ(ReloadFill().FillAmount(), 0.f);
    EXPECT_FLOAT_EQ(At<game::CameraShake>("/Uboat/Cam").shakeDuration, 0.6f);
    engine::Object* shell = Obj("/Shell");
    ASSERT_NE(shell, nullptr);  // detached to the scene root
    EXPECT_TRUE(engine_test::VecNear(shell->Position(), Obj("/Uboat/Spawn")->Position()));
    EXPECT_EQ(world->FindObjectsOfType<game::ShellController>().size(), 1u);
}

struct ReloadCase {
    const char* name;
    int frames;
    float fill;
    bool shown;
};

class ReloadTest : public MissionTest, public testing::WithParamInterface<ReloadCase> {};

// The fill is the elapsed time over the reload time of 10 s: 300 frames at 60 per second are 5 s,
// or 0.5. It stays at 1 after the indicator has gone, as the row with 900 frames shows.
TEST_P(ReloadTest, TheIndicatorFillsOverTheReloadTimeAndHidesWhenFull) {
    LoadMission(MissionObjects());
    Step();
    Scene().Attack();
    Step(GetParam().frames);
    EXPECT_NEAR(ReloadFill().FillAmount(), GetParam().fill, 1e-4);
    EXPECT_EQ(Active("/Hud/Reload"), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Times, ReloadTest,
                         testing::Values(ReloadCase{"fiveOfTen", 300, 0.5f, true},
                                         // 600 sums of the float frame time / 10 come to just under 1: the
                                         // indicator goes in the next frame.
                                         ReloadCase{"tenOfTen", 601, 1, false},
                                         ReloadCase{"long", 900, 1, false}),
                         [](const testing::TestParamInfo<ReloadCase>& i) { return std::string(i.param.name); });

TEST_F(MissionTest, AttackWithoutAUboatLeavesTheIndicatorUpWithFillZero) {
    LoadMission(MissionObjects());
    // The controller shows the indicator by itself, but without a U-boat nothing is fired and the
    // fill does not advance. 700 frames are well over the 10 s after which it would otherwise
    // hide.
    Scene().Uboat = nullptr;
    Scene().Attack();
    Step(700);
    EXPECT_TRUE(Active("/Hud/Reload"));
    EXPECT_EQ(ReloadFill().FillAmount(), 0.f);
    EXPECT_EQ(Played("shoot"), 0);
}

struct StickCase {
    const char* name;
    float h, v;
    int frames;
    float pitch;    ///< the U-boat's world Euler x afterwards (signed)
    float heading;  ///< the turn of step 4, before the one-frame lead
};

class StickTest : public MissionTest, public testing::WithParamInterface<StickCase> {};

// Full deflection turns or tilts by 5 degrees per second. Stick up lowers the Euler x, and the
// tilt stops at 15 degrees either way: it is reached after 180 frames and unchanged after 400. Two
// seconds to the right give a heading of 10 degrees plus the lead.
TEST_P(StickTest, TheJoystickTurnsAndTiltsTheUboat) {
    LoadMission(MissionObjects());
    Stick().SetValue(GetParam().h, GetParam().v);
    Step(GetParam().frames);
    const engine::Vec3 e = Obj("/Uboat")->EulerAngles();
    // Euler angles are read as 0 to 360, so a tilt of -15 arrives as 345 and is brought back to a
    // signed value before comparing.
    const float pitch = e.x > 180 ? e.x - 360 : e.x;
    EXPECT_NEAR(pitch, GetParam().pitch, 1e-3);
    // The rotation carries the one-frame lead of step 5.5: h × RotSpeed ÷ 60 degrees.
    const float lead = GetParam().h * 5.f / 60.f;
    const float heading = e.y > 180 ? e.y - 360 : e.y;
    // The heading is compared only in the rows without tilt.
    if (GetParam().pitch == 0) {
        EXPECT_NEAR(heading, GetParam().heading + lead, 1e-3);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Holds, StickTest,
    testing::Values(StickCase{"upThreeSeconds", 0, 1, 180, -15, 0}, StickCase{"upLonger", 0, 1, 400, -15, 0},
                    StickCase{"downThreeSeconds", 0, -1, 180, 15, 0}, StickCase{"upOneSecond", 0, 1, 60, -5, 0},
                    StickCase{"rightTwoSeconds", 1, 0, 120, 0, 10}, StickCase{"leftOneSecond", -1, 0, 60, 0, -5}),
    [](const testing::TestParamInfo<StickCase>& i) { return std::string(i.param.name); });

struct TowerCase {
    const char* name;
    float h, v;
    int starts;
    bool moving;
};

class TowerTest : public MissionTest, public testing::WithParamInterface<TowerCase> {};

// A deflection counts by its size on either axis, so -0.5 on the vertical alone starts the tower.
// The two axes are not added up: 0.04 and 0.04 stay silent, although 0.06 on one axis is enough.
// Holding the stick for 120 frames must give one start sound, not one per frame.
TEST_P(TowerTest, TheTowerStartSoundPlaysOnceWhileTheStickIsHeld) {
    LoadMission(MissionObjects());
    Stick().SetValue(GetParam().h, GetParam().v);
    Step(120);
    EXPECT_EQ(Played("impact0"), GetParam().starts);
    EXPECT_EQ(At<engine::AudioSource>("/Uboat/TowerMove").Enabled(), GetParam().moving);
}

INSTANTIATE_TEST_SUITE_P(Deflections, TowerTest,
                         testing::Values(TowerCase{"still", 0, 0, 0, false}, TowerCase{"belowThreshold", 0.04f, 0.04f, 0, false},
                                         TowerCase{"justAbove", 0.06f, 0, 1, true},
                                         TowerCase{"verticalOnly", 0, -0.5f, 1, true}),
                         [](const testing::TestParamInfo<TowerCase>& i) { return std::string(i.param.name); });

TEST_F(MissionTest, TheTowerStopsWhenBothDeflectionsFallBelowTheThresholdAndStartsAgainAfter) {
    LoadMission(MissionObjects());
    Stick().SetValue(0.06f, 0);
    Step(10);
    // Both axes have to drop for the tower to stop, and a single frame is enough for it.
    Stick().SetValue(0.02f, 0.01f);
    Step();
    EXPECT_FALSE(At<engine::AudioSource>("/Uboat/TowerMove").Enabled());
    Stick().SetValue(0, 1);
    Step(10);
    // One start sound for each of the two holds. The stop in between is what makes the second one
    // possible.
    EXPECT_EQ(Played("impact0"), 2);
}

TEST_F(MissionTest, ACameraShakeOfPointSixSecondsEndsExactlyAtTheRestPosition) {
    LoadMission(MissionObjects());
    Step();
    auto& shake = At<game::CameraShake>("/Uboat/Cam");
    engine::Object* cam = Obj("/Uboat/Cam");
    const engine::Vec3 rest = cam->LocalPosition();
    // Set directly, without an attack, so the length of the shake is the only thing being
    // measured.
    shake.shakeDuration = 0.6f;
    int shaken = 0;
    for (int i = 0; i < 60; ++i) {
        Step();
        // Adds 1 for each frame that leaves the camera off its rest position; the comparison is
        // exact, so even a tiny offset counts.
        shaken += !(cam->LocalPosition() == rest);
        // No frame may move the camera more than 0.7 from rest; the small extra allows for float
        // rounding.
        EXPECT_LE(engine::Distance(cam->LocalPosition(), rest), 0.7f + 1e-5f);
    }
    EXPECT_EQ(shaken, 36);  // 0.6 s of frames at 60 per second
    // The rest position must be restored exactly. An offset left behind would become part of the
    // place the next shake starts from.
    EXPECT_EQ(cam->LocalPosition(), rest);
    EXPECT_EQ(shake.shakeDuration, 0.f);
}

TEST_F(MissionTest, WithoutAJoystickTheUboatReportsItOnceAndStaysStill) {
    std::string objects = MissionObjects();
    const std::string stick = R"("components": [{"type": "RectTransform", "anchoredPosition": [-300, -700]}, {"type": "Joystick"}])";
    // Takes the Joystick out of the scene but leaves its object in place. A text that is not found
    // makes replace throw, so the test cannot run with the joystick still there.
    objects.replace(objects.find(stick), stick.size(), R"("components": [{"type": "RectTransform"}])");
    LoadMission(objects);
    Step(30);
    EXPECT_EQ(ClaimErrors("UboatController on /Uboat has no joy (a Joystick in the scene)"), 1);
    EXPECT_EQ(Obj("/Uboat")->EulerAngles(), (engine::Vec3{0, 0, 0}));
}

TEST_F(MissionTest, AnInactiveJoystickIsFoundAllTheSame) {
    std::string objects = MissionObjects();
    const std::string stick = R"({"name": "Stick", )";
    objects.replace(objects.find(stick), stick.size(), R"({"name": "Stick", "active": false, )");
    LoadMission(objects);
    Stick().SetValue(1, 0);
    Step(60);
    // One second at 5 degrees per second, plus the one-frame lead of 5 / 60.
    EXPECT_NEAR(Obj("/Uboat")->EulerAngles().y, 5 + 5.f / 60, 1e-3);
}

// ---- LookAt ----

TEST_F(MissionTest, LookAtTakesTheUboatAsItsTargetAndAddsItsOffset) {
    LoadMission(MissionObjects(R"({"name": "Gun", "position": [0, 0, -10], "components": [{"type": "LookAt",
        "Offset": [0, 10, 0]}]}, )"));
    // The look direction is set anew in each frame before the offset is added. If the offset built
    // up, three frames would give 30 degrees instead of 10.
    Step(3);
    EXPECT_EQ(At<game::LookAt>("/Gun").Target.Get(), Obj("/Uboat"));
    EXPECT_NEAR(Obj("/Gun")->EulerAngles().y, 10, 1e-3);  // faces +z, turned by the offset once
}

TEST_F(MissionTest, LookAtKeepsATargetSetInTheScene) {
    LoadMission(MissionObjects(R"({"name": "Post", "position": [10, 0, 0]},
        {"name": "Gun", "components": [{"type": "LookAt", "Target": {"object": "/Post"}}]}, )"));
    // The mission has a U-boat that could be taken as the target, but the one from the scene must
    // win. The post lies on +x, which is a heading of 90 degrees.
    Step(3);
    EXPECT_EQ(At<game::LookAt>("/Gun").Target.Get(), Obj("/Post"));
    EXPECT_NEAR(Obj("/Gun")->EulerAngles().y, 90, 1e-3);
}

using LookAtAloneTest = GameTypesTest;

// Without a target nothing resets the rotation, so here the offset does add up: 10 frames of 2
// degrees make 20.
TEST_F(LookAtAloneTest, WithoutASceneControllerOnlyTheOffsetAccumulates) {
    Load(R"([{"name": "Gun", "components": [{"type": "LookAt", "Offset": [0, 2, 0]}]}])");
    // Claimed before the first step, so the message has to come while the scene loads.
    EXPECT_EQ(ClaimErrors("LookAt on /Gun finds no SceneController in the scene"), 1);
    Step(10);
    EXPECT_NEAR(Obj("/Gun")->EulerAngles().y, 20, 1e-3);
}

}  // namespace
}  // namespace game_test
