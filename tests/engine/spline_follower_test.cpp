// SplineFollower: even speed along the arc length, the place kept when the duration changes,
// closed paths round and open ones back and forth, facing along the path, and paths that
// cannot be followed.
#include "engine/path/spline_follower.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/probe.h"
#include "engine/engine.h"
#include "engine/scene/registry.h"

namespace engine_test {
namespace {

class SplineFollowerTest : public WorldTest {
protected:
    SplineFollowerTest() { engine::RegisterEngineTypes(registry); }

    void LoadPath(const std::string& fields) {
        Load(R"([{"name": "Unit", "components": [{"type": "SplineFollower", )" + fields + "}]}]");
    }
    engine::SplineFollower& Follower() const { return *Obj("/Unit")->GetComponent<engine::SplineFollower>(); }
    engine::Vec3 Pos() const { return Obj("/Unit")->Position(); }
};

// A path with long and short legs: the curve's own parameter runs at very
// different speeds along it, so an even speed shows that the follower goes by arc length.
constexpr const char* kBendyPath = R"("points": [[0, 0, 0], [40, 0, 0], [50, 0, 10], [40, 0, 30], [10, 0, 35], [2, 0, 20]])";

struct SpeedCase {
    const char* name;
    bool closed;
};

class EvenSpeedTest : public SplineFollowerTest, public testing::WithParamInterface<SpeedCase> {};

TEST_P(EvenSpeedTest, EveryFrameCoversTheSameLengthWithinOnePercent) {
    LoadPath(std::string(kBendyPath) + R"(, "duration": 20, "closed": )" + (GetParam().closed ? "true" : "false"));
    const float length = Follower().Length();
    ASSERT_GT(length, 100.f);
    const double expected = length / 20.0 / 60.0;  // per frame at 60 frames per second
    engine::Vec3 last = Pos();
    // Most of one pass; an open path's turn-round frame is left out (it folds back on itself).
    for (int i = 0; i < 1150; ++i) {
        Step();
        const engine::Vec3 p = Pos();
        EXPECT_NEAR(engine::Distance(last, p), expected, expected * 0.01) << "frame " << i + 1;
        last = p;
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, EvenSpeedTest, testing::Values(SpeedCase{"open", false}, SpeedCase{"closed", true}),
                         [](const testing::TestParamInfo<SpeedCase>& i) { return std::string(i.param.name); });

TEST_F(SplineFollowerTest, ADurationChangeMidPassKeepsThePlaceAndChangesTheSpeed) {
    LoadPath(std::string(kBendyPath) + R"(, "duration": 20)");
    Step(300);
    const float progress = Follower().Progress();
    const engine::Vec3 before = Pos();
    Step();
    const float slowStep = engine::Distance(before, Pos());
    Follower().SetDuration(Follower().Duration() / 1.5f);
    EXPECT_EQ(Follower().Progress(), Follower().Progress());
    EXPECT_NEAR(Follower().Progress(), progress + 1.f / 1200, 1e-6);
    const engine::Vec3 at = Pos();
    Step();
    EXPECT_NEAR(engine::Distance(at, Pos()), slowStep * 1.5f, slowStep * 0.015f);
    EXPECT_FLOAT_EQ(Follower().Duration(), 20 / 1.5f);
}

TEST_F(SplineFollowerTest, AnOpenPathGoesToItsEndAndBack) {
    LoadPath(R"("points": [[0, 0, 0], [10, 0, 0]], "duration": 1)");
    EXPECT_EQ(Pos(), (engine::Vec3{0, 0, 0}));
    Step(60);
    EXPECT_NEAR(Pos().x, 10, 1e-3);
    Step(30);
    EXPECT_TRUE(Follower().Backwards());
    EXPECT_NEAR(Follower().Progress(), 0.5f, 1e-4);
    EXPECT_NEAR(Pos().x, 5, 1e-2);
    // On the way back it faces -x.
    EXPECT_NEAR(Obj("/Unit")->Forward().x, -1, 1e-4);
    Step(30);
    EXPECT_NEAR(Pos().x, 0, 1e-3);
    Step(15);
    EXPECT_FALSE(Follower().Backwards());
    EXPECT_NEAR(Obj("/Unit")->Forward().x, 1, 1e-4);
}

TEST_F(SplineFollowerTest, AClosedPathGoesRoundAndFacesAlongIt) {
    LoadPath(R"("points": [[0, 0, 0], [10, 0, 0], [10, 0, 10], [0, 0, 10]], "closed": true, "duration": 4)");
    Step(240);  // one whole pass
    EXPECT_NEAR(Pos().x, 0, 1e-2);
    EXPECT_NEAR(Pos().z, 0, 1e-2);
    Step(60);  // a quarter: the symmetric path puts it at the second point
    EXPECT_NEAR(Pos().x, 10, 1e-2);
    EXPECT_NEAR(Pos().z, 0, 1e-2);
    // At a corner of the square the curve heads diagonally towards the next point.
    const engine::Vec3 f = Obj("/Unit")->Forward();
    EXPECT_GT(f.x, 0.5f);
    EXPECT_GT(f.z, 0.5f);
}

TEST_F(SplineFollowerTest, ThePlaceAlongThePathIsSetFromTheSceneAndDumped) {
    LoadPath(R"("points": [[0, 0, 0], [10, 0, 0]], "duration": 2, "progress": 0.25)");
    EXPECT_NEAR(Pos().x, 2.5f, 1e-3);
    const std::string dump = world->Dump();
    EXPECT_NE(dump.find("\"progress\": 0.25"), std::string::npos);
    EXPECT_NE(dump.find("\"backwards\": false"), std::string::npos);
}

TEST_F(SplineFollowerTest, SwitchedOffItLeavesItsObjectAlone) {
    Load(R"([{"name": "Unit", "position": [3, 0, 3], "components": [{"type": "SplineFollower", "enabled": false,
             "points": [[0, 0, 0], [10, 0, 0]], "duration": 1}]}])");
    const engine::Vec3 at = Pos();
    Step(30);
    EXPECT_EQ(Pos(), at);
}

struct BadPath {
    const char* name;
    const char* fields;
    const char* error;
};

class BadPathTest : public SplineFollowerTest, public testing::WithParamInterface<BadPath> {};

TEST_P(BadPathTest, IsOneErrorNamingTheFieldAndTheObjectStays) {
    Load(std::string(R"([{"name": "Unit", "position": [1, 2, 3], "components": [{"type": "SplineFollower", )") +
         GetParam().fields + "}]}]");
    Step(30);
    EXPECT_EQ(Pos(), (engine::Vec3{1, 2, 3}));
    EXPECT_EQ(ClaimErrors(GetParam().error), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadPathTest,
    testing::Values(BadPath{"NoPoints", R"("duration": 1)", "SplineFollower on /Unit: points has fewer than 2 points"},
                    BadPath{"OnePoint", R"("points": [[5, 5, 5]], "duration": 1)",
                            "SplineFollower on /Unit: points has fewer than 2 points"},
                    BadPath{"ZeroDuration", R"("points": [[0, 0, 0], [1, 0, 0]], "duration": 0)",
                            "SplineFollower on /Unit: duration is not above 0"},
                    BadPath{"NegativeDuration", R"("points": [[0, 0, 0], [1, 0, 0]], "duration": -3)",
                            "SplineFollower on /Unit: duration is not above 0"}),
    [](const testing::TestParamInfo<BadPath>& i) { return std::string(i.param.name); });

TEST_F(SplineFollowerTest, ARunTimeDurationOfZeroIsRefusedAndTheOldOneKept) {
    LoadPath(R"("points": [[0, 0, 0], [10, 0, 0]], "duration": 2)");
    Follower().SetDuration(0);
    ExpectError("SplineFollower on /Unit: duration 0.000000 is not above 0; the duration stays 2.000000.");
    EXPECT_EQ(Follower().Duration(), 2.f);
    Step(60);
    EXPECT_NEAR(Pos().x, 5, 1e-2);
}

}  // namespace
}  // namespace engine_test
