// Rotator: a turn per frame (so the rate follows the frame rate), about the object's own axes
// or the world's.
#include "game/rotator.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/probe.h"
#include "game/register.h"

namespace game_test {
namespace {

using engine::Quat;
using engine::Vec3;

// Only the game's types are registered, which is enough because these scenes use no component
// besides Rotator.
class RotatorTest : public engine_test::WorldTest {
protected:
    RotatorTest() { game::RegisterTypes(registry); }
};

// Both rows cover the same half second, 30 / 60 and 15 / 30, so a different angle can only come
// from the number of frames.
struct Rate {
    const char* name;
    double dt;
    int frames;      ///< half a second
    float expected;  ///< degrees turned about y by then
};

class RotatorRateTest : public RotatorTest, public testing::WithParamInterface<Rate> {};

// Each frame turns by 1 * 2 = 2 degrees whatever dt is: 30 frames give 60 degrees and 15 give 30.
TEST_P(RotatorRateTest, TurnsSpeedTimesDirectionDegreesEveryFrame) {
    const Rate& c = GetParam();
    Load(R"([{"name": "Rig", "components": [{"type": "Rotator", "yForceDirection": 1, "speedMultiplier": 2}]}])");
    Step(c.frames, c.dt);
    EXPECT_TRUE(engine_test::SameRotation(Obj("/Rig")->Rotation(), Quat::FromEuler({0, c.expected, 0}), 1e-3f));
}

// 120 degrees a second at 60 frames a second, 60 at 30.
INSTANTIATE_TEST_SUITE_P(Cases, RotatorRateTest,
                         testing::Values(Rate{"SixtyFps", 1.0 / 60, 30, 60}, Rate{"ThirtyFps", 1.0 / 30, 15, 30}),
                         [](const testing::TestParamInfo<Rate>& i) { return std::string(i.param.name); });

// Both objects start rolled by 90 degrees about z, which lays their own y axis along the world's x
// axis. Without that roll the two modes would give the same result.
TEST_F(RotatorTest, WorldPivoteTurnsAboutTheWorldAxesFromTheFirstActiveStep) {
    const char* scene = R"([{"name": "Self", "rotation": [0, 0, 90],
                              "components": [{"type": "Rotator", "yForceDirection": 1, "speedMultiplier": 10}]},
                             {"name": "World", "rotation": [0, 0, 90],
                              "components": [{"type": "Rotator", "yForceDirection": 1, "speedMultiplier": 10,
                                              "worldPivote": true}]}])";
    Load(scene);
    const Quat start = Quat::FromEuler({0, 0, 90});
    const Quat turn = Quat::FromEuler({0, 10, 0});
    Step();
    // Multiplying the turn on the right applies it about the object's own axes; on the left it
    // applies about the world's.
    EXPECT_TRUE(engine_test::SameRotation(Obj("/Self")->Rotation(), start * turn));
    EXPECT_TRUE(engine_test::SameRotation(Obj("/World")->Rotation(), turn * start));
    EXPECT_FALSE(engine_test::SameRotation(start * turn, turn * start)) << "the two cases must differ";

    // The dump shows the space in use as spacePivot, while the scene sets it through the
    // worldPivote flag.
    const std::string dump = world->Dump();
    EXPECT_NE(dump.find(R"("spacePivot": "Self")"), std::string::npos);
    EXPECT_NE(dump.find(R"("spacePivot": "World")"), std::string::npos);
}

// The multiplier is left out and defaults to 1, so two frames turn by -2 degrees about x.
TEST_F(RotatorTest, SwitchedOffItStopsTurning) {
    Load(R"([{"name": "Rig", "components": [{"type": "Rotator", "xForceDirection": -1}]}])");
    Step(2);
    Obj("/Rig")->GetComponent<game::Rotator>()->SetEnabled(false);
    const Quat held = Obj("/Rig")->Rotation();
    Step(5);
    // Exact equality is intended: a disabled Rotator must not write the rotation, not even with a
    // rounding difference.
    EXPECT_EQ(Obj("/Rig")->Rotation(), held);
    EXPECT_TRUE(engine_test::SameRotation(held, Quat::FromEuler({-2, 0, 0}), 1e-3f));
}

}  // namespace
}  // namespace game_test
