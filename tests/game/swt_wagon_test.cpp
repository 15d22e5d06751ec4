// SwtWagon: closing the x gap to its coupling by Speed x step time per physics step, snapping
// when that reaches the whole gap, facing the coupling, and a missing coupling.
#include "game/swt_wagon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/core/json_writer.h"
#include "engine/probe.h"
#include "game/register.h"

namespace game_test {
namespace {

using engine::Vec3;

class SwtWagonTest : public engine_test::WorldTest {
protected:
    // The scenes name their components by type, so the game's types have to be registered before a
    // test loads one.
    SwtWagonTest() { game::RegisterTypes(registry); }
    // The parameter engine does not hide the namespace: a name in front of :: is looked up among
    // namespaces and types only, so engine::FormatFloat still resolves.
    void LoadTrain(float step, Vec3 wagon, Vec3 engine) {
        // Shortest float forms, so the scene holds exactly these floats.
        auto v = [](Vec3 p) {
            std::string s("[");
            s.append(engine::FormatFloat(p.x)).append(", ").append(engine::FormatFloat(p.y));
            s.append(", ").append(engine::FormatFloat(p.z)).append("]");
            return s;
        };
        std::string objects(R"([{"name": "Engine", "position": )");
        objects.append(v(engine)).append(R"(}, {"name": "Wagon", "position": )").append(v(wagon));
        objects.append(R"(, "components": [{"type": "SwtWagon", "TargetConnection": {"object": "/Engine"}}]}])");
        Load(objects, std::string(R"("fixedTimestep": )").append(engine::FormatFloat(step)));
    }
    engine::Object& Wagon() const { return *Obj("/Wagon"); }
};

// The scene sets no Speed, so its default of 10 applies: 10 x 0.02 = 0.2 of the gap per step. The
// gap runs 10, 8, 6.4 and so on.
TEST_F(SwtWagonTest, ClosesTwentyPercentOfTheGapPerStepOfTwoHundredths) {
    LoadTrain(0.02f, {0, 1, 5}, {10, 3, 0});
    float x = Wagon().Position().x;
    ASSERT_EQ(x, 0.f);
    const float t = 10.f * 0.02f;
    for (int i = 0; i < 5; ++i) {
        Step(1, 0.02);
        // Computed in float from the previous result, in the same form as the movement, so that
        // the comparison can be exact. Regrouping the terms could change the last bit.
        const float expected = x + t * (10.f - x);
        EXPECT_EQ(Wagon().Position().x, expected) << "step " << i;
        EXPECT_NEAR((10.f - Wagon().Position().x) / (10.f - x), 0.8f, 1e-5f);
        x = expected;
    }
    // The coupling has y 3 and z 0, so these two checks would catch a wagon that follows it on
    // more than the x axis.
    EXPECT_EQ(Wagon().Position().y, 1.f);
    EXPECT_EQ(Wagon().Position().z, 5.f);
}

struct Snap {
    const char* name;
    float step;
    float wagonX, engineX;
};

class SwtWagonSnapTest : public SwtWagonTest, public testing::WithParamInterface<Snap> {};

// Speed x step time is 1 or more in each row. With a step of 0.25 s it is 2.5, which unlimited
// would carry the wagon from -3 to 22 instead of 7. Adding the gap in float need not give the
// target exactly, as with 0.1 and 0.3, hence the exact comparison.
TEST_P(SwtWagonSnapTest, LandsExactlyOnTheTargetX) {
    const Snap& c = GetParam();
    LoadTrain(c.step, {c.wagonX, 0, 0}, {c.engineX, 0, 4});
    Step(1, c.step);
    EXPECT_EQ(Wagon().Position().x, c.engineX);
}

INSTANTIATE_TEST_SUITE_P(Cases, SwtWagonSnapTest,
                         testing::Values(Snap{"TenthOfASecond", 0.1f, 0, 10}, Snap{"LongerStep", 0.25f, -3, 7},
                                         Snap{"AwkwardDecimals", 0.1f, 0.1f, 0.3f}),
                         [](const testing::TestParamInfo<Snap>& i) { return std::string(i.param.name); });

TEST_F(SwtWagonTest, UnderATurnedParentItKeepsItsYAndZ) {
    // The train's parent is turned 90 degrees; the target stands still, so the wagon has
    // nothing to do but face it, step after step.
    Load(R"([{"name": "Train", "position": [3, 0, 7], "rotation": [0, 90, 0], "children": [
              {"name": "Engine", "position": [0.3, 0.2, 10.7]},
              {"name": "Wagon", "position": [1.1, 0.4, 2.3], "components": [{"type": "SwtWagon",
               "TargetConnection": {"object": "/Train/Engine"}}]}]}])",
         R"("fixedTimestep": 0.02)");
    engine::Object& wagon = *Obj("/Train/Wagon");
    Step(5, 0.02);
    const Vec3 start = wagon.Position();
    // Writing a world position through a turned parent can round a little each time. Over 2500
    // steps such errors would add up, so y and z must stay exactly equal.
    Step(2500, 0.02);
    EXPECT_EQ(wagon.Position().y, start.y);
    EXPECT_EQ(wagon.Position().z, start.z);
}

TEST_F(SwtWagonTest, FacesItsCoupling) {
    LoadTrain(0.02f, {0, 0, 0}, {10, 0, 10});
    Step(2, 0.02);
    // Measured from where the wagon stands after its last move (x = 3.6), so the turn has to use
    // the new position, not the one before the step.
    const Vec3 to = Obj("/Engine")->Position() - Wagon().Position();
    EXPECT_TRUE(engine_test::VecNear(Wagon().Forward(), to * (1.f / to.Magnitude()), 1e-5f));
}

TEST_F(SwtWagonTest, WithoutACouplingItSaysSoOnceAndStaysPut) {
    Load(R"([{"name": "Wagon", "position": [1, 2, 3], "components": [{"type": "SwtWagon"}]}])");
    Step(5, 0.02);
    ExpectError("SwtWagon on /Wagon has no TargetConnection; it stays where it is.");
    // The line above has claimed the one expected message; a second one from the five steps would
    // be counted here.
    EXPECT_EQ(ClaimErrors("SwtWagon"), 0) << "logged once";
    EXPECT_EQ(Wagon().Position(), (Vec3{1, 2, 3}));
}

}  // namespace
}  // namespace game_test
