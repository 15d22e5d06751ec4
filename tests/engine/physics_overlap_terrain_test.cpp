// Box queries against a terrain's height field (a surface: boxes above or wholly below it miss)
// and batches of box queries that share one look at the scene.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/physics/physics.h"
#include "engine/probe.h"

namespace engine_test {
namespace {

using engine::Vec3;
using Names = std::vector<std::string>;

// A plane rising along x: height (x + 8) / 4 over x in [-8, 8], z in [-8, 8].
constexpr const char* kSlope = R"({"name": "Slope", "position": [-8, 0, -8], "components": [
    {"type": "Terrain", "size": [16, 4, 16], "heights": {"resolution": 3, "values": [
        0, 0.5, 1,  0, 0.5, 1,  0, 0.5, 1]}},
    {"type": "TerrainCollider"}]})";
// The box is 8 high and centred on y = 0, so it reaches from -4 to 4. At x = 4 the surface is at
// (4 + 8) / 4 = 3, so the post's top metre stands clear of the slope.
constexpr const char* kPost =
    R"({"name": "Post", "position": [4, 0, 4], "components": [{"type": "BoxCollider", "size": [0.2, 8, 0.2]}]})";

// Slope is listed before Post in the loaded scene, and the expected names below depend on that
// order.
class OverlapTerrainTest : public WorldTest {
protected:
    OverlapTerrainTest() { engine::RegisterEngineTypes(registry); }
    void SetUp() override {
        Load(std::string("[") + kSlope + ", " + kPost + "]");
        Step();
    }
    Names Overlap(Vec3 center, Vec3 half, engine::Quat rotation = engine::Quat::Identity()) {
        engine::Handle<engine::Collider> hits[4];
        const int n = engine::Physics(*world).OverlapBox(center, half, hits, 4, rotation);
        Names names;
        for (int i = 0; i < n; ++i) names.push_back(hits[i]->GetObject().Name());
        return names;
    }
};

struct TerrainCase {
    const char* what;
    Vec3 center, half;
    // Degrees about the vertical axis.
    float turnY;
    bool hit;
};

class OverlapTerrainCaseTest : public OverlapTerrainTest, public testing::WithParamInterface<TerrainCase> {};

// The surface under a box is judged at its highest point. The flat box has its bottom at 2.03.
// Square on, it reaches x = 0.1, where the surface is at 2.025, and misses. Turned by 45 degrees,
// a corner reaches x = 0.141, where the surface is at 2.035, and hits.
TEST_P(OverlapTerrainCaseTest, MeetsTheSurfaceOnlyWhereTheBoxCrossesIt) {
    const TerrainCase& c = GetParam();
    EXPECT_EQ(Overlap(c.center, c.half, engine::Quat::AngleAxis(c.turnY, Vec3::Up())),
              c.hit ? Names{"Slope"} : Names{})
        << c.what;
}

// At x = 0 the surface is at 2 and rises by 0.25 per unit along x.
INSTANTIATE_TEST_SUITE_P(
    Cases, OverlapTerrainCaseTest,
    testing::Values(TerrainCase{"straddling", {0, 2, 0}, {0.1f, 0.1f, 0.1f}, 0, true},
                    TerrainCase{"above", {0, 2.5f, 0}, {0.1f, 0.1f, 0.1f}, 0, false},
                    TerrainCase{"wholly below", {0, 1.5f, 0}, {0.1f, 0.1f, 0.1f}, 0, false},
                    TerrainCase{"bottom touching the high side", {0, 2.1f, 0}, {0.1f, 0.1f, 0.1f}, 0, true},
                    TerrainCase{"bottom just above the high side", {0, 2.15f, 0}, {0.1f, 0.1f, 0.1f}, 0, false},
                    TerrainCase{"flat box just above the high side", {0, 2.05f, 0}, {0.1f, 0.02f, 0.1f}, 0, false},
                    TerrainCase{"the same turned: a corner reaches higher ground", {0, 2.05f, 0}, {0.1f, 0.02f, 0.1f}, 45,
                                true},
                    TerrainCase{"beside the terrain", {12, 2, 0}, {1, 4, 1}, 0, false}));

TEST_F(OverlapTerrainTest, ABatchStillSeesCollidersSwitchedOffAndOn) {
    engine::Collider* post = Obj("/Post")->GetComponent<engine::BoxCollider>();
    engine::OverlapBatch batch(*world);
    // The box spans y from 2.5 to 3.5 and the surface below it runs from 2.875 to 3.125, so it
    // crosses the slope as well as the post.
    EXPECT_EQ(Overlap({4, 3, 4}, {0.5f, 0.5f, 0.5f}), (Names{"Slope", "Post"}));
    post->SetEnabled(false);
    EXPECT_EQ(Overlap({4, 3, 4}, {0.5f, 0.5f, 0.5f}), Names{"Slope"});
    post->SetEnabled(true);
    EXPECT_EQ(Overlap({4, 3, 4}, {0.5f, 0.5f, 0.5f}), (Names{"Slope", "Post"}));
}

TEST_F(OverlapTerrainTest, OutsideABatchEveryQuerySeesObjectsMovedByCode) {
    {
        engine::OverlapBatch batch(*world);
        // From 3.85 to 3.95 the box is above the surface at 3 but below the post's top at 4, so
        // the post is the one hit.
        EXPECT_EQ(Overlap({4, 3.9f, 4}, {0.05f, 0.05f, 0.05f}), Names{"Post"});
    }
    Obj("/Post")->SetPosition({-4, 0, -4});
    // No step runs between the move and this query, so the query itself has to take up the new
    // position. The batch must have ended by then, hence the inner block above.
    EXPECT_EQ(Overlap({4, 3.9f, 4}, {0.05f, 0.05f, 0.05f}), Names{});
    EXPECT_EQ(Overlap({-4, 3.9f, -4}, {0.05f, 0.05f, 0.05f}), Names{"Post"});
}

}  // namespace
}  // namespace engine_test
