// Fire grid propagation: lighting the centre, the index of alight cells, spreading to the side
// neighbours, slope blocking, the wind and day-or-night factors of the detailed pass, the
// compounding of the fast pass, and the end of a grid.
#include <cfloat>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "fire/fire_fixture.h"

namespace fire_test {
namespace {

using engine::Vec3;

/// Grass with fixed hit points and fuel, so burning times are known.
FireScene FixedScene(float hp, float fuel) {
    FireScene scene;
    for (Texture& t : scene.textures) {
        t.hpLower = t.hpHigher = hp;
        t.fuelLower = t.fuelHigher = fuel;
    }
    return scene;
}

/// Heights of a terrain whose samples lie one unit apart: base everywhere, some points raised.
std::string Heights(float base, std::vector<std::pair<std::pair<int, int>, float>> points, float sizeY = 10) {
    return HeightsJson(17, sizeY, [&](int row, int column) {
        for (const auto& [rc, h] : points)
            if (rc.first == row && rc.second == column) return h;
        return base;
    });
}

class FirePropagationTest : public FireTest {
protected:
    std::set<std::pair<int, int>> InProcess() const {
        std::set<std::pair<int, int>> out;
        for (int c = 0; c < LiveGrid().width(); ++c)
            for (int r = 0; r < LiveGrid().height(); ++r)
                if (Cell(c, r)->fireProcessHappening()) out.insert({c, r});
        return out;
    }
    std::vector<int> IndexKeys() const {
        std::vector<int> out;
        for (const auto& [k, v] : LiveGrid().alightCellIndex()) out.push_back(k);
        return out;
    }
};

// Quarter-second frames at 4 fuel per second burn exactly 1 fuel each.
TEST_F(FirePropagationTest, SingleCellGridBurnsOutAndEndsTwoSecondsAfterItsFirstEmptyPass) {
    FireScene scene = FixedScene(1, 2);
    scene.managerFields["m_combustionRate"] = "4";
    scene.grid = GridAt(8, 0, 8, 1, 1);
    Load(scene);
    std::vector<int> lit;
    for (int frame = 1; frame <= 3; ++frame) {
        world->Step(0.25);
        lit.push_back(LiveGrid().fireCellsLit());
    }
    EXPECT_EQ(lit, (std::vector<int>{1, 1, 0}));
    EXPECT_TRUE(Cell(0, 0)->isExtinguished());
    for (int frame = 4; frame <= 10; ++frame) world->Step(0.25);
    ASSERT_NE(Grid(), nullptr);  // 1.75 seconds after the first empty pass
    EXPECT_EQ(Manager()->activeFireGrids(), 1);
    world->Step(0.25);
    EXPECT_EQ(Grid(), nullptr);
    EXPECT_EQ(world->FindByPath("/Terrain/FireGrid"), nullptr);
    EXPECT_EQ(Manager()->activeFireGrids(), 0);
}

TEST_F(FirePropagationTest, CentreWithoutFuelGoesOutAtOnceAndTheGridAsksToEndOnTheSecondFrame) {
    FireScene scene = FixedScene(1, 0);
    scene.grid = GridAt(8, 0, 8, 3, 3);
    Load(scene);
    Step();
    EXPECT_TRUE(Cell(1, 1)->isExtinguished());
    EXPECT_EQ(InProcess(), (std::set<std::pair<int, int>>{}));
    EXPECT_EQ(LiveGrid().fireCellsLit(), 1);
    Step();
    EXPECT_EQ(LiveGrid().fireCellsLit(), 0);
    Step(99);  // 2 seconds after the request of frame 2 end with frame 102
    ASSERT_NE(Grid(), nullptr);
    Step();
    EXPECT_EQ(Grid(), nullptr);
}

TEST_F(FirePropagationTest, BurningCellHeatsItsFourSideNeighboursOnFlatGround) {
    FireScene scene = FixedScene(1.5f, 2);
    scene.grid = GridAt(8, 0, 8, 5, 5);
    Load(scene);
    Step();
    EXPECT_TRUE(Cell(2, 2)->isAlight());
    EXPECT_EQ(InProcess(), (std::set<std::pair<int, int>>{{2, 2}, {3, 2}, {2, 3}, {1, 2}, {2, 1}}));
    EXPECT_EQ(IndexKeys(), (std::vector<int>{12}));  // neighbours enter at the next pass
    EXPECT_EQ(LiveGrid().fireCellsLit(), 1);
    for (auto [c, r] : {std::pair{3, 2}, {2, 3}, {1, 2}, {2, 1}}) {
        fire::FireCell* n = Cell(c, r);
        EXPECT_EQ(n->ignitionTemperature(), 1.5f - n->fireTemperature() * 0.02f) << c << "," << r;
        EXPECT_FALSE(n->isAlight());
    }
    EXPECT_EQ(Cell(3, 3)->ignitionTemperature(), 1.5f);
    Step();
    EXPECT_EQ(IndexKeys(), (std::vector<int>{7, 11, 12, 13, 17}));
    EXPECT_EQ(FieldsOf("/Terrain/FireGrid", "FireGrid")["m_alightCellIndex"][0], nlohmann::json::parse("[7, [1, 2]]"));
}

TEST_F(FirePropagationTest, CornerCellSpreadsOnlyToTheNeighboursItHas) {
    FireScene scene = FixedScene(1.5f, 100);
    scene.grid = GridAt(8, 0, 8, 2, 2);  // the centre [1, 1] is the north-east corner
    Load(scene);
    Step();
    EXPECT_EQ(InProcess(), (std::set<std::pair<int, int>>{{1, 1}, {0, 1}, {1, 0}}));
}

// With the cell size 1 the hill distance is 1: every side step is longer than that, so height
// differences below 1 count as level and from 1 on they block.
TEST_F(FirePropagationTest, HeightStepOfTheHillDistanceBlocksTheSpread) {
    FireScene scene = FixedScene(1.5f, 100);
    // Cells at x 7..9, z 7..9 on samples one unit apart: east +1.5, west -1.5, north +0.5.
    scene.heights = Heights(2, {{{8, 9}, 3.5f}, {{8, 7}, 0.5f}, {{9, 8}, 2.5f}});
    scene.grid = GridAt(8, 0, 8, 3, 3);
    Load(scene);
    Step();
    EXPECT_EQ(InProcess(), (std::set<std::pair<int, int>>{{1, 1}, {1, 2}, {1, 0}}));
    for (int i = 0; i < 40; ++i) Step();
    EXPECT_FALSE(Cell(2, 1)->fireProcessHappening());
    EXPECT_FALSE(Cell(0, 1)->fireProcessHappening());
    // The corners are reached from the north and south cells.
    EXPECT_TRUE(Cell(2, 2)->fireProcessHappening());
    EXPECT_TRUE(Cell(0, 0)->fireProcessHappening());
}

// Grass cells light on their first heating and burn two steps; the dirt cell at the east end
// (x 10) needs far more heat. It is heated once, by its west neighbour in frame 2, after it
// had been idle since frame 1; 301 unchanged frame ticks later (frame 303) it is flagged, and
// its next grid update puts it out.
TEST_F(FirePropagationTest, StallRuleRetiresACellHeatedOnce) {
    FireScene scene = FixedScene(0.1f, 0.15f);
    scene.textures[kDirt].hpLower = scene.textures[kDirt].hpHigher = 100;
    scene.alpha.Set(10, 8, {0, 1, 0, 0});
    scene.grid = GridAt(8, 0, 8, 5, 1);
    Load(scene);
    auto flagged = [&] { return FieldsOf("/Terrain/FireGrid/FireCell 4", "FireCell")["m_extinguish"].get<bool>(); };
    Step();
    EXPECT_FALSE(Cell(4, 0)->fireProcessHappening());
    Step();
    ASSERT_TRUE(Cell(4, 0)->fireProcessHappening());
    const float heated = Cell(4, 0)->ignitionTemperature();
    Step(300);
    EXPECT_EQ(Cell(4, 0)->ignitionTemperature(), heated);
    EXPECT_FALSE(flagged());
    Step();  // frame 303
    EXPECT_TRUE(flagged());
    EXPECT_FALSE(Cell(4, 0)->isExtinguished());
    Step();
    EXPECT_TRUE(Cell(4, 0)->isExtinguished());
    EXPECT_EQ(Manager()->terrainMap()(8, 10), 0);  // its grass went too
    Step();
    EXPECT_EQ(LiveGrid().fireCellsLit(), 0);
}

// Grass lights on its first heating and burns long; the dirt cell [2, 0] (x 8, z 6) does not.
// It is heated by [2, 1] from frame 2 on, and in frame 4 also by [1, 0] and [3, 0], lit in frame 3.
TEST_F(FirePropagationTest, EachBurningNeighbourHeatsOncePerPass) {
    FireScene scene = FixedScene(0.1f, 10);
    scene.textures[kDirt].hpLower = scene.textures[kDirt].hpHigher = 100;
    scene.alpha.Set(8, 6, {0, 1, 0, 0});
    scene.grid = GridAt(8, 0, 8, 5, 5);
    Load(scene);
    Step(2);
    fire::FireCell* dirt = Cell(2, 0);
    const float rate = dirt->fireTemperature();
    const float dt = float(kDt);
    EXPECT_EQ(dirt->ignitionTemperature(), 100.f - rate * dt);
    Step();
    const float third = dirt->ignitionTemperature();
    EXPECT_EQ(third, (100.f - rate * dt) - rate * dt);
    EXPECT_TRUE(Cell(1, 0)->isAlight());
    EXPECT_EQ(LiveGrid().alightCellIndex().count(5), 0u);  // it burns from the next pass on
    Step();
    EXPECT_EQ(dirt->ignitionTemperature(), ((third - rate * dt) - rate * dt) - rate * dt);
    EXPECT_FALSE(dirt->isAlight());
}

enum class Factor { None, UPlusHw, DPlusHw, HwMinusBias, UMinusHwb, DMinusHw, UMinusHw };

struct FactorCase {
    const char* name;
    bool withWind;  ///< the target is the east neighbour (downwind) or else the west one
    float rise;     ///< target height minus the centre's
    bool day;
    float strength;  ///< the wind source's main strength
    Factor factor;
    float approx;  ///< the factor with the default biases
};

class FireDetailedPassTest : public FireTest, public testing::WithParamInterface<FactorCase> {};

// A 3 x 1 grid lit in its middle, the wind blowing east; the hill distance 2 lets the side steps
// of height 0.5 count as slopes.
TEST_P(FireDetailedPassTest, FactorOfTheFirstHeatingByCase) {
    const FactorCase& c = GetParam();
    FireScene scene = FixedScene(1.5f, 100);
    scene.managerFields["m_detailedSimulation"] = "true";
    scene.managerFields["m_staggeredGridConstruction"] = "true";
    scene.managerFields["m_maxHillPropagationDistance"] = "2";
    scene.managerFields["m_dayTime"] = c.day ? "true" : "false";
    scene.wind = WindSpec{90, c.strength};
    const int targetColumn = c.withWind ? 9 : 7;
    scene.heights = Heights(2, {{{8, targetColumn}, 2 + c.rise}});
    scene.grid = GridAt(8, 0, 8, 3, 1);
    Load(scene);
    Step(5);
    ASSERT_TRUE(LiveGrid().gridCreated());
    fire::FireCell* target = Cell(c.withWind ? 2 : 0, 0);
    const float before = target->fireTemperature();
    Step();
    ASSERT_TRUE(Cell(1, 0)->isAlight());

    const float bias = 0.4f, hill = 1, windBias = 0.99f;
    const float U = hill + bias, D = hill - bias, hw = c.strength * windBias;
    const float hwb = std::clamp(c.strength + windBias, 1.f, FLT_MAX);
    float factor = 1;
    switch (c.factor) {
        case Factor::None:
            break;
        case Factor::UPlusHw:
            factor = std::fabs(U + hw);
            break;
        case Factor::DPlusHw:
            factor = std::fabs(D + hw);
            break;
        case Factor::HwMinusBias:
            factor = std::fabs(hw - bias);
            break;
        case Factor::UMinusHwb:
            factor = std::fabs(U - hwb);
            break;
        case Factor::DMinusHw:
            factor = std::fabs(D - hw);
            break;
        case Factor::UMinusHw:
            factor = std::fabs(U - hw);
            break;
    }
    EXPECT_NEAR(factor, c.approx, 1e-5f);
    if (c.factor == Factor::None) {
        EXPECT_EQ(target->fireTemperature(), before);
        EXPECT_FALSE(target->temperatureModified());
    } else {
        EXPECT_EQ(target->fireTemperature(), before * factor);
        EXPECT_TRUE(target->temperatureModified());
    }
    // Later heatings leave a modified rate alone.
    const float after = target->fireTemperature();
    Step(5);
    EXPECT_EQ(target->fireTemperature(), after);
}

INSTANTIATE_TEST_SUITE_P(
    FirePropagation, FireDetailedPassTest,
    testing::Values(FactorCase{"WithWindLevel", true, 0, true, 1, Factor::None, 1},
                    FactorCase{"WithWindUphillByDay", true, 0.5f, true, 1, Factor::UPlusHw, 2.39f},
                    FactorCase{"WithWindUphillByNight", true, 0.5f, false, 1, Factor::DPlusHw, 1.59f},
                    FactorCase{"WithWindDownhillByDay", true, -0.5f, true, 1, Factor::DPlusHw, 1.59f},
                    FactorCase{"WithWindDownhillByNight", true, -0.5f, false, 1, Factor::UPlusHw, 2.39f},
                    FactorCase{"AgainstWindLevelByDay", false, 0, true, 1, Factor::HwMinusBias, 0.59f},
                    FactorCase{"AgainstWindLevelByNight", false, 0, false, 1, Factor::HwMinusBias, 0.59f},
                    FactorCase{"AgainstWindUphillByDay", false, 0.5f, true, 1, Factor::UMinusHwb, 0.59f},
                    FactorCase{"AgainstWindUphillByNight", false, 0.5f, false, 1, Factor::DMinusHw, 0.39f},
                    FactorCase{"AgainstWindDownhillByDay", false, -0.5f, true, 1, Factor::UMinusHw, 0.41f},
                    FactorCase{"AgainstWindDownhillByNight", false, -0.5f, false, 1, Factor::DMinusHw, 0.39f},
                    FactorCase{"NoWindStrengthAgainstLevel", false, 0, true, 0, Factor::HwMinusBias, 0.4f},
                    FactorCase{"NoWindStrengthAgainstUphillByDay", false, 0.5f, true, 0, Factor::UMinusHwb, 0.4f},
                    FactorCase{"StrongWindAgainstUphillByDay", false, 0.5f, true, 3, Factor::UMinusHwb, 2.59f}),
    [](const testing::TestParamInfo<FactorCase>& i) { return std::string(i.param.name); });

// Beyond the hill distance a height difference counts as level until it reaches that distance.
class FireSlopeTest : public FireTest {
protected:
    /// Lights the middle of a 3 x 1 grid whose east cell lies rise higher, the wind blowing east.
    void Burn(float rise, const std::string& hillDistance) {
        FireScene scene = FixedScene(1.5f, 100);
        scene.managerFields["m_detailedSimulation"] = "true";
        scene.managerFields["m_maxHillPropagationDistance"] = hillDistance;
        scene.wind = WindSpec{90, 1};
        scene.heights = Heights(2, {{{8, 9}, 2 + rise}});
        scene.grid = GridAt(8, 0, 8, 3, 1);
        Load(scene);
        Step();
    }
    bool EastModified() const { return Cell(2, 0)->temperatureModified(); }
    bool EastHeated() const { return Cell(2, 0)->fireProcessHappening(); }
};

TEST_F(FireSlopeTest, SlopeIsRecognisedWithinTheHillDistanceAndBlockedFromItOn) {
    struct Case {
        float rise;
        bool modified;
        bool heated;
    };
    for (const Case& k : {Case{1.5f, true, true}, Case{1.8f, false, true}, Case{2.5f, false, false}}) {
        Burn(k.rise, "2");
        EXPECT_EQ(EastModified(), k.modified) << "rise " << k.rise;
        EXPECT_EQ(EastHeated(), k.heated) << "rise " << k.rise;
    }
}

TEST_F(FireSlopeTest, BoundariesOfTheHillDistance) {
    Burn(0.75f, "2");
    const Vec3 centre = Cell(1, 0)->position(), east = Cell(2, 0)->position();
    const float length = engine::Distance(centre, east);
    // A step exactly as long as the hill distance is still a slope.
    Burn(0.75f, Num(length));
    EXPECT_TRUE(EastModified());

    Burn(1.5f, "2");
    const float rise = std::fabs(Cell(1, 0)->position().y - Cell(2, 0)->position().y);
    ASSERT_GE(rise, 1.f);
    // A height difference exactly the hill distance blocks.
    Burn(1.5f, Num(rise));
    EXPECT_FALSE(EastHeated());
}

// The east neighbour lies 0.5 higher, within the hill distance: the fast pass has no slope factors.
TEST_F(FirePropagationTest, FastPassMultipliesTheRateAgainstTheWindOnEveryStep) {
    FireScene scene = FixedScene(1.5f, 1000);
    scene.managerFields["m_staggeredGridConstruction"] = "true";
    scene.managerFields["m_maxHillPropagationDistance"] = "2";
    scene.heights = Heights(2, {{{8, 9}, 2.5f}});
    scene.wind = WindSpec{90, 1};
    scene.grid = GridAt(8, 0, 8, 3, 1);
    Load(scene);
    Step(5);
    ASSERT_TRUE(LiveGrid().gridCreated());
    const float west0 = Cell(0, 0)->fireTemperature();
    const float east0 = Cell(2, 0)->fireTemperature();
    Step(100);
    float expected = west0;
    for (int i = 0; i < 100; ++i) expected = expected * (1.f * 0.99f);
    EXPECT_EQ(Cell(0, 0)->fireTemperature(), expected);
    EXPECT_NEAR(Cell(0, 0)->fireTemperature() / west0, 0.366f, 1e-3f);
    EXPECT_TRUE(Cell(0, 0)->temperatureModified());
    EXPECT_EQ(Cell(2, 0)->fireTemperature(), east0);  // with the wind: never changed
    EXPECT_FALSE(Cell(2, 0)->temperatureModified());
}

TEST_F(FirePropagationTest, WithoutAWindSourceTheNoWindPassRunsWhateverTheFastSetting) {
    FireScene scene = FixedScene(1.5f, 1000);
    scene.managerFields["m_staggeredGridConstruction"] = "true";
    scene.wind = WindSpec{90, 1};
    scene.grid = GridAt(8, 0, 8, 3, 1);
    Load(scene);
    Step(6);
    const float west = Cell(0, 0)->fireTemperature();
    world->Destroy(world->FindByPath("/Wind"));
    Step();  // this frame's tick still saw the wind
    EXPECT_EQ(Cell(0, 0)->fireTemperature(), west * 0.99f);
    Step(10);
    EXPECT_EQ(Cell(0, 0)->fireTemperature(), west * 0.99f);
}

TEST_F(FirePropagationTest, WindBlowingNorthFavoursTheNorthStep) {
    FireScene scene = FixedScene(1.5f, 100);
    scene.managerFields["m_detailedSimulation"] = "true";
    scene.managerFields["m_staggeredGridConstruction"] = "true";
    scene.wind = WindSpec{0, 1};
    scene.grid = GridAt(8, 0, 8, 3, 3);
    Load(scene);
    Step(5);
    std::vector<float> before;
    for (auto [c, r] : {std::pair{2, 1}, {1, 2}, {0, 1}, {1, 0}}) before.push_back(Cell(c, r)->fireTemperature());
    Step();
    // East and west are square to the wind: the dot product 0 counts as with the wind.
    EXPECT_EQ(Cell(2, 1)->fireTemperature(), before[0]);
    EXPECT_EQ(Cell(1, 2)->fireTemperature(), before[1]);
    EXPECT_EQ(Cell(0, 1)->fireTemperature(), before[2]);
    EXPECT_EQ(Cell(1, 0)->fireTemperature(), before[3] * std::fabs(0.99f - 0.4f));
}

class FireDeterminismTest : public FireTest {};

TEST_F(FireDeterminismTest, SameSeedGivesTheSameDumpAndAnotherSeedAnotherFire) {
    FireScene scene;
    scene.managerFields["m_detailedSimulation"] = "true";
    scene.wind = WindSpec{30, 1.5f};
    scene.heights =
        HeightsJson(17, 10, [](int row, int column) { return 0.1f * float(row) + 0.05f * float(column % 5); });
    scene.alpha.Set(8, 9, {0.5f, 0.5f, 0, 0});
    scene.grid = GridAt(8, 0, 8, 9, 9);
    auto run = [&](uint64_t seed) {
        Load(scene, seed);
        Step(90);
        return world->Dump();
    };
    const std::string a = run(5);
    const std::string b = run(5);
    const std::string c = run(6);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
}

}  // namespace
}  // namespace fire_test
