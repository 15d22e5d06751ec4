// The terrain write-back: the manager's timer, the routine's order of writes one map per
// frame, the dirty flag, and the pristine restore when the application quits.
#include <string>
#include <vector>

#include "fire/fire_fixture.h"

namespace fire_test {
namespace {

using Strings = std::vector<std::string>;
constexpr double kQuarter = 0.25;  // exact in float, so the timer reaches 1 second on the fourth frame

class FireWriteBackTest : public FireTest {
protected:
    /// Gives texel [0, 0] of every working map a value of this frame, so that a write shows.
    void Mark() {
        ++m_generation;
        fire::FireManager* m = Manager();
        if (m->maxGrassDetails()) {
            for (size_t i = 0; i < m->terrainMaps().size(); ++i) m->terrainMaps()[i].At(0, 0) = Stamp(int(i));
        } else {
            m->terrainMap().At(0, 0) = Stamp(0);
            m->terrainReplacementMap().At(0, 0) = Stamp(1);
        }
        m->terrainAlpha().At(0, 0, 0) = AlphaStamp();
    }
    /// The maps written to the terrain since the last Mark: detail layer numbers and "alpha".
    Strings Written() const {
        Strings out;
        const engine::TerrainDetail& d = TerrainComponent()->Detail();
        for (size_t i = 0; i < d.layers.size(); ++i)
            if (d.layers[i](0, 0) == Stamp(int(i))) out.push_back(std::to_string(i));
        if (TerrainComponent()->Alphamap()(0, 0, 0) == AlphaStamp()) out.push_back("alpha");
        return out;
    }
    /// Marks, steps one frame and returns what that frame wrote.
    Strings StepAndSeeWrites(double dt = kQuarter) {
        Mark();
        Step(1, dt);
        return Written();
    }
    int Stamp(int layer) const { return 1000 * (layer + 1) + m_generation; }
    float AlphaStamp() const { return float(m_generation) + 0.5f; }
    float Timer() const { return FieldsOf("/Terrain/FireManager", "FireManager")["m_terrainUpdateTimer"].get<float>(); }

    int m_generation = 0;
};

TEST_F(FireWriteBackTest, WithoutARegisteredGridNothingIsWrittenAndTheTimerStands) {
    Load(FireScene{});
    Manager()->dirty(true);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(StepAndSeeWrites(), Strings{}) << "frame " << i + 1;
    EXPECT_EQ(Timer(), 0.f);
    EXPECT_TRUE(Manager()->dirty());
}

TEST_F(FireWriteBackTest, DefaultsWriteGrassBurntGrassAndAlphaOnThreeFramesAndClearDirtyOnTheFourth) {
    Load(FireScene{});
    Manager()->AddActiveFireGrid();
    Manager()->dirty(true);
    std::vector<Strings> frames;
    std::vector<bool> dirty;
    for (int i = 0; i < 8; ++i) {
        frames.push_back(StepAndSeeWrites());
        dirty.push_back(Manager()->dirty());
    }
    EXPECT_EQ(frames, (std::vector<Strings>{{}, {}, {}, {"0"}, {"1"}, {"alpha"}, {}, {}}));
    EXPECT_EQ(dirty, (std::vector<bool>{true, true, true, true, true, true, false, false}));
}

TEST_F(FireWriteBackTest, RemovedGrassWithoutScorchingWritesOnlyTheGrassLayer) {
    FireScene scene;
    scene.managerFields["m_removeGrassOnceBurnt"] = "true";
    scene.managerFields["m_replaceGroundTextureOnceBurnt"] = "false";
    Load(scene);
    Manager()->AddActiveFireGrid();
    Manager()->dirty(true);
    Step(3, kQuarter);
    EXPECT_EQ(StepAndSeeWrites(), Strings{"0"});
    EXPECT_TRUE(Manager()->dirty());
    // A change made after the only write is not written, and the routine still clears dirty.
    Manager()->terrainMap().At(4, 4) = 99;
    Manager()->dirty(true);
    EXPECT_EQ(StepAndSeeWrites(), Strings{});
    EXPECT_FALSE(Manager()->dirty());
    EXPECT_NE(TerrainComponent()->Detail().layers[0](4, 4), 99);
}

TEST_F(FireWriteBackTest, EveryPrototypeModeWritesTheBurntLayerAfterEachLayer) {
    FireScene scene;
    scene.detail = Detail(16, 16, {1, 0, 1});
    scene.managerFields["m_maxGrassDetails"] = "true";
    scene.managerFields["m_burntGrassDetailIndex"] = "1";
    scene.managerFields["m_terrainUpdateTime"] = "3";  // no second routine while this one writes
    Load(scene);
    Manager()->AddActiveFireGrid();
    Manager()->dirty(true);
    Step(11, kQuarter);
    std::vector<Strings> frames;
    for (int i = 0; i < 8; ++i) frames.push_back(StepAndSeeWrites());
    EXPECT_EQ(frames, (std::vector<Strings>{{"0"}, {"1"}, {"1"}, {"1"}, {"2"}, {"1"}, {"alpha"}, {}}));
    EXPECT_FALSE(Manager()->dirty());
}

// The manager's copies and the terrain's maps share their rows: capturing copies nothing, a
// write-back hands the terrain the working rows, and a change afterwards copies only the band
// of rows it lands in, leaving the terrain as written.
TEST_F(FireWriteBackTest, MapsShareTheirRowsAndAChangeCopiesOnlyItsBand) {
    FireScene scene;
    scene.detail = Detail(2048, 16, {1, 0});  // 8 KiB rows: two rows a band, eight bands
    Load(scene);
    fire::FireManager* m = Manager();
    const engine::TerrainDetail& d = TerrainComponent()->Detail();
    for (int r = 0; r < 16; ++r) ASSERT_TRUE(m->terrainMap().Rows().SameBand(d.layers[0].Rows(), r));
    m->AddActiveFireGrid();
    m->terrainMap().At(5, 7) = 0;
    m->dirty(true);
    Step(4, kQuarter);  // the routine starts at 1 second and writes layer 0 at once
    ASSERT_EQ(d.layers[0](5, 7), 0);
    for (int r = 0; r < 16; ++r) ASSERT_TRUE(m->terrainMap().Rows().SameBand(d.layers[0].Rows(), r)) << r;
    m->terrainMap().At(12, 3) = 0;
    for (int r = 0; r < 16; ++r) EXPECT_EQ(m->terrainMap().Rows().SameBand(d.layers[0].Rows(), r), r / 2 != 6) << r;
    EXPECT_EQ(d.layers[0](12, 3), 1) << "the terrain shows the change only at the next write-back";
    EXPECT_EQ(FieldsOf("/Terrain/FireManager", "FireManager")["m_terrainMapOriginal"][5][7], 1) << "the pristine copy";
}

TEST_F(FireWriteBackTest, TimerKeepsGrowingWhileQuietAndRestartsWithTheRoutine) {
    Load(FireScene{});
    Manager()->AddActiveFireGrid();
    Step(20, kQuarter);
    EXPECT_EQ(Timer(), 5.f);
    Manager()->dirty(true);
    EXPECT_EQ(StepAndSeeWrites(), Strings{"0"});
    EXPECT_EQ(Timer(), 0.f);
}

TEST_F(FireWriteBackTest, ChangeSoonAfterAWriteBackWaitsForTheFullInterval) {
    constexpr double kSixteenth = 0.0625;
    Load(FireScene{});
    Manager()->AddActiveFireGrid();
    Manager()->dirty(true);
    Step(15, kSixteenth);
    ASSERT_EQ(StepAndSeeWrites(kSixteenth), Strings{"0"});  // started at 1 second
    Step(4, kSixteenth);
    ASSERT_FALSE(Manager()->dirty());
    Step(1, kSixteenth);
    Manager()->dirty(true);  // 0.3125 seconds after that start
    for (int i = 6; i < 16; ++i)
        EXPECT_EQ(StepAndSeeWrites(kSixteenth), Strings{}) << "frame " << i << " after the start";
    EXPECT_EQ(StepAndSeeWrites(kSixteenth), Strings{"0"});
}

TEST_F(FireWriteBackTest, TimerStopsWhenTheLastGridUnregistersAndResumesFromItsValue) {
    Load(FireScene{});
    Manager()->AddActiveFireGrid();
    Step(3, kQuarter);
    Manager()->RemoveActiveFireGrid();
    Step(10, kQuarter);
    EXPECT_EQ(Timer(), 0.75f);
    Manager()->dirty(true);
    EXPECT_EQ(StepAndSeeWrites(), Strings{});
    Manager()->AddActiveFireGrid();
    EXPECT_EQ(StepAndSeeWrites(), Strings{"0"});
}

TEST_F(FireWriteBackTest, ZeroIntervalStartsARoutineOnEveryDirtyTick) {
    FireScene scene;
    scene.managerFields["m_terrainUpdateTime"] = "0";
    Load(scene);
    Manager()->AddActiveFireGrid();
    Manager()->dirty(true);
    EXPECT_EQ(StepAndSeeWrites(), Strings{"0"});
    // The second routine writes layer 0 while the first writes layer 1.
    EXPECT_EQ(StepAndSeeWrites(), (Strings{"0", "1"}));
}

// A whole fire: the write-back puts the burnt ground on the terrain while the grid burns, and
// the quit handler puts every map back as it was at creation.
class FireRestoreTest : public FireTest, public testing::WithParamInterface<bool> {};

TEST_P(FireRestoreTest, QuitRestoresThePristineMapsAfterABurn) {
    FireScene scene;
    scene.detail = GetParam() ? Detail(16, 16, {5, 0, 2}) : Detail(16, 16, {5, 0});
    scene.managerFields["m_maxGrassDetails"] = GetParam() ? "true" : "false";
    scene.managerFields["m_terrainUpdateTime"] = "0.2";
    for (Texture& t : scene.textures) t.fuelLower = t.fuelHigher = 1;
    scene.grid = GridSpec{};
    Load(scene);
    const engine::Grid3<float> alphaBefore = TerrainComponent()->Alphamap();
    const engine::TerrainDetail detailBefore = TerrainComponent()->Detail();
    Step(400);
    ASSERT_EQ(Grid(), nullptr) << "the fire should have burnt out";
    EXPECT_NE(TerrainComponent()->Alphamap(), alphaBefore);
    EXPECT_NE(TerrainComponent()->Detail().layers[0], detailBefore.layers[0]);

    world->RunQuitHandlers();
    EXPECT_EQ(TerrainComponent()->Alphamap(), alphaBefore);
    for (size_t i = 0; i < detailBefore.layers.size(); ++i)
        EXPECT_EQ(TerrainComponent()->Detail().layers[i], detailBefore.layers[i]) << "layer " << i;
    EXPECT_EQ(LogCount(engine::LogLevel::Info, "Restoring map original data"), 1);
    // The working maps keep the burn.
    EXPECT_NE(Manager()->terrainAlpha(), alphaBefore);
}

INSTANTIATE_TEST_SUITE_P(FireManager, FireRestoreTest, testing::Bool(), [](const testing::TestParamInfo<bool>& i) {
    return i.param ? "EveryPrototype" : "TwoLayers";
});

}  // namespace
}  // namespace fire_test
