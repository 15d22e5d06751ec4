// The game's scene run: starting at the map or straight in the stored mission, spawning levels,
// the win at the quota, the exits that reload the scene (with their clicks, adverts and store
// keys), the level progression of the finish button, the play sequence's timing, the windows,
// the map drone's fly-out, the level's sky and fog, and scene data that leaves references out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/render/render_settings.h"
#include "engine/ads/ads.h"
#include "engine/store/settings_store.h"
#include "game/scene_flow_fixture.h"

namespace game_test {
namespace {

using Bools = std::vector<bool>;
using Ints = std::vector<int>;
constexpr double kDt = 0.1;  // frames of 0.1 s make the waits easy to count

// A run without stored keys ends its first frame with only the first window shown and the default
// no-skip setting. The key itself must be absent, not merely 0, so starting at the map may not
// write the flag.
TEST_F(GameFlowTest, AFreshRunStartsAtTheMap) {
    LoadGame();
    Step();
    EXPECT_TRUE(Active("/MapMenu"));
    EXPECT_EQ(Windows(), (Bools{true, false, false}));
    EXPECT_EQ(ActiveLevels(), Ints{});
    EXPECT_EQ(world->GetTime().targetFrameRate, 120);
    EXPECT_FALSE(HasKey(game::SceneController::kReloadMission));
    EXPECT_FALSE(Scene().SkipMenu);
    EXPECT_EQ(Scene().CurrentLevel.Get(), nullptr);
}

TEST_F(GameFlowTest, TheReloadFlagGoesStraightIntoTheStoredLevelAndIsConsumed) {
    // The two keys do separate jobs: ReloadMission decides whether the map is skipped, and
    // LastLevel picks the entry of Levels, here index 2 of 0 to 3.
    LoadGame(GameOptions().Levels(4), {{"ReloadMission", 1}, {"LastLevel", 2}});
    Step();
    EXPECT_EQ(ActiveLevels(), Ints{2});
    EXPECT_FALSE(Active("/MapMenu"));
    EXPECT_EQ(Windows(), (Bools{false, true, false}));
    EXPECT_TRUE(Scene().SkipMenu);
    EXPECT_EQ(Scene().CurrentLevel.Get(), &At<game::LevelController>("/Level2"));
    // The flag holds for one start only. It is back at 0 after the first frame, so the return
    // below ends at the map although this run skipped it.
    EXPECT_EQ(Stored("ReloadMission"), 0);

    Scene().ReturnToMenu(true);
    Step(31, kDt);  // the reload at the end of the frame in which 0.5 s have gone by
    EXPECT_TRUE(Active("/MapMenu"));
    EXPECT_EQ(ActiveLevels(), Ints{});
    EXPECT_EQ(Windows(), (Bools{true, false, false}));
}

TEST_F(GameFlowTest, SkipMenuInTheSceneStartsInTheStoredLevelWithoutWritingTheFlag) {
    LoadGame(GameOptions().Skip(), {{"LastLevel", 1}});
    Step();
    EXPECT_EQ(ActiveLevels(), Ints{1});
    EXPECT_EQ(Windows(), (Bools{false, true, false}));
    // The scene's own Skip setting replaces the stored flag. The start must not create the key, or
    // a setting of the scene would turn into saved state.
    EXPECT_FALSE(HasKey("ReloadMission"));
}

TEST_F(GameFlowTest, AStoredLevelOutsideLevelsPlaysLevelZero) {
    // Two entries make 0 and 1 the valid indices, so the stored 5 falls back to level 0 instead of
    // stopping the start.
    LoadGame(GameOptions().Levels(2), {{"ReloadMission", 1}, {"LastLevel", 5}});
    Step();
    EXPECT_EQ(ActiveLevels(), Ints{0});
    EXPECT_EQ(world->GetLog().Count(engine::LogLevel::Warning), 2u);  // both spawns of the start say so
    EXPECT_TRUE(world->GetLog().Contains(
        "SceneController on /Game: level 5 is outside Levels (2 entries); level 0 is spawned instead."));
}

TEST_F(GameFlowTest, EveryUnitFromTheQuotaOnCallsTheWin) {
    LoadGame(GameOptions().Units(2), {{"ReloadMission", 1}});
    Step();
    // With a quota of 2 the first unit leaves the count at 1, so there is neither a sound nor a
    // window change yet.
    Scene().AddDestroyUnit();
    EXPECT_EQ(Played("win"), 0);
    EXPECT_EQ(Windows(), (Bools{false, true, false}));
    Scene().AddDestroyUnit();
    EXPECT_EQ(Played("win"), 1);
    EXPECT_EQ(Windows(), (Bools{false, false, false}));
    // The win closes the windows at once and opens the last one after a wait. 29 frames make 2.9
    // s, one frame short of it.
    Step(29, kDt);
    EXPECT_EQ(Windows(), (Bools{false, false, false}));
    Step(1, kDt);  // 3 s after the win
    EXPECT_EQ(Windows(), (Bools{false, false, true}));
    // The test for the quota is "at least", not "equal": the third unit of 2 plays the win sound
    // again, and the count goes on to 3.
    Scene().AddDestroyUnit();
    EXPECT_EQ(Played("win"), 2);
    EXPECT_EQ(Scene().DestroyedUnits, 3);
}

// One way of leaving the mission, with what it must cause. The bool arg changes its meaning with
// restart, so a row has to be read from restart first.
struct Exit {
    const char* name;
    bool restart;  ///< RestartLevel, else ReturnToMenu
    bool arg;      ///< showAds, or disableSnd
    // Totals for the whole exit. The click is due inside the call itself, the advert only when the
    // half second is over.
    int clicks, adverts;
    bool inMission;  ///< where the next scene run starts
};

class ExitTest : public GameFlowTest, public testing::WithParamInterface<Exit> {};

// The exit is called after frame 1 (0.1 s). Frames 2 to 5 bring 0.4 s, in which the old level
// keeps running; frame 6 completes the 0.5 s and shows the advert, if there is one; frame 7 is the
// first of the new run.
TEST_P(ExitTest, ReloadsTheSceneHalfASecondLater) {
    const Exit& c = GetParam();
    LoadGame({}, {{"ReloadMission", 1}, {"LastLevel", 1}});
    Step(1, kDt);
    if (c.restart) Scene().RestartLevel(c.arg);
    else Scene().ReturnToMenu(c.arg);
    EXPECT_EQ(Played("click"), c.clicks);
    Step(4, kDt);
    EXPECT_EQ(AdShows(), 0);
    EXPECT_EQ(ActiveLevels(), Ints{1});
    Step(1, kDt);
    // The count is taken a second time to show that the end of the wait adds no further click.
    EXPECT_EQ(Played("click"), c.clicks);
    EXPECT_EQ(AdShows(), c.adverts);
    Step(1, kDt);  // the new run's first frame
    EXPECT_EQ(ActiveLevels(), c.inMission ? Ints{1} : Ints{});
    EXPECT_EQ(Active("/MapMenu"), !c.inMission);
    // Both kinds of exit end with 0 here: a restart needs the flag to get back into the mission,
    // but the new run's first frame has already used it up.
    EXPECT_EQ(Stored("ReloadMission"), 0);
    // 1 + 4 + 1 + 1 frames. The frame counter belongs to the world and runs on across the reload.
    EXPECT_EQ(Frame(), 7u);
}

// The rows pin how the argument works for each exit: a restart always clicks and shows an advert
// only when asked to, while a return always shows the advert and leaves out the click when the
// argument is true.
INSTANTIATE_TEST_SUITE_P(Exits, ExitTest,
                         testing::Values(Exit{"restartWithoutAdvert", true, false, 1, 0, true},
                                         Exit{"restartWithAdvert", true, true, 1, 1, true},
                                         Exit{"backToMapWithClick", false, false, 1, 1, false},
                                         Exit{"backToMapSilently", false, true, 0, 1, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GameFlowTest, WithoutALoadedAdvertTheExitGoesOnAtOnce) {
    LoadGame({}, {}, engine::AdFill::None);
    Scene().ReturnToMenu(false);
    Step(5, kDt);
    EXPECT_EQ(AdShows(), 0);
    // The assertion ends the test on an empty list, because back() needs at least one element.
    ASSERT_FALSE(engine::Ads(*world).Calls().empty());
    // The question whether an advert is loaded is the last call made. With the answer 0 no show
    // call may follow it.
    EXPECT_EQ(engine::Ads(*world).Calls().back().name, "isLoaded");
    EXPECT_EQ(engine::Ads(*world).Calls().back().result, 0);
}

struct Progression {
    const char* name;
    int levels;
    int lastLevel;
    // The value of LastLevel in the store after one press of the finish button.
    int written;
};

class ProgressionTest : public GameFlowTest, public testing::WithParamInterface<Progression> {};

// The stored value becomes lastLevel + 1 only if that is still an index of Levels; everything else
// gives 0. With 4 levels, 2 gives 3, while 3 and 7 give 0. The row with -2 must give 0 too, where
// a bare (n + 1) % 4 would leave -1 in C++.
TEST_P(ProgressionTest, FinishingStoresTheNextLevelAndWrapsAfterTheLast) {
    const Progression& c = GetParam();
    // No frame is stepped before the press: the menu has read LastLevel by the time loading is
    // done.
    LoadGame(GameOptions().Levels(c.levels), {{"LastLevel", c.lastLevel}});
    Menu().FinishBtnPress();
    EXPECT_EQ(Stored("LastLevel"), c.written);
    EXPECT_EQ(Menu().LastLevel, c.lastLevel);  // the loaded value stays
}

INSTANTIATE_TEST_SUITE_P(Levels, ProgressionTest,
                         testing::Values(Progression{"fourFromTwo", 4, 2, 3}, Progression{"fourFromThree", 4, 3, 0},
                                         Progression{"fourFromZero", 4, 0, 1}, Progression{"single", 1, 0, 0},
                                         Progression{"singleFromOutside", 1, 5, 0},
                                         Progression{"beyondTheList", 4, 7, 0},
                                         Progression{"negative", 4, -2, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// The second press has to count on from the store. Menu().LastLevel keeps the loaded 1 for the
// whole run, so counting from that field would write 2 twice.
TEST_F(GameFlowTest, TwoFinishesInOneRunAdvanceTheStoredValueTwice) {
    LoadGame(GameOptions().Levels(5), {{"LastLevel", 1}});
    Menu().FinishBtnPress();
    EXPECT_EQ(Stored("LastLevel"), 2);
    Menu().FinishBtnPress();
    EXPECT_EQ(Stored("LastLevel"), 3);
}

// The button starts a chain: its own click and the store write, 1 s later the advert and a
// restart, and another 0.5 s later the reload. The restart is told to show no advert, since the
// chain has shown one already.
TEST_F(GameFlowTest, TheFinishSequenceShowsAnAdvertAndReloadsIntoTheNextLevel) {
    LoadGame(GameOptions().Levels(3), {{"ReloadMission", 1}, {"LastLevel", 0}});
    Step(1, kDt);
    Menu().FinishBtnPress();
    EXPECT_EQ(Played("click"), 1);
    Step(9, kDt);
    EXPECT_EQ(AdShows(), 0);
    Step(1, kDt);  // 1 s: the advert, then the restart's click
    EXPECT_EQ(AdShows(), 1);
    EXPECT_EQ(Played("click"), 2);
    Step(4, kDt);
    // At 1.4 s the finished level is still the active one, although the store has named the next
    // one since the press.
    EXPECT_EQ(ActiveLevels(), Ints{0});
    Step(1, kDt);  // 1.5 s: the reload, with no second advert
    EXPECT_EQ(AdShows(), 1);
    // The flag can be seen as 1 only in this gap, after the restart has set it and before the new
    // run's first frame sets it back.
    EXPECT_EQ(Stored("ReloadMission"), 1);
    Step(1, kDt);
    EXPECT_EQ(ActiveLevels(), Ints{1});
    EXPECT_EQ(Menu().LastLevel, 1);
    EXPECT_EQ(Stored("ReloadMission"), 0);
}

TEST_F(GameFlowTest, TheReloadEndsTheOldRunsSequences) {
    LoadGame({}, {{"ReloadMission", 1}});
    Step(1, kDt);
    Scene().AddDestroyUnit();
    Scene().AddDestroyUnit();  // the win window would open 3 s from now
    Scene().RestartLevel(false);
    // The reload comes after 0.5 s and the 40 frames make 4 s, so a win sequence that outlived its
    // run would have closed or opened windows by now.
    Step(40, kDt);
    EXPECT_EQ(Windows(), (Bools{false, true, false}));
    // The count starts anew with each run, while the frame number below goes on: 1 + 40.
    EXPECT_EQ(Scene().DestroyedUnits, 0);
    EXPECT_EQ(Frame(), 41u);
}

TEST_F(GameFlowTest, ThePlaySequenceFliesOutFadesSpawnsAndLifts) {
    LoadGame(GameOptions().Levels(3), {{"LastLevel", 2}});
    Step(1, kDt);
    auto& blackout = At<game::CanvasGroupState>("/Canvas/Blackout");
    Menu().PlayButtonPress();
    EXPECT_EQ(Played("click"), 1);
    // The press acts before any frame is stepped: the windows close, the fly-out flag is set and
    // the rig's Rotator is switched off.
    EXPECT_EQ(Windows(), (Bools{false, false, false}));
    EXPECT_TRUE(Map().FlyOut);
    EXPECT_FALSE(At<game::Rotator>("/MapMenu/Rig").Enabled());
    // 0 stands for "not seen yet". That is unambiguous because one frame has already run, so each
    // recorded frame number is at least 2.
    uint64_t black = 0, spawned = 0, lifted = 0;
    // 80 frames reach 8.1 s, past the last event at 7.1 s. Each event is noted in the first frame
    // that shows it.
    for (int i = 0; i < 80; ++i) {
        Step(1, kDt);
        if (!black && blackout.Open) black = Frame();
        if (!spawned && !ActiveLevels().empty()) spawned = Frame();
        // The blackout is also closed before it ever opens, so a lift counts only once black has
        // been recorded.
        if (black && !lifted && !blackout.Open) lifted = Frame();
    }
    // Pressed at 0.1 s: the blackout at 3.1 s, the level at 6.1 s, the lift at 7.1 s.
    EXPECT_EQ(black, 31u);
    EXPECT_EQ(spawned, 61u);
    EXPECT_EQ(lifted, 71u);
    EXPECT_EQ(ActiveLevels(), Ints{2});
    EXPECT_FALSE(Active("/MapMenu"));
    EXPECT_EQ(Windows(), (Bools{false, true, false}));
}

// The wait before the blackout follows the field: the previous test sees 3 s, while 0.5 s here
// means still clear after 4 frames and black in the fifth.
TEST_F(GameFlowTest, LevelLoadTimeSetsTheFlyOut) {
    LoadGame(GameOptions().MenuFields(R"("LevelLoadTime": 0.5, )"));
    Menu().PlayButtonPress();
    Step(4, kDt);
    EXPECT_FALSE(At<game::CanvasGroupState>("/Canvas/Blackout").Open);
    Step(1, kDt);
    EXPECT_TRUE(At<game::CanvasGroupState>("/Canvas/Blackout").Open);
}

// The index -1 is the regular way to close all windows and is no error. Any other index outside
// the list closes them as well, but is reported.
struct WindowCase {
    const char* name;
    int index;
    Bools shown;
    bool error;
};

class OpenWindowTest : public GameFlowTest, public testing::WithParamInterface<WindowCase> {};

TEST_P(OpenWindowTest, ShowsOnlyTheNamedWindow) {
    const WindowCase& c = GetParam();
    LoadGame();
    // No frame is stepped afterwards, so the windows must change within the call.
    Menu().OpenWindow(c.index);
    EXPECT_EQ(Windows(), c.shown);
    if (c.error) ExpectError("MenuController on /Canvas: OpenWindow(" + std::to_string(c.index) + ") names no entry");
}

INSTANTIATE_TEST_SUITE_P(Indices, OpenWindowTest,
                         testing::Values(WindowCase{"none", -1, {false, false, false}, false},
                                         WindowCase{"map", 0, {true, false, false}, false},
                                         WindowCase{"win", 2, {false, false, true}, false},
                                         WindowCase{"beyond", 3, {false, false, false}, true},
                                         WindowCase{"negative", -2, {false, false, false}, true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct FlyOut {
    const char* name;
    float speed;
    double dt;
    float fraction;  ///< of the distance closed in one frame
};

class FlyOutTest : public GameFlowTest, public testing::WithParamInterface<FlyOut> {};

// The fraction is speed x dt, held at 1: 10 x 0.01 closes a tenth, 10 x 0.5 = 5 closes the whole
// distance. Without the limit a slow frame would throw the drone far past its end point.
TEST_P(FlyOutTest, ClosesTheEasedFractionOfTheDistancePerFrame) {
    const FlyOut& c = GetParam();
    LoadGame(GameOptions().MapFields(R"("DroneOutSpeed": )" + std::to_string(c.speed) + ", "));
    Step(1, c.dt);
    Map().OnPressedPlay();
    Step(1, c.dt);
    // Scaling the end point works as the expected position because the drone starts at the origin:
    // with 0.1 it is at (0, 1, 5).
    EXPECT_TRUE(engine_test::VecNear(Obj("/MapMenu/Drone")->Position(), engine::Vec3{0, 10, 50} * c.fraction));
}

INSTANTIATE_TEST_SUITE_P(Rates, FlyOutTest,
                         testing::Values(FlyOut{"hundredFps", 10, 0.01, 0.1f}, FlyOut{"tenFps", 10, 0.1, 1},
                                         FlyOut{"slowFrames", 10, 0.5, 1}, FlyOut{"slowSpeed", 2, 0.1, 0.2f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GameFlowTest, TheDroneTurnsAwayFromTheEndPoint) {
    // The rates separate the two motions. In a frame of 0.1 s the drone moves 1 x 0.1 of the way,
    // so a direction remains to be measured, while 100 x 0.1 = 10 is enough to complete the turn
    // at once.
    LoadGame(GameOptions().MapFields(R"("DroneOutSpeed": 1, "DroneOutRotSpeed": 100, )"));
    Map().OnPressedPlay();
    Step(1, kDt);
    engine::Object* drone = Obj("/MapMenu/Drone");
    const engine::Vec3 away = drone->Position() - engine::Vec3{0, 10, 50};
    EXPECT_TRUE(engine_test::SameRotation(drone->Rotation(), engine::Quat::LookRotation(away)));
}

TEST_F(GameFlowTest, NearTheEndPointTheDroneDoesNotSwingRound) {
    // From (0, 0, 0) to (10, 0, 0) with the default rates, play pressed at frame 10: the
    // remaining direction shrinks below what the look rotation can use a little after
    // frame 84, and the drone keeps its heading of 270 degrees to the end.
    LoadGame(GameOptions().MapFields(R"("DroneOutSpeed": 10, "DroneOutRotSpeed": 20, )"));
    // With the end point on +x, "away from it" is -x, which is a heading of 270 degrees.
    Obj("/MapMenu/End")->SetPosition({10, 0, 0});
    Obj("/MapMenu/Drone")->SetPosition({0, 0, 0});
    Step(9);
    Map().OnPressedPlay();
    // Each frame at 60 per second closes 10 / 60 of what is left, so after 75 frames about 10 x
    // (5/6)^75, or 0.00001, remains. The heading is checked here and again 36 frames later, on
    // both sides of the point where the direction becomes too short.
    Step(75);
    EXPECT_NEAR(Obj("/MapMenu/Drone")->EulerAngles().y, 270, 1e-2);
    Step(36);
    EXPECT_NEAR(Obj("/MapMenu/Drone")->EulerAngles().y, 270, 1e-2);
}

// On the end point the direction has length zero and gives no heading, so the 30 degrees set here
// must survive the fly-out.
TEST_F(GameFlowTest, OnTheEndPointTheDroneKeepsItsRotation) {
    LoadGame();
    Obj("/MapMenu/Drone")->SetPosition({0, 10, 50});
    Obj("/MapMenu/Drone")->SetEulerAngles({0, 30, 0});
    const engine::Quat before = Obj("/MapMenu/Drone")->Rotation();
    Map().OnPressedPlay();
    Step(3, kDt);
    EXPECT_TRUE(engine_test::SameRotation(Obj("/MapMenu/Drone")->Rotation(), before));
    EXPECT_TRUE(engine_test::VecNear(Obj("/MapMenu/Drone")->Position(), {0, 10, 50}));
}

TEST_F(GameFlowTest, ALevelAppliesItsSkyAndFogWhenFirstActive) {
    LoadFileOk(R"([{"name": "L", "active": false, "components": [{"type": "LevelController", "EnableFog": true,
                   "Sky": "Skybox-Dusk"}]}])");
    Step();
    // The sky and fog settings belong to the world, not to a level. A level that is loaded but
    // inactive must leave them alone, or it would change the view of whichever level is being
    // played.
    EXPECT_FALSE(engine::Render(*world).Fog());
    Obj("/L")->SetActive(true);
    Step();
    EXPECT_TRUE(engine::Render(*world).Fog());
    EXPECT_EQ(engine::Render(*world).Skybox().name, "Skybox-Dusk");
}

// ---- scene data that leaves references out ------------------------------------------------------

TEST_F(GameFlowTest, AMapWithoutItsDroneSaysSoOnceAndTheRunGoesOn) {
    std::string objects = Objects(GameOptions());
    for (const char* ref : {R"("CamRotator": {"object": "/MapMenu/Rig"})", R"("DroneContainer": {"object": "/MapMenu/Drone"})"}) {
        const std::string r = ref;
        // Keeps the quoted key and puts null in place of the object. If the text is not found,
        // replace throws out_of_range, so the test cannot pass on an unchanged scene.
        objects.replace(objects.find(r), r.size(), r.substr(0, r.find(':')) + ": null");
    }
    LoadGameJson(objects);
    Map().OnPressedPlay();
    // Ten frames give a message logged per frame the chance to show up as a count above 1.
    Step(10);
    EXPECT_EQ(ClaimErrors("MenuMap on /MapMenu has no DroneContainer; no drone flies out."), 1);
    EXPECT_EQ(ClaimErrors("MenuMap on /MapMenu has no CamRotator"), 1);
    EXPECT_TRUE(Map().FlyOut);
}

TEST_F(GameFlowTest, AControllerWithoutAudioOrAdsStillLeavesTheMission) {
    LoadFileOk(R"([{"name": "Game", "components": [{"type": "SceneController", "Levels": [{"object": "/L"}]}]},
                   {"name": "L", "active": false}])");
    Step();
    EXPECT_EQ(ClaimErrors("SceneController on /Game has no Menu"), 1);
    EXPECT_EQ(ClaimErrors("SceneController on /Game has no MapMenu; no map menu is shown."), 1);
    // The level is spawned by hand, since this scene has no menu to do it. It becomes active even
    // without a LevelController; only the missing component is reported.
    Scene().SpawnLevel(0);
    EXPECT_TRUE(Active("/L"));
    EXPECT_EQ(ClaimErrors("has no LevelController on Levels[0]"), 1);
    Scene().AddDestroyUnit();
    Scene().AddDestroyUnit();
    EXPECT_EQ(ClaimErrors("SceneController on /Game has no CurrentLevel"), 1);
    // Two calls before the reload: the missing Audio and Ads must each be reported once, not once
    // per call.
    Scene().RestartLevel(true);
    Scene().RestartLevel(true);
    // 31 frames at 60 per second are just over the half second, enough for the reload and the new
    // run's first frame.
    Step(31);
    EXPECT_EQ(ClaimErrors("SceneController on /Game has no Audio; no click is played."), 1);
    EXPECT_EQ(ClaimErrors("SceneController on /Game has no Ads; no advert is shown."), 1);
    EXPECT_EQ(engine::Store(*world).GetInt("ReloadMission"), 0);  // the new run consumed it
    EXPECT_FALSE(Active("/L"));  // without a menu there is no stored level to go into
    // Takes whatever the new run has reported about the same gaps; their number does not matter
    // here.
    ClaimErrors("SceneController on /Game has no");
}

TEST_F(GameFlowTest, AMenuWithoutASceneControllerDoesNothing) {
    LoadFileOk(R"([{"name": "Canvas", "components": [{"type": "MenuController", "Windows": [{"object": "/Canvas/W"}, null]}],
                   "children": [{"name": "W", "active": false}]}])");
    Menu().FinishBtnPress();
    Menu().PlayButtonPress();
    // 100 frames are about 1.7 s, longer than the 1 s after which a finish would go on to its
    // restart. Both presses together may give only one message.
    Step(100);
    EXPECT_EQ(ClaimErrors("MenuController on /Canvas found no SceneController in the scene"), 1);
    EXPECT_EQ(ClaimErrors("MenuController on /Canvas has no Windows[1]"), 1);
    EXPECT_FALSE(HasKey("LastLevel"));
}

}  // namespace
}  // namespace game_test
