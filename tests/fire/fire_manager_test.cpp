// The fire manager at creation: clamps of its settings and their messages, finding the
// terrain, capturing the maps, the square-terrain rule and the derived sizes.
#include <string>
#include <vector>

#include "fire/fire_fixture.h"

namespace fire_test {
namespace {

using engine::LogLevel;
using Strings = std::vector<std::string>;

// These texts are compared in full with what the manager logs, so they must match it letter for
// letter, unusual wording included.
constexpr const char* kBiasSmall = "Capping propagationBias to 0.0000001f, as it's to smaller or zero";
constexpr const char* kBiasLarge = "Capping propagationBias to 1.0f, as it's too large";
constexpr const char* kHillSmall = "Capping propagationHillBias to 1.0f, as it's too small";
constexpr const char* kBurntIndex =
    "Burnt Grass Texture Index is higher/lower then the number of grass texture details set, setting to 0";
// The manager logs this one as an info message although it ends the set-up early, while the
// texture count text below is logged as an error and set-up goes on.
constexpr const char* kNotSquare = "X and Y size of terrain have to be the same.";
constexpr const char* kTextureCount =
    "A different number of Terrain Textures are set in Fire Manager compared with the Terrain.";

// One setting pushed to or past its limit. The settings are field values given as text and written
// into the manager before loading, and field names the one read back afterwards. An empty infos
// list is a check too: it says that the value passes, or is clamped, without a message. The
// prototypes count matters for the burnt grass index, whose valid range depends on it.
struct ClampCase {
    const char* name;
    Members settings;
    const char* field;
    float expected;
    Strings infos;  ///< exactly the info messages of the creation
    int prototypes = 2;
};

class FireManagerClampTest : public FireTest, public testing::WithParamInterface<ClampCase> {};

TEST_P(FireManagerClampTest, ClampsAtCreationWithItsMessages) {
    const ClampCase& c = GetParam();
    FireScene scene;
    // One list entry makes one grass layer, so the length of the list sets how many layers the
    // terrain has. The round brackets pick the count-and-value constructor; braces would give a
    // list of two numbers.
    scene.detail = Detail(16, 16, std::vector<int>(size_t(c.prototypes), 1));
    for (const auto& [k, v] : c.settings) scene.managerFields[k] = v;
    Load(scene);
    const nlohmann::json fields = FieldsOf("/Terrain/FireManager", "FireManager");
    // Integer fields such as the burnt grass index are read as float too, so one expected member
    // serves every case. Exact comparison works because the limits are float constants and the
    // small indices convert without loss.
    EXPECT_EQ(fields[c.field].get<float>(), c.expected);
    // The whole list is compared, so an extra, missing or reordered message fails the case as
    // well.
    EXPECT_EQ(LogTexts(LogLevel::Info), c.infos);
    EXPECT_TRUE(LogTexts(LogLevel::Error).empty());
}

INSTANTIATE_TEST_SUITE_P(
    FireManager, FireManagerClampTest,
    testing::Values(
        ClampCase{"BiasZero", {{"m_propagationBias", "0"}}, "m_propagationBias", 0.0000001f, {kBiasSmall}},
        ClampCase{"BiasFive", {{"m_propagationBias", "5"}}, "m_propagationBias", 1.f, {kBiasLarge}},
        ClampCase{"BiasNegative", {{"m_propagationBias", "-1"}}, "m_propagationBias", 0.0000001f, {kBiasSmall}},
        ClampCase{"BiasAtFloor", {{"m_propagationBias", "0.0000001"}}, "m_propagationBias", 0.0000001f, {}},
        ClampCase{"BiasOne", {{"m_propagationBias", "1"}}, "m_propagationBias", 1.f, {}},
        ClampCase{"HillBiasSmall", {{"m_propagationHillBias", "0.5"}}, "m_propagationHillBias", 1.f, {kHillSmall}},
        ClampCase{"HillBiasLarge", {{"m_propagationHillBias", "3"}}, "m_propagationHillBias", 3.f, {}},
        ClampCase{"HillDistanceBelowCellSize",
                  {{"m_maxHillPropagationDistance", "0.5"}, {"m_cellSize", "2"}},
                  "m_maxHillPropagationDistance",
                  2.f,
                  {}},
        ClampCase{"HillDistanceAboveCellSize",
                  {{"m_maxHillPropagationDistance", "0.5"}, {"m_cellSize", "0.4"}},
                  "m_maxHillPropagationDistance",
                  0.5f,
                  {}},
        ClampCase{
            "ThresholdAboveOne", {{"m_visualExtinguishThreshold", "1.5"}}, "m_visualExtinguishThreshold", 1.f, {}},
        ClampCase{
            "ThresholdNegative", {{"m_visualExtinguishThreshold", "-0.2"}}, "m_visualExtinguishThreshold", 0.f, {}},
        ClampCase{"ThresholdInside", {{"m_visualExtinguishThreshold", "0.5"}}, "m_visualExtinguishThreshold", 0.5f, {}},
        ClampCase{"CombustionSmall", {{"m_combustionRate", "0.3"}}, "m_combustionRate", 1.f, {}},
        ClampCase{"NodeCombustionNeverClamped", {{"m_nodeCombustionRate", "0.3"}}, "m_nodeCombustionRate", 0.3f, {}},
        ClampCase{"BurntIndexTooHigh",
                  {{"m_maxGrassDetails", "true"}, {"m_burntGrassDetailIndex", "3"}},
                  "m_burntGrassDetailIndex",
                  0.f,
                  {kBurntIndex},
                  3},
        ClampCase{"BurntIndexNegative",
                  {{"m_maxGrassDetails", "true"}, {"m_burntGrassDetailIndex", "-1"}},
                  "m_burntGrassDetailIndex",
                  0.f,
                  {kBurntIndex},
                  3},
        ClampCase{"BurntIndexLast",
                  {{"m_maxGrassDetails", "true"}, {"m_burntGrassDetailIndex", "2"}},
                  "m_burntGrassDetailIndex",
                  2.f,
                  {},
                  3},
        ClampCase{"BurntIndexUnreadWithoutMaxDetails",
                  {{"m_burntGrassDetailIndex", "7"}},
                  "m_burntGrassDetailIndex",
                  7.f,
                  {},
                  3}),
    [](const testing::TestParamInfo<ClampCase>& info) { return std::string(info.param.name); });

class FireManagerTest : public FireTest {};

// The manager stays in the scene after the error, and its getters must still answer with null,
// zeros and empty containers rather than fail.
TEST_F(FireManagerTest, WithoutTerrainLogsTheErrorAndStaysInert) {
    FireScene scene;
    scene.managerUnderTerrain = false;
    Load(scene);
    EXPECT_EQ(LogTexts(LogLevel::Error),
              Strings{"Terrain not found! A Fire Manager should be a child of a Terrain object."});
    fire::FireManager* m = Manager();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->terrain(), nullptr);
    EXPECT_EQ(m->alphaWidth(), 0);
    EXPECT_EQ(m->terrainWidth(), 0);
    EXPECT_EQ(m->terrainDetailSize(), 0.f);
    EXPECT_TRUE(m->terrainAlpha().Empty());
    EXPECT_TRUE(m->cellFireSpawnPositions()->empty());

    // Nothing was captured from a terrain, so quitting must not announce that original data is
    // being put back.
    world->RunQuitHandlers();
    EXPECT_EQ(LogCount(LogLevel::Info, "Restoring map original data"), 0);
}

// A grid can meet a manager that has no maps to test the ground with. It is then removed like a
// grid on bad ground and never counted as active.
TEST_F(FireManagerTest, GridOfAManagerWithoutTerrainFailsItsLocationTest) {
    FireScene scene;
    scene.managerUnderTerrain = false;
    scene.grid = GridAt(8, 0, 8, 3, 3);
    Load(scene);
    Step(2);
    EXPECT_EQ(Grid(), nullptr);
    EXPECT_EQ(Manager()->activeFireGrids(), 0);
    // One error in total means that the grid's removal adds none of its own.
    EXPECT_EQ(LogTexts(LogLevel::Error).size(), 1u);  // the manager's own
}

// Left open by the rules: a terrain with one grass layer gives zeros for the second.
TEST_F(FireManagerTest, SingleGrassLayerTerrainReadsZerosForTheBurntLayer) {
    // The single list entry gives the terrain layer 0 only, while the manager also asks for layer
    // 1 as the burnt grass.
    FireScene scene;
    scene.detail = Detail(16, 16, {4});
    Load(scene);
    EXPECT_EQ(LogTexts(LogLevel::Error), Strings{"Terrain on /Terrain has no grass detail layer 1 (it has 1)."});
    EXPECT_EQ(Manager()->terrainReplacementMap(), fire::DetailLayer(16, 16, 0));
    EXPECT_EQ(Manager()->terrainDetailSize(), 1.f);
    // Restoring at quit must not write the zero layer back as a new one, so the terrain still has
    // one layer afterwards.
    world->RunQuitHandlers();
    EXPECT_EQ(TerrainComponent()->Detail().layers.size(), 1u);
}

// Capturing comes before the square check and the derived sizes after it. That is why the maps are
// filled here while the detail size is still 0 and the spawn list has not received its default
// entry.
TEST_F(FireManagerTest, NonSquareTerrainCapturesTheMapsAndStopsBeforeTheSizes) {
    FireScene scene;
    scene.sizeX = 500;
    scene.sizeZ = 400;
    scene.textures.pop_back();  // a count mismatch would be reported after the square check
    Load(scene);
    EXPECT_EQ(LogTexts(LogLevel::Info), Strings{kNotSquare});
    EXPECT_TRUE(LogTexts(LogLevel::Error).empty());
    fire::FireManager* m = Manager();
    EXPECT_EQ(m->terrainDetailSize(), 0.f);
    EXPECT_TRUE(m->cellFireSpawnPositions()->empty());
    EXPECT_EQ(m->terrainAlpha(), TerrainComponent()->Alphamap());
    EXPECT_EQ(m->terrainMap(), TerrainComponent()->Detail().layers[0]);
    EXPECT_EQ(m->terrainReplacementMap(), TerrainComponent()->Detail().layers[1]);
    EXPECT_EQ(m->alphaWidth(), 16);
    // The terrain measures 500 by 400, yet this gives 16, so the value counts cells of the map and
    // not world units.
    EXPECT_EQ(m->terrainHeight(), 16);
}

// Unlike the square check, a wrong texture count does not end creation. The detail size and the
// default spawn entry, both set later, prove that the rest still ran.
TEST_F(FireManagerTest, TextureCountDifferentFromTheLayersIsAnErrorAndCreationGoesOn) {
    FireScene scene;
    scene.textures.pop_back();
    Load(scene);
    EXPECT_EQ(LogTexts(LogLevel::Error), Strings{kTextureCount});
    EXPECT_EQ(Manager()->terrainDetailSize(), 1.f);
    EXPECT_EQ(Manager()->cellFireSpawnPositions()->size(), 1u);
}

TEST_F(FireManagerTest, DetailSizeIsTheDetailResolutionOverTheSizeAlongX) {
    FireScene scene;
    // 1024 detail cells over a size of 512 give 2 cells per world unit.
    scene.sizeX = scene.sizeZ = 512;
    scene.detailResolution = 1024;
    Load(scene);
    EXPECT_EQ(Manager()->terrainDetailSize(), 2.f);
}

TEST_F(FireManagerTest, EmptySpawnListBecomesOneCentredEntryAndAGivenListStays) {
    FireScene scene;
    Load(scene);
    const nlohmann::json defaulted = FieldsOf("/Terrain/FireManager", "FireManager")["m_cellFireSpawnPositions"];
    EXPECT_EQ(defaulted, nlohmann::json::parse("[[0.5, 0.5]]"));

    // The scene is loaded a second time with a list of its own. All three entries must survive in
    // order, without the default being added.
    scene.managerFields["m_cellFireSpawnPositions"] = "[[0.25, 0.75], [0.5, 0.5], [1, 0]]";
    Load(scene);
    const fire::SpawnPositions& given = Manager()->cellFireSpawnPositions();
    ASSERT_EQ(given->size(), 3u);
    EXPECT_EQ((*given)[0].x, 0.25f);
    EXPECT_EQ((*given)[0].y, 0.75f);
    EXPECT_EQ((*given)[2].x, 1.f);
}

// Without m_maxGrassDetails the manager keeps two single layers, and with it a list of all layers.
// In both modes a second, pristine copy is taken for restoring the terrain at quit.
TEST_F(FireManagerTest, CapturesWorkingAndPristineMapsOfEachMode) {
    FireScene scene;
    // Odd values at off-diagonal places make the maps uneven, so a swap of rows with columns or of
    // one layer with the other would show.
    scene.alpha.Set(3, 4, {0, 0.5f, 0.5f, 0});
    scene.detail.Set(0, 2, 9, 7);
    scene.detail.Set(1, 5, 1, 2);
    Load(scene);
    engine::Terrain* t = TerrainComponent();
    fire::FireManager* m = Manager();
    EXPECT_EQ(m->terrainMap(), t->Detail().layers[0]);
    EXPECT_EQ(m->terrainReplacementMap(), t->Detail().layers[1]);
    EXPECT_EQ(m->terrainAlpha(), t->Alphamap());
    EXPECT_TRUE(m->terrainMaps().empty());
    const nlohmann::json f = FieldsOf("/Terrain/FireManager", "FireManager");
    // The pristine copies are compared through the manager's serialized fields, where they must
    // equal the working maps straight after creation.
    EXPECT_EQ(f["m_terrainMapOriginal"], f["m_terrainMap"]);
    EXPECT_EQ(f["m_terrainReplaceMapOriginal"], f["m_terrainReplaceMap"]);
    EXPECT_EQ(f["m_terrainTextureOriginal"], f["m_terrainTexture"]);
    // Row comes first and column second, matching the 7 set at row 2, column 9 of layer 0.
    EXPECT_EQ(f["m_terrainMap"][2][9], 7);

    scene.detail = Detail(16, 16, {1, 2, 3});
    scene.managerFields["m_maxGrassDetails"] = "true";
    Load(scene);
    // The pointer taken earlier belongs to the previous load, so the manager has to be fetched
    // again.
    m = Manager();
    ASSERT_EQ(m->terrainMaps().size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(m->terrainMaps()[i], TerrainComponent()->Detail().layers[i]);
    // The single map stays empty in this mode, just as the list was empty in the other one.
    EXPECT_TRUE(m->terrainMap().Empty());
    const nlohmann::json g = FieldsOf("/Terrain/FireManager", "FireManager");
    EXPECT_EQ(g["m_terrainMapsOriginal"], g["m_terrainMaps"]);
}

// Setters store the value and nothing more. Code that changes a setting and needs the manager
// marked as dirty has to set that flag itself.
TEST_F(FireManagerTest, PropertySettersLeaveDirtyAloneAndOnlyDirtySetsIt) {
    Load(FireScene{});
    fire::FireManager* m = Manager();
    m->cellSize(3);
    // At creation 7 would be cut to 1; set later, it is kept as given.
    m->propagationBias(7);  // no validation after creation
    m->groundMoisture(0.5f);
    EXPECT_FALSE(m->dirty());
    EXPECT_EQ(m->propagationBias(), 7.f);
    m->dirty(true);
    EXPECT_TRUE(m->dirty());
}

// The count moves with the calls alone: from 0, two additions and one removal leave 1. Each
// registration therefore needs its own removal.
TEST_F(FireManagerTest, ActiveGridCountFollowsRegistrations) {
    Load(FireScene{});
    fire::FireManager* m = Manager();
    m->AddActiveFireGrid();
    m->AddActiveFireGrid();
    m->RemoveActiveFireGrid();
    EXPECT_EQ(m->activeFireGrids(), 1);
}

}  // namespace
}  // namespace fire_test
