// Fire grid setup and construction: finding the manager, registering, the terrain and its
// size cap, cell placement, names, heights, the distance term and the staged build.
#include <set>
#include <string>
#include <vector>

#include "fire/fire_fixture.h"

namespace fire_test {
namespace {

using engine::LogLevel;
using engine::Vec3;
using Strings = std::vector<std::string>;

/// A terrain 256 units square whose alpha map is as large, so grids far from the corner
/// pass the location test, which reads the alpha map at the grid's world coordinates.
FireScene LargeScene(float heightFill = 0) {
    // The alpha map has a single layer, so only the grass record is kept: a number of texture
    // records that differs from the number of layers is logged as an error when the grid is
    // created.
    FireScene scene;
    scene.sizeX = scene.sizeZ = 256;
    scene.alpha = Alpha(256, 256, 1, {1});
    scene.textures = {DefaultTextures()[kGrass]};
    // The fill is a fraction of the terrain's height, not a world height: 0.5 puts the ground at 5
    // in the first test below.
    scene.heights = (JsonText() << R"({"fill": )" << heightFill << "}").Str();
    return scene;
}

class FireGridBuildTest : public FireTest {
protected:
    // Cells are children of the grid's object, so counting the children follows a staged build
    // column by column, even while gridCreated() is still false. A missing grid counts as 0.
    int CellObjectCount() const {
        engine::Object* g = world->FindByPath("/Terrain/FireGrid");
        return g ? int(g->ChildCount()) : 0;
    }
};

TEST_F(FireGridBuildTest, TenByTenCellsLieAroundTheGridPositionOnTheTerrain) {
    FireScene scene = LargeScene(0.5f);
    scene.grid = GridAt(100, 0, 200, 10, 10);
    Load(scene);
    Step();
    fire::FireGrid* g = Grid();
    ASSERT_TRUE(g && g->gridCreated());
    ASSERT_EQ(g->width(), 10);
    ASSERT_EQ(g->height(), 10);
    const float h = TerrainComponent()->SampleHeight(Vec3(100, 0, 200));
    EXPECT_EQ(h, 5.f);
    for (int c = 0; c < 10; ++c)
        for (int r = 0; r < 10; ++r) {
            const Vec3 p = Cell(c, r)->position();
            // The first column lies half the count below the grid's position: 100 - 10 / 2 = 95,
            // so x runs from 95 to 104. In the same way z runs from 195 to 204. Column and row
            // thus follow x and z, and the centre cell [5, 5] falls exactly on the grid's
            // position.
            EXPECT_EQ(p.x, 95.f + float(c));
            EXPECT_EQ(p.z, 195.f + float(r));
            EXPECT_EQ(p.y, h + 0.001f);
        }
    EXPECT_EQ(Cell(5, 5)->position().x, 100.f);
    EXPECT_EQ(Cell(5, 5)->position().z, 200.f);
    EXPECT_EQ(CellObjectCount(), 100);
}

TEST_F(FireGridBuildTest, CellsAreNamedByTheirColumnMajorNumber) {
    FireScene scene = LargeScene();
    scene.grid = GridAt(100, 0, 200, 10, 20);
    Load(scene);
    Step();
    // The number is column * rows + row, so with 20 rows cell [2, 3] is 2 * 20 + 3 = 43 and the
    // last cell is 9 * 20 + 19 = 199. The unequal counts matter here: numbering along the rows
    // would give 3 * 10 + 2 = 32 instead.
    EXPECT_EQ(Cell(2, 3)->GetObject().Name(), "FireCell 43");
    EXPECT_EQ(Cell(9, 19)->GetObject().Name(), "FireCell 199");
    // A set drops duplicates, so a size of 200 shows that no two cells share a name.
    std::set<std::string> names;
    for (int c = 0; c < 10; ++c)
        for (int r = 0; r < 20; ++r) names.insert(Cell(c, r)->GetObject().Name());
    EXPECT_EQ(names.size(), 200u);
    // The centre of an even-sized grid is the cell at half the counts.
    EXPECT_EQ(Cell(5, 10)->position().x, 100.f);
    EXPECT_EQ(Cell(5, 10)->position().z, 200.f);
    // Half of the 20 rows lie below the grid's position: 200 - 10 = 190.
    EXPECT_EQ(Cell(0, 0)->position().z, 190.f);
}

TEST_F(FireGridBuildTest, EachCellSitsAThousandthAboveTheTerrainHeightUnderIt) {
    FireScene scene;
    // The ground is a tilted plane with different slopes along x and z, so a lookup that swapped
    // the axes would give a wrong height wherever x and z differ.
    scene.heights =
        HeightsJson(17, scene.sizeY, [](int row, int column) { return 0.25f * float(column) + 0.125f * float(row); });
    scene.grid = GridAt(8, 0, 8, 5, 4);
    Load(scene);
    Step();
    for (int c = 0; c < 5; ++c)
        for (int r = 0; r < 4; ++r) {
            const Vec3 p = Cell(c, r)->position();
            EXPECT_EQ(p.y, TerrainComponent()->SampleHeight(Vec3(p.x, 0, p.z)) + 0.001f);
            // The plane's own formula checks the height without relying on SampleHeight. Cell [0,
            // 0] lies at x 6 and z 6, which gives 1.5 + 0.75 + 0.001 = 2.251.
            EXPECT_NEAR(p.y, 0.25f * p.x + 0.125f * p.z + 0.001f, 1e-4f);
        }
}

// The sizes are the terrain's; columns and rows are the counts expected after capping, not the
// ones asked for.
struct CapCase {
    const char* name;
    float sizeX, sizeZ;
    int columns, rows;
};

class FireGridCapTest : public FireTest, public testing::WithParamInterface<CapCase> {};

// Columns are capped by the terrain's size along z and rows by its size along x.
TEST_P(FireGridCapTest, RequestedSizeIsCappedByTheTerrain) {
    const CapCase& c = GetParam();
    FireScene scene;
    scene.sizeX = c.sizeX;
    scene.sizeZ = c.sizeZ;
    // Each case asks for 45 by 45 cells, so an expected 45 means that direction was left uncapped.
    scene.grid = GridAt(8, 0, 8, 45, 45);
    Load(scene);
    Step();
    fire::FireGrid* g = Grid();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->width(), c.columns);
    EXPECT_EQ(g->height(), c.rows);
    EXPECT_TRUE(g->gridCreated());
    // The capped counts also replace the requested 45 in the grid's own fields, so anything that
    // reads those fields later sees the size really built.
    const nlohmann::json f = FieldsOf("/Terrain/FireGrid", "FireGrid");
    EXPECT_EQ(f["m_widthCells"], c.columns);
    EXPECT_EQ(f["m_heightCells"], c.rows);
}

// With cells of one unit, a terrain 30 long in z allows 30 columns, and a fractional size is cut
// down to whole cells: 20.9 gives 20.
INSTANTIATE_TEST_SUITE_P(FireGrid, FireGridCapTest,
                         testing::Values(CapCase{"ShortAlongZ", 500, 30, 30, 45},
                                         CapCase{"ShortAlongX", 30, 500, 45, 30},
                                         CapCase{"FractionalSizes", 20.9f, 20.9f, 20, 20},
                                         CapCase{"LargeEnough", 64, 64, 45, 45}),
                         [](const testing::TestParamInfo<CapCase>& i) { return std::string(i.param.name); });

TEST_F(FireGridBuildTest, StagedBuildAddsAColumnPerFrameAndCompletesElevenFramesAfterSetup) {
    FireScene scene;
    scene.managerFields["m_staggeredGridConstruction"] = "true";
    scene.grid = GridAt(8, 0, 8, 10, 3);
    Load(scene);
    Step();  // frame 1: setup
    EXPECT_EQ(CellObjectCount(), 0);
    ASSERT_NE(world->Find("New Game Object"), nullptr);  // the cell template
    // Frame 2 adds the first column of 3 cells and frame 11 the tenth, which makes 30. Even with
    // all the cells present the grid does not yet report itself as created; that takes one frame
    // more, in which the template goes too.
    for (int frame = 2; frame <= 11; ++frame) {
        Step();
        EXPECT_EQ(CellObjectCount(), 3 * (frame - 1)) << "frame " << frame;
        EXPECT_FALSE(LiveGrid().gridCreated()) << "frame " << frame;
    }
    Step();  // frame 12
    EXPECT_TRUE(LiveGrid().gridCreated());
    EXPECT_EQ(world->Find("New Game Object"), nullptr);
    // The centre is half of each count, rounded down: 10 / 2 = 5 and 3 / 2 = 1.
    EXPECT_FALSE(Cell(5, 1)->isAlight());  // the centre is lit by the next frame tick
    Step();
    EXPECT_TRUE(Cell(5, 1)->isAlight());
}

TEST_F(FireGridBuildTest, ImmediateBuildCompletesWithinTheSetup) {
    FireScene scene;
    scene.grid = GridAt(8, 0, 8, 10, 3);
    Load(scene);
    Step();
    EXPECT_TRUE(LiveGrid().gridCreated());
    EXPECT_EQ(CellObjectCount(), 30);
    EXPECT_EQ(world->Find("New Game Object"), nullptr);
    // Here the centre is alight in the very frame that completes the grid, whereas the staged
    // build needs another step for that.
    EXPECT_TRUE(Cell(5, 1)->isAlight());
}

TEST_F(FireGridBuildTest, StagedBuildCutShortLeavesNoTemplateBehind) {
    FireScene scene;
    scene.managerFields["m_staggeredGridConstruction"] = "true";
    scene.grid = GridAt(8, 0, 8, 10, 3);
    Load(scene);
    // Three frames cover the setup and two columns, so the grid is destroyed with 6 of its 30
    // cells built, well before the frame in which a completed build drops the template.
    Step(3);
    world->Destroy(&LiveGrid().GetObject());
    Step(2);
    EXPECT_EQ(Grid(), nullptr);
    EXPECT_EQ(world->Find("New Game Object"), nullptr);
    EXPECT_EQ(Manager()->activeFireGrids(), 0);
}

TEST_F(FireGridBuildTest, DistanceFromTheGridPositionLowersTheHeatingRate) {
    struct Case {
        float bias;
        int width;
        float distance;
    };
    // The centre column is 5 / 2 = 2 in the first case and 7 / 2 = 3 in the second, and cell [0,
    // 0] lies that many units away from the grid's position.
    for (const Case& k : {Case{1, 5, 2}, Case{0.4f, 7, 3}}) {
        FireScene scene;
        scene.managerFields["m_propagationBias"] = Num(k.bias);
        // Equal ends of the range fix the hit points at 1.5, whatever the random draw.
        for (Texture& t : scene.textures) t.hpLower = t.hpHigher = 1.5f;
        scene.grid = GridAt(8, 0.001f, 8, k.width, 1);  // the cells' own height: all at one level
        Load(scene);
        Step();  // the first pass heats only the centre's neighbours
        fire::FireCell* cell = Cell(0, 0);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(engine::Distance(cell->position(), LiveGrid().GetObject().Position()), k.distance);
        // The base rate is grass's speed of 20 plus the cell's fuel per hit point. The distance
        // divided by the bias is taken off it: 2 / 1 = 2 in the first case, 3 / 0.4 = 7.5 in the
        // second. A smaller bias therefore makes distance count for more.
        const float rate = 20.f + cell->fuel() / cell->HP();
        EXPECT_EQ(cell->fireTemperature(), rate - k.distance / k.bias) << "bias " << k.bias;
        EXPECT_NEAR(rate - cell->fireTemperature(), k.bias == 1 ? 2.f : 7.5f, 1e-5f);
    }
}

TEST_F(FireGridBuildTest, BuildingRegistersWithTheManagerAndDestructionUnregisters) {
    FireScene scene;
    scene.grid = GridSpec{};
    Load(scene);
    Step();
    EXPECT_EQ(Manager()->activeFireGrids(), 1);
    world->Destroy(&LiveGrid().GetObject());
    Step();
    EXPECT_EQ(Grid(), nullptr);
    EXPECT_EQ(Manager()->activeFireGrids(), 0);
}

TEST_F(FireGridBuildTest, SettingsAreCopiedOnceAtSetup) {
    FireScene scene;
    scene.managerFields["m_propagationBias"] = "0.5";
    scene.managerFields["m_dayTime"] = "false";
    scene.managerFields["m_detailedSimulation"] = "true";
    scene.managerFields["m_preAllocatedFireIndexSize"] = "12";
    scene.grid = GridSpec{};
    Load(scene);
    Step();
    // Both settings change after the grid's setup. The fields below must still show the bias of
    // 0.5 and the cell size of 1, which proves that the grid runs on its own copies.
    Manager()->propagationBias(0.9f);
    Manager()->cellSize(4);
    Step();
    const nlohmann::json f = FieldsOf("/Terrain/FireGrid", "FireGrid");
    EXPECT_EQ(f["m_bias"].get<float>(), 0.5f);
    EXPECT_EQ(f["m_cellSize"].get<float>(), 1.f);
    EXPECT_EQ(f["m_day"], false);
    // This field is the opposite of the manager's m_detailedSimulation, which is set to true
    // above.
    EXPECT_EQ(f["m_fastSim"], false);
    EXPECT_EQ(f["m_gridSlowBuild"], false);
    EXPECT_EQ(f["m_allocatedListSize"], 12);
    EXPECT_EQ(f["m_terrianName"], "Terrain");
    EXPECT_EQ(f["m_maxHillDistance"].get<float>(), 1.f);  // raised to the cell size by the manager
    EXPECT_EQ(f["m_propagationDirectionSouth"], nlohmann::json::parse("[0, 0, -1]"));
    EXPECT_EQ(f["m_DToAWidth"], 1);
    EXPECT_EQ(FieldsOf("/Terrain/FireGrid", "FireGrassRemover")["m_radius"].get<float>(), 1.f);
}

// The tags field is the JSON list of tags the scene defines, while managerTag is the one the
// manager's object carries; a tag can be defined and yet sit on no object. The warnings are
// compared as a whole list, so their order counts.
struct LookupCase {
    const char* name;
    std::string tags;
    std::string managerTag;
    bool manager;
    std::string extraObjects;
    Strings warnings;
    bool builds;
};

class FireGridLookupTest : public FireTest, public testing::WithParamInterface<LookupCase> {};

TEST_P(FireGridLookupTest, FindsTheManagerByTagOrBySearch) {
    const LookupCase& c = GetParam();
    FireScene scene;
    scene.tags = c.tags;
    scene.managerTag = c.managerTag;
    scene.manager = c.manager;
    scene.extraObjects = c.extraObjects;
    scene.grid = GridSpec{};
    Load(scene);
    Step(2);
    EXPECT_EQ(LogTexts(LogLevel::Warning), c.warnings);
    ASSERT_NE(Grid(), nullptr);
    EXPECT_EQ(LiveGrid().gridCreated(), c.builds);
    // Manager() is asked only where the scene has one. In the case with the decoy a manager exists
    // but the grid never finds it, so its count stays 0.
    if (c.manager) {
        EXPECT_EQ(Manager()->activeFireGrids(), c.builds ? 1 : 0);
    }
    EXPECT_EQ(FieldsOf("/Terrain/FireGrid", "FireGrid")["m_fireManager"].is_null(), !c.builds);
}

// An undefined tag, or one that no object carries, gives a warning and falls back to searching the
// scene. A tagged object without a manager ends the lookup instead: the decoy case fails with a
// single warning although the scene does hold a manager.
INSTANTIATE_TEST_SUITE_P(
    FireGrid, FireGridLookupTest,
    testing::Values(
        LookupCase{"Tagged", R"(["Fire"])", "Fire", true, "", {}, true},
        LookupCase{"TagNotDefined", "[]", "Untagged", true, "", {"No 'Fire' tag set, looking for Fire Manager."}, true},
        LookupCase{
            "TagOnNoObject", R"(["Fire"])", "Untagged", true, "", {"Fire Manager does not have the tag 'Fire'."}, true},
        LookupCase{"TaggedObjectWithoutManager",
                   R"(["Fire"])",
                   "Untagged",
                   true,
                   R"({"name": "Decoy", "tag": "Fire"})",
                   {"No FireManager found in the scene!"},
                   false},
        LookupCase{"NoManager",
                   R"(["Fire"])",
                   "Fire",
                   false,
                   "",
                   {"Fire Manager does not have the tag 'Fire'.", "No FireManager found in the scene!"},
                   false}),
    [](const testing::TestParamInfo<LookupCase>& i) { return std::string(i.param.name); });

TEST_F(FireGridBuildTest, GridOffTheTerrainWithoutIgniterLogsTheErrorAndStaysRegistered) {
    FireScene scene;
    scene.grid = GridSpec{};
    scene.grid->underTerrain = false;
    Load(scene);
    // Running three frames shows that the error is logged once and not again in each frame.
    Step(3);
    EXPECT_EQ(LogTexts(LogLevel::Error), Strings{"Not a child of a Terrain object!"});
    ASSERT_NE(Grid(), nullptr);
    EXPECT_FALSE(LiveGrid().gridCreated());
    // The manager counts the grid as active although it has built no cells.
    EXPECT_EQ(Manager()->activeFireGrids(), 1);

    // With the igniter's setting the grid lies on the manager's terrain wherever it is.
    scene.grid->fields["m_useIgniter"] = "true";
    Load(scene);
    Step();
    EXPECT_TRUE(LiveGrid().gridCreated());
    // The error of the first run is gone after the second Load, so an empty list here speaks for
    // this run alone.
    EXPECT_TRUE(LogTexts(LogLevel::Error).empty());
}

TEST_F(FireGridBuildTest, GridPositionHelpers) {
    FireScene scene;
    scene.managerFields["m_cellSize"] = "2";
    scene.grid = GridSpec{};
    Load(scene);
    Step();
    // The axes change places: with a cell size of 2 the world z of 4 gives an x of 2, and the
    // world x of 6 gives a y of 3.
    const engine::Vec2 g = LiveGrid().GetGridPosition(Vec3(6, 0, 4));
    EXPECT_EQ(g.x, 2.f);
    EXPECT_EQ(g.y, 3.f);
    // The way back neither scales by the cell size nor swaps the axes, and it sets the height to
    // 0. The two helpers are therefore not inverses: feeding (2, 3) back in would give (2, 0, 3),
    // not (6, 0, 4).
    const Vec3 w = LiveGrid().GetWorldPosition(engine::Vec2(3, 7));
    EXPECT_EQ(w.x, 3.f);
    EXPECT_EQ(w.y, 0.f);
    EXPECT_EQ(w.z, 7.f);
}

// Left open by the rules; the grid documents that it warns and ends itself.
TEST_F(FireGridBuildTest, GridCappedToNoCellsEndsItself) {
    FireScene scene;
    // A terrain half a unit wide holds no whole cell, so both counts are capped to 0.
    scene.sizeX = scene.sizeZ = 0.5f;
    scene.grid = GridAt(0.25f, 0, 0.25f, 3, 3);
    Load(scene);
    Step();
    EXPECT_EQ(
        LogTexts(LogLevel::Warning),
        Strings{"FireGrid on /Terrain/FireGrid has 0 columns and 0 rows; it has nothing to burn and ends itself."});
    // The grid ends itself about two seconds after the warning, not at once. The extra frames
    // leave room for the cut to a whole number and for the removal itself.
    Step(int(2.0 / kDt) + 2);
    EXPECT_EQ(Grid(), nullptr);
    EXPECT_EQ(Manager()->activeFireGrids(), 0);

    // Negative requested sizes count as 0.
    FireScene negative;
    negative.grid = GridAt(8, 0, 8, -4, 3);
    Load(negative);
    Step();
    EXPECT_EQ(
        LogTexts(LogLevel::Warning),
        Strings{"FireGrid on /Terrain/FireGrid has 0 columns and 3 rows; it has nothing to burn and ends itself."});
    // The grid still exists right after its warning, so its width can be read before the wait.
    EXPECT_EQ(LiveGrid().width(), 0);
    Step(int(2.0 / kDt) + 2);
    EXPECT_EQ(Grid(), nullptr);
}

// Left open by the rules; the grid documents that it adds the grass remover it needs.
TEST_F(FireGridBuildTest, GridWithoutGrassRemoverAddsOne) {
    FireScene scene;
    scene.grid = GridSpec{};
    scene.grid->remover = false;
    Load(scene);
    Step();
    // The missing remover is reported as information, not as a warning, and the same setup goes on
    // to build the cells.
    EXPECT_EQ(LogTexts(LogLevel::Info), Strings{"FireGrid on /Terrain/FireGrid has no FireGrassRemover; adding one."});
    EXPECT_NE(LiveGrid().GetObject().GetComponent<fire::FireGrassRemover>(), nullptr);
    EXPECT_TRUE(LiveGrid().gridCreated());
}

// Finite settings whose products overflow: cell positions of inf - inf = NaN, a detail size whose
// texel indices lie far beyond int's range (a terrain that is not square keeps the scene's
// value). The grid builds and burns on, reading no terrain sample or texel beyond its maps.
struct AbsurdCase {
    const char* what;
    Members managerFields;
    float sizeZ;
    bool builds;  ///< passes the location test and builds its cells
};

// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of AbsurdCase. It makes messages show the case's name in place of a dump of the struct's bytes.
void PrintTo(const AbsurdCase& c, std::ostream* os) { *os << c.what; }

// Deriving from the build fixture gives these cases CellObjectCount().
class FireGridAbsurdNumbersTest : public FireGridBuildTest, public testing::WithParamInterface<AbsurdCase> {};

TEST_P(FireGridAbsurdNumbersTest, BuildsAndRunsWithoutReadingBeyondTheMaps) {
    FireScene scene = LargeScene(0.5f);
    scene.sizeZ = GetParam().sizeZ;
    for (const auto& [k, v] : GetParam().managerFields) scene.managerFields[k] = v;
    scene.grid = GridAt(100, 0, 200, 3, 3);
    Load(scene);
    Step();
    fire::FireGrid* g = Grid();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->gridCreated(), GetParam().builds);
    if (g->gridCreated()) {
        EXPECT_EQ(CellObjectCount(), 9);
    }
    // No expectation follows these frames: getting through them without a crash is the check, as
    // the grid burns on with the same extreme numbers.
    Step(30);
}

// The largest float is about 3.4e38, so 3e38 is a finite setting but twice that is already
// infinity. At the other end, dividing a coordinate of 100 by 1e-38 would give 1e40, which
// overflows as well.
INSTANTIATE_TEST_SUITE_P(
    Cases, FireGridAbsurdNumbersTest,
    testing::Values(AbsurdCase{"HugeCellSize", {{"m_cellSize", "3e38"}}, 256, true},
                    AbsurdCase{"HugeDetailSize", {{"m_terrainDetailSize", "3e38"}}, 200, true},
                    AbsurdCase{"HugeNegativeDetailSize", {{"m_terrainDetailSize", "-3e38"}}, 200, true},
                    AbsurdCase{"TinyCellSize", {{"m_cellSize", "1e-38"}}, 256, true}),
    [](const testing::TestParamInfo<AbsurdCase>& i) { return std::string(i.param.what); });

}  // namespace
}  // namespace fire_test
