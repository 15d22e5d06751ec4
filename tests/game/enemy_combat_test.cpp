// Enemy units, shells and explosions: damage, hit marks, the boost, destruction and the count
// towards the win, the health bar, the sinking wreck; shells' launch impulses, rockets, the
// trail; explosions that damage one enemy; and the faults of incomplete unit data.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/path/spline_follower.h"
#include "engine/terrain/terrain.h"
#include "game/destroy_by_time.h"
#include "game/mission_fixture.h"

namespace game_test {
namespace {

// One row of the damage table. The hits are dealt in order to a unit that starts at 100 health;
// the remaining fields are what the unit, its child objects and the scene must show afterwards.
struct HitCase {
    const char* name;
    std::vector<float> hits;
    float health;
    // Compared with !CanDeath, which turns false when the unit is destroyed.
    bool destroyed;
    // Which of F0, F1, F2, H0, H1 are shown afterwards.
    std::vector<bool> marks;
    int destroyedUnits;
};

// The expected marks follow one pattern: the first hit shows F0 and H0, the second F1 and H1, and
// destruction adds F2. A single hit of 500 therefore leaves F1 and H1 hidden, while 100 followed
// by 0.5 shows all five.
class HitTest : public MissionTest, public testing::WithParamInterface<HitCase> {
protected:
    std::vector<bool> Marks() const {
        std::vector<bool> out;
        for (const char* m : {"F0", "F1", "F2", "H0", "H1"}) out.push_back(Active(std::string("/Tank/") + m));
        return out;
    }
};

// Destruction needs health below zero, not at zero: 100 - 100 = 0 leaves the unit alive, and a
// further 0.5 destroys it at -0.5. After that Damage changes nothing, so three hits of 500 end at
// -400 with one counted unit, the same as one hit.
TEST_P(HitTest, DamageMarksTheUnitAndDestroysItBelowZero) {
    // MissionObjects places this text directly before the U-boat object, so every unit passed in
    // must be followed by a comma.
    LoadMission(MissionObjects(Enemy("Tank", "[10, 0, 10]") + ", "));
    for (float h : GetParam().hits) Unit("Tank").Damage(h);
    EXPECT_FLOAT_EQ(Unit("Tank").Health, GetParam().health);
    EXPECT_EQ(!Unit("Tank").CanDeath, GetParam().destroyed);
    EXPECT_EQ(Marks(), GetParam().marks);
    EXPECT_EQ(Scene().DestroyedUnits, GetParam().destroyedUnits);
    EXPECT_EQ(Active("/Tank/Normal"), !GetParam().destroyed);
    EXPECT_EQ(Active("/Tank/Wreck"), GetParam().destroyed);
}

INSTANTIATE_TEST_SUITE_P(
    Hits, HitTest,
    testing::Values(
        HitCase{"oneExplosion", {500}, -400, true, {true, false, true, true, false}, 1},
        HitCase{"exactlyZeroLives", {100}, 0, false, {true, false, false, true, false}, 0},
        HitCase{"thenHalfAPoint", {100, 0.5f}, -0.5f, true, {true, true, true, true, true}, 1},
        HitCase{"threeSmallHits", {10, 10, 10}, 70, false, {true, true, false, true, true}, 0},
        HitCase{"aWreckTakesNothing", {500, 500, 500}, -400, true, {true, false, true, true, false}, 1}),
    [](const testing::TestParamInfo<HitCase>& i) { return std::string(i.param.name); });

// The path of the unit lasts 12 s, and the boost divides that by 1.5 to give 8 s. If each of the
// three hits boosted again, the duration would be 12 / 3.375, about 3.6 s.
TEST_F(MissionTest, TheFirstHitSpeedsTheUnitUpOnceAndEveryAcceptedHitPlaysAnImpact) {
    LoadMission(MissionObjects(Enemy("Tank", "[10, 0, 10]") + ", "));
    auto& follower = At<engine::SplineFollower>("/Tank");
    for (int i = 0; i < 3; ++i) Unit("Tank").Damage(10);
    EXPECT_FLOAT_EQ(follower.Duration(), 12 / 1.5f);
    EXPECT_FALSE(Unit("Tank").CanBoost);
    // Summing the four clips makes the check independent of which one each hit plays. The tower
    // sources of the U-boat also hold impact0 and impact1, so the total of 3 holds only while
    // those stay unplayed.
    const int impacts = Played("impact0") + Played("impact1") + Played("impact2") + Played("impact3");
    EXPECT_EQ(impacts, 3);
}

TEST_F(MissionTest, DestructionStopsThePathDropsTheWreckAndRemovesTheIcon) {
    // The last argument makes this a driving unit. Its follower starts enabled, so finding it
    // disabled later is an effect of the destruction and not of the scene data.
    LoadMission(MissionObjects(Enemy("Tank", "[10, 0, 10]", "", false) + ", "));
    Step();
    ASSERT_EQ(Strip().Markers().size(), 1u);
    engine::Object* icon = Unit("Tank").QuestMarker.Get();
    ASSERT_NE(icon, nullptr);
    // The checks that follow run without a Step in between: switching the components off,
    // releasing the body to gravity and taking the marker off the strip all happen inside Damage.
    // Only the removal of the icon object waits for the frame to finish.
    Unit("Tank").Damage(500);
    EXPECT_FALSE(At<engine::SplineFollower>("/Tank").Enabled());
    EXPECT_FALSE(At<engine::AudioSource>("/Tank").Enabled());
    EXPECT_FALSE(At<engine::BoxCollider>("/Tank").Enabled());
    EXPECT_FALSE(At<engine::RigidBody>("/Tank").IsKinematic());
    EXPECT_TRUE(At<engine::RigidBody>("/Tank").UseGravity());
    EXPECT_TRUE(Strip().Markers().empty());
    EXPECT_FALSE(At<game::CanvasGroupState>("/Tank/Bar").Open);
    Step();
    EXPECT_EQ(Unit("Tank").QuestMarker.Get(), nullptr);  // the icon is gone at the end of the frame
    // The wreck falls: below -13 its fires go out, below -50 it is removed.
    bool firesOut = false;
    // The limit of 600 frames, 10 s at 60 frames a second, ends the loop even if the wreck never
    // falls far enough; the last check then fails instead of the test hanging.
    for (int i = 0; i < 600 && Obj("/Tank"); ++i) {
        Step();
        // The object is looked up again because the Step above may just have removed it. The flag
        // is rewritten in each frame below -14, so it holds the state of the last frame before
        // removal. F1 is not checked, since a single destroying hit never lights it.
        if (Obj("/Tank") && Obj("/Tank")->Position().y < -14) firesOut = !Active("/Tank/F0") && !Active("/Tank/F2");
    }
    EXPECT_TRUE(firesOut);
    EXPECT_EQ(Obj("/Tank"), nullptr);
}

// The win comes at two because MissionObjects leaves unitsCount at its default of 2. Each newly
// destroyed unit from the second on plays the win sound again, so three units give two plays.
TEST_F(MissionTest, TwoDestroyedUnitsWinTheLevelAndAThirdCallsTheWinAgain) {
    LoadMission(MissionObjects(Enemy("A", "[10, 0, 10]") + ", " + Enemy("B", "[-10, 0, 10]") + ", " +
                               Enemy("C", "[0, 0, 20]") + ", "));
    Unit("A").Damage(500);
    EXPECT_EQ(Played("win"), 0);
    Unit("B").Damage(500);
    EXPECT_EQ(Played("win"), 1);
    Unit("C").Damage(500);
    EXPECT_EQ(Played("win"), 2);
    Unit("C").Damage(500);  // a wreck is not counted again
    EXPECT_EQ(Scene().DestroyedUnits, 3);
}

// TestDeath works as a request that the next frame consumes: the flag is cleared and the unit ends
// at exactly -1 health, whatever it had before.
TEST_F(MissionTest, TestDeathDestroysTheUnitOnTheNextFrame) {
    LoadMission(MissionObjects(Enemy("Tank", "[10, 0, 10]") + ", "));
    Unit("Tank").TestDeath = true;
    Step();
    EXPECT_FALSE(Unit("Tank").CanDeath);
    EXPECT_FALSE(Unit("Tank").TestDeath);
    EXPECT_FLOAT_EQ(Unit("Tank").Health, -1);
}

// The bar covers a share of 5 * dt of the remaining gap per frame. From a fill of 1 towards 50 /
// 100 = 0.5, one frame of 1/60 s moves it by -0.5 * 5 / 60, to about 0.9583.
TEST_F(MissionTest, TheHealthBarEasesTowardsTheHealthFraction) {
    LoadMission(MissionObjects(Enemy("Tank", "[10, 0, 10]") + ", "));
    Unit("Tank").Health = 50;
    Step();
    EXPECT_NEAR(At<engine::Image>("/Tank/Bar/Fill").FillAmount(), 1 + (0.5f - 1) * 5.f / 60, 1e-6);
    // The write to Health above does not move the maximum, which was already taken from the
    // starting health; otherwise the fraction would be 1 and the bar would stay full.
    EXPECT_FLOAT_EQ(Unit("Tank").MaxHealth, 100);
}

// Both units have the same AudioSource in the scene data and differ only in whether their follower
// is enabled, so the follower's state decides which of them is heard.
TEST_F(MissionTest, AParkedUnitIsSilentFromItsCreation) {
    LoadMission(MissionObjects(Enemy("Parked", "[10, 0, 10]") + ", " + Enemy("Driving", "[0, 0, 10]", "", false) + ", "));
    EXPECT_FALSE(At<engine::AudioSource>("/Parked").Enabled());
    EXPECT_TRUE(At<engine::AudioSource>("/Driving").Enabled());
}

// The U-boat stands at the origin, so the expected distance is the 3-4-5 triangle scaled by ten:
// sqrt(30 * 30 + 40 * 40) = 50.
TEST_F(MissionTest, TheIconLearnsItsUnitAndTheDistanceToTheUboat) {
    LoadMission(MissionObjects(Enemy("Tank", "[30, 0, 40]") + ", "));
    Step();
    auto& icon = *Unit("Tank").QuestMarker.Get()->GetComponent<game::QuestIcon>();
    EXPECT_EQ(icon.enemy.Get(), &Unit("Tank"));
    EXPECT_FLOAT_EQ(icon.Distance, 50);
}

// ---- faults of the unit's data ----

TEST_F(MissionTest, AMaxHealthOfZeroLeavesTheBarAloneWithOneError) {
    // The extra field sits in front of NormalModel inside the component, so it must bring its own
    // trailing comma. A starting health of 0 also makes the maximum 0, which leaves no fraction to
    // show.
    LoadMission(MissionObjects(Enemy("Tank", "[10, 0, 10]", R"("Health": 0, )") + ", "));
    // Several frames run so that an error repeated per frame would push the count above one.
    Step(5);
    EXPECT_EQ(ClaimErrors("EnemyController on /Tank: MaxHealth is not above 0"), 1);
    EXPECT_EQ(At<engine::Image>("/Tank/Bar/Fill").FillAmount(), 1.f);
}

TEST_F(MissionTest, ShortFiresAndHolesAreReportedOnceAndTheOtherMarksStillShow) {
    std::string unit = Enemy("Tank", "[10, 0, 10]");
    // These two texts must match the output of Enemy character for character. If the layout there
    // changes, find returns npos and replace throws std::out_of_range.
    const std::string fires = R"("Fires": [{"object": "/Tank/F0"}, {"object": "/Tank/F1"}, {"object": "/Tank/F2"}])";
    const std::string holes = R"("Holes": [{"object": "/Tank/H0"}, {"object": "/Tank/H1"}])";
    unit.replace(unit.find(fires), fires.size(), R"("Fires": [{"object": "/Tank/F0"}])");
    unit.replace(unit.find(holes), holes.size(), R"("Holes": [])");
    LoadMission(MissionObjects(unit + ", "));
    // The three hits would use F0 with H0, then F1 with H1, then F2. With one fire and no holes,
    // several of these entries are missing, yet each list is reported once and the unit still
    // becomes a counted wreck.
    Unit("Tank").Damage(10);
    Unit("Tank").Damage(10);
    Unit("Tank").Damage(500);
    EXPECT_TRUE(Active("/Tank/F0"));
    EXPECT_TRUE(Active("/Tank/Wreck"));
    EXPECT_EQ(ClaimErrors("EnemyController on /Tank: Fires has 1 entries, at least 3 are needed"), 1);
    EXPECT_EQ(ClaimErrors("EnemyController on /Tank: Holes has 0 entries, at least 2 are needed"), 1);
    EXPECT_EQ(Scene().DestroyedUnits, 1);
}

// ---- shells and explosions ----

TEST_F(MissionTest, ARocketFliesAlongItsForwardAxisAndExplodesAtItsFirstContact) {
    // The tank is raised to y = 1, the height of the shell spawn at (0, 1, 3), so a level flight
    // along z meets its box.
    LoadMission(MissionObjects(Enemy("Tank", "[0, 1, 20]") + ", "));
    Step();
    Scene().Attack();
    Step();
    engine::Object* shell = Obj("/Shell");
    ASSERT_NE(shell, nullptr);
    const float z0 = shell->Position().z;
    // Ten frames at 30 units a second cover 5 units. The front of the box is at z = 19, about 16
    // units from the spawn, so the shell is still flying and the pointer still valid here.
    Step(10);
    EXPECT_NEAR(shell->Position().z - z0, 30.f * 10 / 60, 1e-3);
    // The flight takes a little over half a second, so 60 frames are ample. The 20 frames after
    // the loop let the shell be removed while the explosion is still there.
    for (int i = 0; i < 60 && Unit("Tank").CanDeath; ++i) Step();
    Step(20);
    EXPECT_EQ(Obj("/Shell"), nullptr);
    EXPECT_NE(Obj("/Explosion"), nullptr);
    EXPECT_NE(Obj("/Trail"), nullptr);  // the trail lives on at the root, made transparent
    EXPECT_EQ(At<engine::ParticleSystem>("/Trail").StartColor(), (engine::Color{0, 0, 0, 0}));
    EXPECT_FALSE(Unit("Tank").CanDeath);
    EXPECT_EQ(Scene().DestroyedUnits, 1);
    // The explosion closes its sphere and is removed 7.2 s after it became active.
    Step(60);
    EXPECT_FALSE(At<engine::SphereCollider>("/Explosion").Enabled());
    // With the 20 and 60 frames before, this makes 500 frames or about 8.3 s, past the 7.2 s
    // lifetime.
    Step(7 * 60);
    EXPECT_EQ(Obj("/Explosion"), nullptr);
}

// Both boxes lie well inside the explosion's radius of 4, so reach does not decide the outcome;
// CanDamage turns false with the first enemy hit and shields the second.
TEST_F(MissionTest, AnExplosionDamagesOnlyTheFirstOfTwoEnemiesInItsSphere) {
    LoadMission(MissionObjects(Enemy("A", "[1, 0, 0]") + ", " + Enemy("B", "[-1, 0, 0]") + ", "));
    engine::Object* boom = world->Instantiate(*world->FindTemplate("Explosion"), engine::Vec3{0, 0, 0}, engine::Quat{});
    ASSERT_NE(boom, nullptr);
    Step(5);
    // Adding the two comparisons counts the damaged units without fixing which of them is reached
    // first.
    const int hit = (Unit("A").Health < 100) + (Unit("B").Health < 100);
    EXPECT_EQ(hit, 1);
    EXPECT_FALSE(boom->GetComponent<game::ExplosionController>()->CanDamage);
}

// The tag alone does not use up the explosion: CanDamage stays true, and the object without a
// controller is reported once.
TEST_F(MissionTest, AnEnemyTagWithoutAnEnemyControllerTakesNothingAndKeepsTheDamage) {
    LoadMission(MissionObjects(R"({"name": "Decoy", "tag": "Enemy", "components": [{"type": "RigidBody",
        "isKinematic": true}, {"type": "BoxCollider"}]}, )"));
    engine::Object* boom = world->Instantiate(*world->FindTemplate("Explosion"), engine::Vec3{0, 0, 0}, engine::Quat{});
    Step(5);
    EXPECT_EQ(ClaimErrors("/Decoy is tagged \"Enemy\" but has no EnemyController"), 1);
    EXPECT_TRUE(boom->GetComponent<game::ExplosionController>()->CanDamage);
}

// Spawns a shell from the template high above the scene and adjusts it before its first frame. The
// launch impulses are applied in the following Step, so mass, type and force set here still take
// effect.
class ShellTest : public MissionTest {
protected:
    game::ShellController& Launch(const std::string& fields) {
        LoadMission(MissionObjects());
        engine::Object* shell = world->Instantiate(*world->FindTemplate("Shell"), engine::Vec3{0, 50, 0}, engine::Quat{});
        auto* c = shell->GetComponent<game::ShellController>();
        engine::Value doc;
        std::string error;
        EXPECT_TRUE(engine::ParseJson(fields, doc, error)) << error;
        if (const engine::Value* m = doc.Find("mass")) shell->GetComponent<engine::RigidBody>()->SetMass(float(m->AsDouble()));
        // Only the presence of the key matters; without it the shell stays the Rocket of the
        // template.
        if (doc.Find("grenade")) c->type = game::ShellController::Type::Grenade;
        if (const engine::Value* y = doc.Find("StartYForce")) c->StartYForce = float(y->AsDouble());
        return *c;
    }
};

TEST_F(ShellTest, AGrenadeGetsRandomKicksOfAtMostThreeUnitsPerSecondPerAxis) {
    for (uint64_t seed = 0; seed < 8; ++seed) {
        auto& shell = Launch(R"({"mass": 2, "grenade": true, "StartYForce": -1})");
        // The seed is set after loading and before the Step that draws the kicks, so each of the
        // eight runs is repeatable.
        world->GetRandom().Seed(seed);
        Step();
        const engine::Vec3 v = shell.GetComponent<engine::RigidBody>()->GetVelocity();
        EXPECT_LE(std::fabs(v.x), 3.f + 1e-4f);
        EXPECT_LE(std::fabs(v.z), 3.f + 1e-4f);
        EXPECT_LE(std::fabs(v.y + 0.5f), 3.f + 1e-4f);  // plus -1 / mass 2 from StartYForce
        // A shell with no kick at all would pass the three bounds above, so this check proves that
        // an impulse was given.
        EXPECT_FALSE(v == engine::Vec3{});
    }
}

// The impulse is divided by the mass: -4 / 2 = -2. The z velocity stays 0 although MoveSpeed is
// 30, so the forward flight does not show in the velocity of the body.
TEST_F(ShellTest, ARocketGetsOnlyItsVerticalImpulse) {
    auto& shell = Launch(R"({"mass": 2, "StartYForce": -4})");
    Step();
    EXPECT_TRUE(engine_test::VecNear(shell.GetComponent<engine::RigidBody>()->GetVelocity(), {0, -2, 0}));
}

TEST_F(ShellTest, AShellWithoutPartReportsItAndStillExplodes) {
    auto& shell = Launch("{}");
    shell.Part = nullptr;
    // Setting the flag by hand triggers the detaching without a contact. The next frame clears it
    // even though Part is empty, which keeps the error from repeating.
    shell.DetachPart = true;
    Step();
    EXPECT_EQ(ClaimErrors("ShellController on /Shell has no Part"), 1);
    EXPECT_FALSE(shell.DetachPart);
}

// A delay of 0.5 s is 30 frames. LoadMission has already run one, so the object is checked after
// 30 frames in all and again after 32, which leaves room for the exact frame of removal.
TEST_F(MissionTest, DestroyByTimeInvokesOnDestAndRemovesItsObject) {
    LoadMission(MissionObjects(R"({"name": "Smoke", "components": [{"type": "DestroyByTime", "Delay": 0.5,
        "OnDest": [{"object": "/Audio", "component": "AudioController", "method": "OnClick"}]}]}, )"));
    Step(29);
    EXPECT_NE(Obj("/Smoke"), nullptr);
    EXPECT_EQ(Played("click"), 0);
    Step(2);
    EXPECT_EQ(Obj("/Smoke"), nullptr);
    EXPECT_EQ(Played("click"), 1);
}

using TypeKeyTest = GameTypesTest;

// In scene data the key "type" already names the component, so a field of that name needs the "@"
// prefix to be told apart.
TEST_F(TypeKeyTest, AFieldNamedTypeIsGivenAsAtTypeAndDumpedAsType) {
    Load(R"([{"name": "S", "components": [{"type": "ShellController", "@type": "Rocket"}]},
             {"name": "E", "components": [{"type": "EnemyController", "@type": "Truck"}]}])");
    EXPECT_EQ(Obj("/S")->GetComponent<game::ShellController>()->type, game::ShellController::Type::Rocket);
    EXPECT_EQ(Obj("/E")->GetComponent<game::EnemyController>()->type, game::EnemyController::Type::Truck);
    const std::string dump = world->Dump();
    EXPECT_NE(dump.find("\"type\": \"Rocket\""), std::string::npos);
    EXPECT_NE(dump.find("\"type\": \"Truck\""), std::string::npos);
    // The scene has no SceneController, so this error is expected; its count is not checked.
    ClaimErrors("finds no SceneController");
}

// BuildWorld is called directly so that the failure comes back as a null world and a message. The
// path in it leads to the first component of the first object.
TEST_F(TypeKeyTest, AnUnknownMemberUnderAtTypeIsALoadError) {
    std::string error;
    auto w = engine_test::BuildWorld(
        registry, engine_test::SceneJson(R"([{"name": "S", "components": [{"type": "ShellController", "@type": "Mortar"}]}])"),
        error, false);
    EXPECT_EQ(w, nullptr);
    EXPECT_NE(error.find("/objects/0/components/0/@type: unknown member \"Mortar\""), std::string::npos) << error;
}

}  // namespace
}  // namespace game_test
