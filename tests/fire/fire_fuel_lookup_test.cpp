// The fuel lookup of a grid: texture weights around a cell's point give its hit points, fuel,
// moisture and propagation speed; non-flammable texels zero what came before.
#include <string>
#include <vector>

#include "fire/fire_fixture.h"

namespace fire_test {
namespace {

struct Texel {
    int row, column;
    std::vector<float> weights;
};

struct FuelCase {
    const char* name;
    float terrainSize;  ///< 16: one detail texel per unit; 8: two
    std::vector<Texel> texels;
    int x, y;
    float speed, hp, fuel;
};

/// Grass (speed 20, hit points 1, fuel 2) and dirt (speed 10, hit points 3, fuel 4) have fixed
/// ranges, so the record that contributed last shows in the outputs.
FireScene FixedFuelScene(float size) {
    FireScene scene;
    scene.sizeX = scene.sizeZ = size;
    scene.detailResolution = 16;
    scene.textures[kGrass].hpLower = scene.textures[kGrass].hpHigher = 1;
    scene.textures[kGrass].fuelLower = scene.textures[kGrass].fuelHigher = 2;
    scene.textures[kDirt].hpLower = scene.textures[kDirt].hpHigher = 3;
    scene.textures[kDirt].fuelLower = scene.textures[kDirt].fuelHigher = 4;
    scene.grid = GridAt(size / 2, 0, size / 2, 1, 1);
    return scene;
}

class FireFuelLookupTest : public FireTest, public testing::WithParamInterface<FuelCase> {};

// With one texel per unit the point (5, 7) samples the alpha texels [6][4], [7][4], [6][5] and
// [7][5] in that order, and contributes the layers present at texel [5][7].
TEST_P(FireFuelLookupTest, OutputsFollowTheSampledTexels) {
    const FuelCase& c = GetParam();
    Load(FixedFuelScene(c.terrainSize));
    Step();
    ASSERT_TRUE(Grid() && LiveGrid().gridCreated());
    for (const Texel& t : c.texels)
        for (int l = 0; l < 4; ++l) Manager()->terrainAlpha().At(t.row, t.column, l) = t.weights[size_t(l)];
    float hp = -1, fuel = -1, moisture = -1;
    const float speed = LiveGrid().GetValuesFromFuelType(c.x, c.y, hp, fuel, moisture);
    EXPECT_EQ(speed, c.speed);
    EXPECT_EQ(hp, c.hp);
    EXPECT_EQ(fuel, c.fuel);
    EXPECT_EQ(moisture, 0.f);
}

const std::vector<float> kRock = {0, 0, 1, 0};
const std::vector<float> kNothing = {0, 0, 0, 0};

INSTANTIATE_TEST_SUITE_P(
    FireFuel, FireFuelLookupTest,
    testing::Values(
        FuelCase{"PureGrass", 16, {}, 5, 7, 20, 1, 2},
        FuelCase{"GrassAndDirtGiveTheMeanSpeedAndTheDirtValues", 16, {{5, 7, {0.6f, 0.4f, 0, 0}}}, 5, 7, 15, 3, 4},
        FuelCase{"RockInTheLastSampleZeroesEverything", 16, {{7, 5, kRock}}, 5, 7, 0, 0, 0},
        FuelCase{"RockInTheFirstSampleLeavesThreeQuarters", 16, {{6, 4, kRock}}, 5, 7, 15, 1, 2},
        FuelCase{"RockInAMiddleSample", 16, {{6, 5, kRock}}, 5, 7, 5, 1, 2},
        FuelCase{"AlmostWhollyRockDoesNotZero", 16, {{7, 5, {0.001f, 0, 0.999f, 0}}}, 5, 7, 20, 1, 2},
        FuelCase{"RockOutsideTheNeighbourhood", 16, {{8, 5, kRock}, {7, 6, kRock}, {5, 4, kRock}}, 5, 7, 20, 1, 2},
        FuelCase{"RockAtTheCellsOwnPointContributesNothing", 16, {{5, 7, kRock}}, 5, 7, 0, 0, 0},
        FuelCase{"NoWeightAtThePoint", 16, {{5, 7, kNothing}}, 5, 7, 0, 0, 0},
        FuelCase{"XAtTheAlphaWidth", 16, {}, 16, 7, 0, 0, 0}, FuelCase{"YAtTheAlphaHeight", 16, {}, 5, 16, 0, 0, 0},
        FuelCase{"NegativeX", 16, {}, -1, 7, 0, 0, 0},
        FuelCase{"LowEdgeSamplesClampToColumnZero", 16, {{3, 0, kRock}}, 0, 3, 0, 0, 0},
        // Two texels per unit: the point (5, 3) samples [5][9], [6][9], [5][10], [6][10].
        FuelCase{"TwoTexelsPerUnitLastSample", 8, {{6, 10, kRock}}, 5, 3, 0, 0, 0},
        FuelCase{"TwoTexelsPerUnitFirstSample", 8, {{5, 9, kRock}}, 5, 3, 15, 1, 2},
        FuelCase{"TwoTexelsPerUnitOutside", 8, {{6, 11, kRock}, {4, 9, kRock}, {7, 10, kRock}}, 5, 3, 20, 1, 2}),
    [](const testing::TestParamInfo<FuelCase>& i) { return std::string(i.param.name); });

class FireFuelTest : public FireTest {};

TEST_F(FireFuelTest, HitPointsThenFuelAreDrawnForEveryContribution) {
    FireScene scene;
    scene.textures[kGrass].hpLower = 1;
    scene.textures[kGrass].hpHigher = 2;
    scene.textures[kGrass].fuelLower = 3;
    scene.textures[kGrass].fuelHigher = 4;
    scene.grid = GridAt(8, 0, 8, 1, 1);
    Load(scene);
    Step();
    for (int l = 0; l < 4; ++l) Manager()->terrainAlpha().At(5, 7, l) = l < 2 ? 0.5f : 0.f;  // grass and dirt

    engine::Random expected = world->GetRandom();
    float hp = 0, fuel = 0, moisture = 0;
    LiveGrid().GetValuesFromFuelType(5, 7, hp, fuel, moisture);
    float lastHp = 0, lastFuel = 0;
    for (int sample = 0; sample < 4; ++sample) {
        expected.Range(1.f, 2.f);  // grass
        expected.Range(3.f, 4.f);
        lastHp = expected.Range(3.f, 4.f);  // dirt, the higher layer
        lastFuel = expected.Range(3.f, 4.f);
    }
    EXPECT_EQ(hp, lastHp);
    EXPECT_EQ(fuel, lastFuel);
    EXPECT_EQ(world->GetRandom().NextU32(), expected.NextU32());

    // A point outside the map draws nothing.
    expected = world->GetRandom();
    LiveGrid().GetValuesFromFuelType(16, 0, hp, fuel, moisture);
    EXPECT_EQ(world->GetRandom().NextU32(), expected.NextU32());
}

TEST_F(FireFuelTest, MoistureIsTheGroundMoisturePlusTheTextureMoisture) {
    FireScene scene;
    scene.managerFields["m_groundMoisture"] = "0.2";
    scene.textures[kGrass].moisture = 0.5f;
    scene.grid = GridAt(8, 0, 8, 3, 3);
    Load(scene);
    Step();
    float hp = 0, fuel = 0, moisture = 0;
    LiveGrid().GetValuesFromFuelType(5, 7, hp, fuel, moisture);
    EXPECT_EQ(moisture, 0.2f + 0.5f);
    EXPECT_NEAR(moisture, 0.7f, 1e-6f);
    EXPECT_EQ(Cell(0, 0)->moisture(), 0.2f + 0.5f);
}

TEST_F(FireFuelTest, CellsBuiltOnTheGroundCarryTheLookupsValues) {
    FireScene scene = FixedFuelScene(16);
    scene.grid = GridAt(8, 0, 8, 3, 3);
    scene.alpha.Set(9, 7, {0.5f, 0.5f, 0, 0});  // the point of cell [2, 0], at x 9 and z 7
    Load(scene);
    Step();
    EXPECT_EQ(Cell(2, 0)->HP(), 3.f);
    EXPECT_EQ(Cell(2, 0)->fuel(), 4.f);
    EXPECT_EQ(Cell(1, 2)->HP(), 1.f);
    EXPECT_EQ(Cell(1, 2)->fuel(), 2.f);
}

// Left open by the rules: a layer without a fuel record takes no part in the lookup.
TEST_F(FireFuelTest, LayersWithoutARecordAreSkipped) {
    FireScene scene = FixedFuelScene(16);
    scene.textures.resize(2);  // grass and dirt only
    Load(scene);
    Step();
    ASSERT_TRUE(Grid() && LiveGrid().gridCreated());
    for (int l = 0; l < 4; ++l) Manager()->terrainAlpha().At(5, 7, l) = l == 0 || l == 3 ? 0.5f : 0.f;
    for (int l = 0; l < 4; ++l) Manager()->terrainAlpha().At(7, 5, l) = l == 2 ? 1.f : 0.f;
    float hp = 0, fuel = 0, moisture = 0;
    EXPECT_EQ(LiveGrid().GetValuesFromFuelType(5, 7, hp, fuel, moisture), 20.f);
    EXPECT_EQ(hp, 1.f);
    EXPECT_EQ(world->GetLog().Count(engine::LogLevel::Error), 1u);  // the count mismatch, at creation
}

TEST(FireTerrainTextureTest, NonFlammableRecordHasNoFuelHitPointsOrSpeed) {
    const fire::FireTerrainTexture rock(2, false, true);
    EXPECT_EQ(rock.m_textureID, 2);
    EXPECT_FALSE(rock.m_flammable);
    EXPECT_TRUE(rock.m_isGroundBurnTexture);
    EXPECT_EQ(rock.propagationSpeed(), 0.f);
    EXPECT_EQ(rock.m_fuelLowerValue, 0.f);
    EXPECT_EQ(rock.m_fuelHigherValue, 0.f);
    EXPECT_EQ(rock.m_HPLowerValue, 0.f);
    EXPECT_EQ(rock.m_HPHigherValue, 0.f);
    EXPECT_EQ(rock.CellMoisture(), 0.f);

    const fire::FireTerrainTexture grass(0, true, false);
    EXPECT_EQ(grass.propagationSpeed(), 20.f);
    EXPECT_EQ(grass.m_fuelLowerValue, 1.f);
    EXPECT_EQ(grass.m_HPHigherValue, 2.f);
    engine::Random r(7), copy(7);
    EXPECT_EQ(grass.CellHP(r), copy.Range(1.f, 2.f));
    EXPECT_EQ(grass.CellFuel(r), copy.Range(1.f, 2.f));
}

}  // namespace
}  // namespace fire_test
