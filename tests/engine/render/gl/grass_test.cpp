// Grass blades from the detail layers: blades only where there is density, more where there is
// more, on the ground, the same blades for the same terrain wherever the camera stands, fewer
// far from it, and never more than asked for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/probe.h"
#include "engine/render/gl/grass.h"
#include "engine/scene/registry.h"
#include "engine/scene/world.h"
#include "engine/terrain/terrain.h"

namespace grass_test {
namespace {

using engine::gl::GrassBlade;
using engine::gl::PlaceGrass;

class GrassTest : public engine_test::WorldTest {
protected:
    GrassTest() { engine::RegisterEngineTypes(registry); }
    /// A 16 x 16 terrain lifted by 3 with a slope, and a 4 x 4 detail map of two prototypes.
    engine::Terrain& Terrain(const std::string& layers) {
        Load(R"([{"name": "Ground", "position": [0, 3, 0], "components": [{"type": "Terrain", "size": [16, 4, 16],
                  "heights": {"resolution": 2, "values": [0, 1, 0, 1]},
                  "detail": {"width": 4, "height": 4, "prototypes": 2, "layers": )" +
             layers + "}}]}]");
        return *world->FindByPath("/Ground")->GetComponent<engine::Terrain>();
    }
    static std::vector<GrassBlade> Place(const engine::Terrain& t, engine::Vec3 centre, float radius,
                                         size_t most = 100000) {
        std::vector<GrassBlade> out{GrassBlade{}};  // placing clears what was there
        PlaceGrass(t, centre, radius, most, out);
        return out;
    }
};

// Prototype 0: density 4 in the west column, 1 in the next, 0 elsewhere; prototype 1 (burnt
// grass): density 2 in the north-east texel only.
constexpr const char* kLayers = R"([[4, 1, 0, 0, 4, 1, 0, 0, 4, 1, 0, 0, 4, 1, 0, 0],
                                    [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2]])";

TEST_F(GrassTest, BladesStandOnlyWhereThereIsDensityAndOnTheGround) {
    engine::Terrain& t = Terrain(kLayers);
    const auto blades = Place(t, {8, 0, 8}, 100);
    ASSERT_FALSE(blades.empty());
    int west = 0, next = 0, burnt = 0;
    for (const GrassBlade& b : blades) {
        // Texels are 4 units wide: x in [0, 4) is column 0.
        const int column = int(b.base.x / 4), row = int(b.base.z / 4);
        if (b.prototype == 0) {
            EXPECT_LT(column, 2) << b.base.x;
            (column == 0 ? west : next) += 1;
        } else {
            EXPECT_EQ(b.prototype, 1);
            EXPECT_EQ(column, 3);
            EXPECT_EQ(row, 3);
            ++burnt;
        }
        EXPECT_NEAR(b.base.y, 3 + t.SampleHeight(b.base), 1e-4f);
        EXPECT_GT(b.height, 0.f);
    }
    // Four times the density, about four times the blades (each texel's count is rounded by
    // its own hash, hence the slack).
    EXPECT_GT(west, 3 * next);
    EXPECT_LT(west, 5 * next);
    EXPECT_GT(burnt, 0);
    // Burnt grass stands lower than green grass at most.
    for (const GrassBlade& b : blades) {
        if (b.prototype == 1) {
            EXPECT_LT(b.height, 0.45f);
        }
    }
}

TEST_F(GrassTest, ZeroDensityEverywhereGivesNoBlades) {
    engine::Terrain& t = Terrain("[[0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0], [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]]");
    EXPECT_TRUE(Place(t, {8, 0, 8}, 100).empty());
}

TEST_F(GrassTest, ABladeIsTheSameBladeWhereverTheCameraStands) {
    engine::Terrain& t = Terrain(kLayers);
    const auto all = Place(t, {8, 0, 8}, 100);
    EXPECT_EQ(Place(t, {8, 0, 8}, 100).size(), all.size());
    // A small radius around the west edge: only texels whose centre lies within it, and
    // those with exactly the blades they have in the whole.
    const auto near = Place(t, {0, 0, 2}, 3);
    ASSERT_FALSE(near.empty());
    for (const GrassBlade& b : near) {
        EXPECT_EQ(int(b.base.x / 4), 0);
        EXPECT_EQ(int(b.base.z / 4), 0);
        bool found = false;
        for (const GrassBlade& a : all)
            found |= a.base == b.base && a.height == b.height && a.facing == b.facing && a.prototype == b.prototype;
        EXPECT_TRUE(found) << b.base.x << ", " << b.base.z;
    }
}

TEST_F(GrassTest, BladesThinOutFarFromTheCameraAndStayNearIt) {
    engine::Terrain& t = Terrain("[[4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4], [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]]");
    auto inTexel = [](const std::vector<GrassBlade>& blades, int column, int row) {
        int n = 0;
        for (const GrassBlade& b : blades) n += int(b.base.x / 4) == column && int(b.base.z / 4) == row;
        return n;
    };
    const auto all = Place(t, {0, 0, 0}, 100);
    // From the south-west corner with a radius of 20: texel (0, 0) is 2.8 away, (3, 3) 19.8.
    const auto seen = Place(t, {0, 0, 0}, 20);
    ASSERT_GT(inTexel(all, 3, 3), 20);
    EXPECT_EQ(inTexel(seen, 0, 0), inTexel(all, 0, 0));
    EXPECT_LT(inTexel(seen, 3, 3), inTexel(all, 3, 3) / 2);
    EXPECT_GT(inTexel(seen, 3, 3), 0);
}

TEST_F(GrassTest, ThinningKeepsTheLimitAndSpreadsOverTheRegion) {
    engine::Terrain& t = Terrain(kLayers);
    const auto all = Place(t, {8, 0, 8}, 100);
    const size_t most = all.size() / 4;
    const auto thinned = Place(t, {8, 0, 8}, 100, most);
    EXPECT_LE(thinned.size(), most);
    EXPECT_GT(thinned.size(), most / 2);
    // Thinned evenly: every row of the dense west column keeps some.
    for (int row = 0; row < 4; ++row) {
        int n = 0;
        for (const GrassBlade& b : thinned) n += b.prototype == 0 && int(b.base.x / 4) == 0 && int(b.base.z / 4) == row;
        EXPECT_GT(n, 0) << row;
    }
    EXPECT_TRUE(Place(t, {8, 0, 8}, 100, 0).empty());
}

}  // namespace
}  // namespace grass_test
