// Watching a fire from outside: arrival times per alpha texel, the counts of the run report,
// grids that start and end during a run, write-backs, node chains, the arrival grid's text, and
// that watching changes nothing.
#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "analysis/arrival.h"
#include "analysis/fire_watch.h"
#include "analysis/picture.h"
#include "analysis/report.h"
#include "fire/fire_fixture.h"

namespace analysis_test {
namespace {

using fire_test::FireScene;
using fire_test::FireTest;
using fire_test::GridAt;

// Each test loads a scene, usually observes it once before the first step so that grids are
// recorded from frame 0, and then steps and observes in turn. The recorder belongs to the fixture,
// so a new one starts empty for each test.
class FireWatchTest : public FireTest {
protected:
    /// Steps one frame and observes it, the way the runner does.
    void StepObserved(int frames = 1) {
        // Observation comes after every single step, because an event is stamped with the frame in
        // which it is observed. Stepping several frames between two observations would make
        // arrival times late.
        for (int i = 0; i < frames; ++i) {
            Step();
            recorder.Observe(*world);
        }
    }
    const analysis::GridRecord& OnlyGrid() const {
        // This is EXPECT because ASSERT cannot be used in a function that returns a value. With no
        // grid recorded, at(0) then throws instead of reading past the end. The reference points
        // to the live record, so a caller that steps on and wants the old values must copy it.
        EXPECT_EQ(recorder.Watch().Grids().size(), 1u);
        return recorder.Watch().Grids().at(0);
    }
    /// Texel of the fixture's 16 x 16 maps under a cell at integer world x, z.
    double ArrivalAt(float x, float z) const { return recorder.Map().At(int(z), int(x)); }

    analysis::ArrivalRecorder recorder;
};

/// Uniform grass with the given fuel range.
FireScene FuelScene(float fuelLower, float fuelHigher) {
    FireScene s;
    s.textures[0].fuelLower = fuelLower;
    s.textures[0].fuelHigher = fuelHigher;
    return s;
}

// The test keeps its own table of first alight times by asking the cells after each frame, then
// compares the whole 16 x 16 map with it, texel by texel.
TEST_F(FireWatchTest, ArrivalTimesAreTheFramesCellsWereFirstSeenAlight) {
    FireScene s;
    s.grid = GridAt(8, 0, 8, 3, 3);
    Load(s);
    recorder.Observe(*world);
    std::map<std::pair<int, int>, double> firstAlight;  // (column, row) -> time
    // The loop ends after 150 frames, which is 3 simulated seconds, or earlier if the grid is
    // removed.
    for (int frame = 0; frame < 150 && Grid(); ++frame) {
        StepObserved();
        // The step just made may have removed the grid, so it is looked up again, and there are no
        // cells to ask until the grid is created.
        if (!Grid() || !Grid()->gridCreated()) continue;
        // emplace leaves an existing entry alone, so a cell that stays alight for many frames
        // keeps the time of the first one.
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 3; ++r)
                if (Cell(c, r)->isAlight()) firstAlight.emplace(std::make_pair(c, r), world->GetTime().time);
    }
    ASSERT_FALSE(firstAlight.empty());
    const analysis::ArrivalMap& map = recorder.Map();
    ASSERT_EQ(map.columns, 16);
    ASSERT_EQ(map.rows, 16);
    EXPECT_EQ(map.texelSize, 1);
    // A frame lasts 0.02 s, so this is the time of frame 1.
    EXPECT_DOUBLE_EQ(ArrivalAt(8, 8), 0.02) << "the centre is lit in the first frame after the build";
    for (int row = 0; row < 16; ++row)
        for (int column = 0; column < 16; ++column) {
            // A 3 x 3 grid centred on 8 covers texels 7 to 9, so texel 8 is cell 8 - 7 = 1, the
            // centre. Texels outside the grid give keys from -7 to -1 or from 3 to 8, which are
            // not in the table, and so must have no arrival.
            auto it = firstAlight.find({column - 7, row - 7});
            const double expected = it == firstAlight.end() ? analysis::ArrivalMap::kNoArrival : it->second;
            EXPECT_EQ(map.At(row, column), expected) << "texel row " << row << ", column " << column;
        }
    // The counts agree because a cell here is as large as a texel. With smaller cells several of
    // them would share one arrival.
    EXPECT_EQ(map.ArrivedCount(), firstAlight.size());
}

// Without times a watch keeps only the texels reached; they must be the texels that have a
// time, each once, also where several cells cover one texel (cells smaller than a texel).
TEST_F(FireWatchTest, TexelsReachedWithoutTimesAreTheTexelsWithATime) {
    // Both cases burn the same 5 x 5 area: 5 cells of size 1, or 10 cells of size 0.5 along each
    // side.
    const struct {
        const char* name;
        const char* cellSize;
        int cells;
    } cases[] = {{"cells of a texel", "1", 5}, {"four cells a texel", "0.5", 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FireScene s;
        s.managerFields["m_cellSize"] = c.cellSize;
        s.managerFields["m_maxHillPropagationDistance"] = c.cellSize;
        s.grid = GridAt(8, 0, 8, c.cells, c.cells);
        Load(s);
        // Both recorders watch the same world in the same frames, so a difference can only come
        // from whether times are kept and not from two runs that drifted apart.
        analysis::ArrivalRecorder timed;
        analysis::ArrivalRecorder untimed(false);
        timed.Observe(*world);
        untimed.Observe(*world);
        for (int frame = 0; frame < 600 && Grid(); ++frame) {
            Step();
            timed.Observe(*world);
            untimed.Observe(*world);
        }
        const analysis::ArrivalMap& map = timed.Map();
        // The indices are collected in rising order and the vectors are compared element by
        // element. ReachedTexels() must therefore be sorted and free of duplicates, even when four
        // cells report the same texel.
        std::vector<uint32_t> withTime;
        for (size_t i = 0; i < map.times.size(); ++i)
            if (map.times[i] != analysis::ArrivalMap::kNoArrival) withTime.push_back(uint32_t(i));
        // More than one texel shows that the fire spread beyond the centre. Otherwise the
        // comparison would say little about the order or about repeated texels.
        ASSERT_GT(withTime.size(), 1u);
        EXPECT_EQ(untimed.Watch().ReachedTexels(), withTime);
        // The map without times still knows its size, which is needed to turn a texel index back
        // into a row and a column.
        EXPECT_TRUE(untimed.Map().times.empty());
        EXPECT_EQ(untimed.Map().columns, map.columns);
    }
}

// The cell is already out when the frame is observed, so asking isAlight() at the end of the frame
// would miss it. The arrival has to be recorded all the same.
TEST_F(FireWatchTest, ACellLitAndBurntOutWithinOneFrameStillArrives) {
    FireScene s = FuelScene(0, 0);  // the centre lights and goes out in the same pass
    s.grid = GridAt(8, 0, 8, 3, 3);
    Load(s);
    StepObserved();
    ASSERT_TRUE(Cell(1, 1)->isExtinguished());
    EXPECT_DOUBLE_EQ(ArrivalAt(8, 8), 0.02);
    EXPECT_EQ(recorder.Map().ArrivedCount(), 1u);
    const analysis::GridRecord& g = OnlyGrid();
    EXPECT_EQ(g.heated, 1u);
    EXPECT_EQ(g.alight, 1u);
    EXPECT_EQ(g.extinguished, 1u);
    EXPECT_EQ(g.peakAlight, 0u) << "no cell was alight at the end of a frame";
}

// Heated, alight and extinguished are separate counts: a cell can go from heated to extinguished
// without ever burning, and then it must not appear on the arrival map.
TEST_F(FireWatchTest, CellsRetiredWithoutBurningCountAsHeatedButNeverArrive) {
    FireScene s;
    // A bias this small makes every cell but the centre cool down when heated: the four
    // neighbours heat, never light, and are retired by the stall rule after the centre is out.
    s.managerFields["m_propagationBias"] = "0.0000001";
    s.grid = GridAt(8, 0, 8, 3, 3);
    Load(s);
    for (int i = 0; i < 600 && Grid(); ++i) StepObserved();
    ASSERT_EQ(Grid(), nullptr) << "the grid ended";
    const analysis::GridRecord& g = OnlyGrid();
    // The five are the centre and its four side neighbours. The corners of the 3 x 3 grid are
    // never heated, since no neighbour of theirs burns.
    EXPECT_EQ(g.heated, 5u);
    EXPECT_EQ(g.alight, 1u);
    EXPECT_EQ(g.extinguished, 5u);
    EXPECT_EQ(g.peakAlight, 1u);
    // One cell of 1 x 1 burnt. The four retired neighbours are extinguished too but add no area.
    EXPECT_EQ(g.burntArea(), 1.0);
    EXPECT_EQ(recorder.Map().ArrivedCount(), 1u);
    EXPECT_NE(ArrivalAt(8, 8), analysis::ArrivalMap::kNoArrival);
    EXPECT_EQ(ArrivalAt(9, 8), analysis::ArrivalMap::kNoArrival);
}

// The record is checked against counts taken from the cells themselves, first when the grid has
// burnt out and its cells can still be read, then again once the grid is gone.
TEST_F(FireWatchTest, GridRecordCountsMatchTheCellsAndTheGridsLife) {
    FireScene s;
    s.grid = GridAt(8, 0, 8, 5, 5);
    Load(s);
    recorder.Observe(*world);
    uint64_t peak = 0;
    // The record count is tested before Grids()[0] is read. The loop stops in the frame that sets
    // burntOut, while the cells still exist, and the limit of 2000 frames keeps a fire that never
    // ends from hanging the test.
    while (Grid() && recorder.Watch().Grids().size() == 1 && !recorder.Watch().Grids()[0].burntOut &&
           world->GetTime().frameCount < 2000) {
        StepObserved();
        uint64_t alight = 0;
        if (Grid()->gridCreated())
            for (int c = 0; c < 5; ++c)
                for (int r = 0; r < 5; ++r) alight += Cell(c, r)->isAlight();
        // The peak is taken from the state at the end of each frame, the same moment at which the
        // recorder looks, so both must find the same maximum.
        peak = std::max(peak, alight);
    }
    ASSERT_TRUE(Grid()) << "the grid is still there for 2 seconds after it burnt out";
    uint64_t heated = 0, burnt = 0, out = 0;
    for (int c = 0; c < 5; ++c)
        for (int r = 0; r < 5; ++r) {
            const fire::FireCell* cell = Cell(c, r);
            heated += cell->fireInCell();
            out += cell->isExtinguished();
            // An extinguished cell no longer tells whether it burnt or was retired. Its fuel does:
            // a burnt cell has used it up, so this sum is the one compared with the record's
            // alight count.
            burnt += cell->isExtinguished() && cell->fuel() <= 0;
        }
    // This is a copy, because the watch goes on below and the record changes when the grid ends.
    const analysis::GridRecord g = OnlyGrid();
    EXPECT_EQ(g.name, "FireGrid");
    EXPECT_EQ(g.position, engine::Vec3(8, 0, 8));
    EXPECT_EQ(g.width, 5);
    EXPECT_EQ(g.height, 5);
    EXPECT_EQ(g.cellSize, 1.f);
    // Frame 0 comes from the observation made before the first step. Without that call the grid
    // would first be seen in frame 1.
    EXPECT_EQ(g.seen.frame, 0u);
    ASSERT_TRUE(g.built);
    EXPECT_EQ(g.built->frame, 1u) << "an immediate build finishes in the setup frame";
    EXPECT_EQ(g.heated, heated);
    EXPECT_EQ(g.alight, burnt);
    EXPECT_EQ(g.extinguished, out);
    EXPECT_EQ(g.peakAlight, peak);
    ASSERT_TRUE(g.peakAt);
    EXPECT_FALSE(g.ended);

    // 200 frames are 4 seconds, twice the delay expected before the grid is removed.
    const uint64_t burntOutFrame = g.burntOut->frame;
    while (Grid() && world->GetTime().frameCount < burntOutFrame + 200) StepObserved();
    const analysis::GridRecord& done = OnlyGrid();
    ASSERT_TRUE(done.ended);
    // Both moments fall on whole frames of 0.02 s, so the tolerance allows one frame of difference
    // and a little rounding.
    EXPECT_NEAR(done.ended->time - done.burntOut->time, 2.0, 0.021) << "removed 2 seconds after it burnt out";
}

TEST_F(FireWatchTest, GridsThatStartAndEndDuringTheRunAreAllRecorded) {
    FireScene s;
    s.grid = GridAt(4, 0, 4, 3, 3);
    // A second grid, inactive until the test wakes it; it takes the manager's terrain.
    s.extraObjects = R"({"name": "Late", "active": false, "position": [12, 0, 12], "components": [
        {"type": "FireGrid", "m_widthCells": 3, "m_heightCells": 3, "m_firePrefab": {"template": "FireVisual"}},
        {"type": "FireGrassRemover"}]})";
    Load(s);
    recorder.Observe(*world);
    StepObserved(30);
    world->FindByPath("/Late")->SetActive(true);
    // Taken before the next step, this is the earliest time at which the second grid can be seen,
    // 0.6 s after 30 frames.
    const double woken = world->GetTime().time;
    // The loop looks for any grid in the world, since it must wait for both of them to end and not
    // just the first.
    for (int i = 0; i < 800 && world->FindObjectsOfType<fire::FireGrid>().size() > 0; ++i) StepObserved();
    const auto& grids = recorder.Watch().Grids();
    ASSERT_EQ(grids.size(), 2u);
    // Records stand in the order in which the grids were first seen, and a record stays in the
    // list after its grid has ended.
    EXPECT_EQ(grids[0].position, engine::Vec3(4, 0, 4));
    EXPECT_EQ(grids[1].name, "Late");
    EXPECT_GE(grids[1].seen.time, woken);
    for (const analysis::GridRecord& g : grids) {
        EXPECT_TRUE(g.ended) << g.name;
        EXPECT_GT(g.alight, 0u) << g.name;
    }
    EXPECT_DOUBLE_EQ(ArrivalAt(4, 4), 0.02);
    EXPECT_GT(ArrivalAt(12, 12), woken);
    // The grids cover texels 3 to 5 and 11 to 13, so they share none. With one cell to a texel,
    // the arrivals are the sum of the cells that were alight.
    EXPECT_EQ(recorder.Map().ArrivedCount(), grids[0].alight + grids[1].alight);
}

// The count is followed frame by frame so that the terrain can be read in the very frame that
// reports the first write-back.
TEST_F(FireWatchTest, WriteBacksAreCountedWhenTheTerrainGetsTheBurntGround) {
    FireScene s;
    s.grid = GridAt(8, 0, 8, 3, 3);
    s.managerFields["m_terrainUpdateTime"] = "0.5";
    Load(s);
    engine::Terrain* terrain = TerrainComponent();
    uint64_t seen = 0;
    for (int i = 0; i < 300 && Grid(); ++i) {
        StepObserved();
        const analysis::WriteBackRecord& wb = recorder.Watch().WriteBacks();
        if (wb.count > seen) {
            seen = wb.count;
            // Only the first write-back is checked against the terrain: by then the texel under
            // the centre of the grid must already carry the scorch layer at full weight.
            if (seen == 1) {
                EXPECT_EQ(terrain->Alphamap()(8, 8, fire_test::kScorch), 1.f) << "the first write-back";
            }
        }
    }
    EXPECT_GT(seen, 0u);
    EXPECT_EQ(recorder.Watch().WriteBacks().first->frame <= recorder.Watch().WriteBacks().last->frame, true);
}

// Four trees with one node each meet different ends, and the totals must keep burning apart from
// what happens to the object afterwards.
TEST_F(FireWatchTest, NodeChainsBurntDestroyedAndReplacedAreCounted) {
    FireScene s;
    s.terrainCollider = true;
    s.grid = GridAt(8, 0, 8, 5, 5);
    s.managerFields["m_nodeCombustionRate"] = "50";
    // Quick trees: lit, burnt out and removed within one frame.
    auto tree = [](const std::string& name, float x, const std::string& settings, float fuel = 0.2f) {
        fire_test::ChainSpec t;
        t.name = name;
        t.at = {x, 0, 8};
        t.nodes = {fire_test::MakeNode("N", {0, 0.2f, 0}, 0.1f, fuel)};
        // The settings argument is itself the name of the field to switch on, so it decides
        // whether the tree is destroyed or replaced.
        t.fields = {{settings, "true"}};
        if (settings == "m_replaceAfterFire") t.fields["m_replacementMesh"] = R"({"template": "FireVisual"})";
        return t.Json();
    };
    // The 5 x 5 grid around x = 8 reaches Doomed at 8 and Swapped at 9. Far at 30 and Empty at 20
    // stand outside it, and Empty starts with no fuel.
    s.extraObjects = tree("Doomed", 8, "m_destroyAfterFire") + "," + tree("Swapped", 9, "m_replaceAfterFire") + "," +
                     tree("Far", 30, "m_destroyAfterFire") + "," + tree("Empty", 20, "m_destroyAfterFire", 0);
    Load(s);
    recorder.Observe(*world);
    for (int i = 0; i < 400 && (world->FindByPath("/Doomed") || world->FindByPath("/Swapped")); ++i) StepObserved();
    ASSERT_EQ(world->FindByPath("/Doomed"), nullptr);
    ASSERT_EQ(world->FindByPath("/Swapped"), nullptr);
    const analysis::ChainTotals& c = recorder.Watch().Chains();
    EXPECT_EQ(c.seen, 4u);
    // Doomed and Swapped burn. Destroyed counts Doomed and Empty, replaced counts Swapped, and Far
    // stays standing, so burnt and destroyed are both 2 but for different trees.
    EXPECT_EQ(c.burnt, 2u) << "the far tree never burns; the empty one goes without burning";
    EXPECT_EQ(c.destroyed, 2u);
    EXPECT_EQ(c.replaced, 1u);
    EXPECT_EQ(c.removed, 0u);
}

// Two worlds are built from the same scene text and stepped equally often. Only one is watched and
// drawn, so any side effect of doing so shows up as a difference between the dumps.
TEST_F(FireWatchTest, WatchingAndPicturesLeaveTheRunUnchanged) {
    FireScene s;
    s.grid = GridAt(8, 0, 8, 5, 5);
    Load(s);
    std::string error;  // the same scene once more, not watched
    auto other = fire_test::BuildWorld(registry, s.Json(), error);
    ASSERT_TRUE(other) << error;
    recorder.Observe(*world);
    for (int i = 0; i < 160; ++i) {
        StepObserved();
        // The picture is thrown away, since only its effect on the world matters. It is drawn
        // eight times, at i = 0, 20 and so on up to 140, to meet the fire at different stages.
        if (i % 20 == 0) analysis::RenderPicture(*world, {64});
        other->Step(fire_test::kDt);
    }
    // Equal dumps would prove little if nothing had burnt.
    EXPECT_GT(recorder.Map().ArrivedCount(), 0u);
    EXPECT_EQ(world->Dump(), other->Dump());
}

TEST_F(FireWatchTest, TheReportHoldsTheRunTheGridsAndEveryWarning) {
    FireScene s;
    s.tags = "[]";  // the grid warns that it looks for its manager without the tag
    s.managerTag = "Untagged";
    s.grid = GridAt(8, 0, 8, 3, 3);
    Load(s);
    recorder.Observe(*world);
    StepObserved(40);
    // Logged after the 40th step, the error carries frame 40, which the message list below
    // expects.
    world->GetLog().Error("a test error");
    analysis::RunInfo info;
    info.wallSeconds = 1.5;
    // Parsing the text again shows that it is valid JSON and lets the fields be checked without
    // depending on their layout.
    const nlohmann::json r = nlohmann::json::parse(analysis::FormatReport(*world, recorder.Watch(), info));
    EXPECT_EQ(r["format"], "ember-report/1");
    EXPECT_EQ(r["scene"], "test");
    EXPECT_EQ(r["frames"], 40);
    EXPECT_EQ(r["simulatedSeconds"], world->GetTime().time);
    EXPECT_EQ(r["wallSeconds"], 1.5);
    ASSERT_EQ(r["grids"].size(), 1u);
    const analysis::GridRecord& g = OnlyGrid();
    const nlohmann::json& grid = r["grids"][0];
    EXPECT_EQ(grid["position"], nlohmann::json::parse("[8, 0, 8]"));
    EXPECT_EQ(grid["columns"], 3);
    EXPECT_EQ(grid["built"], nlohmann::json::parse(R"({"frame": 1, "time": 0.02})"));
    EXPECT_EQ(grid["ended"], nullptr);
    EXPECT_EQ(grid["cellsHeated"], g.heated);
    EXPECT_EQ(grid["cellsAlight"], g.alight);
    EXPECT_EQ(grid["cellsExtinguished"], g.extinguished);
    // The area equals the count only because the cells are 1 x 1.
    EXPECT_EQ(grid["burntArea"], double(g.alight));
    EXPECT_EQ(grid["peakAlight"], g.peakAlight);
    EXPECT_EQ(r["arrival"], nullptr) << "no arrival files were written";
    EXPECT_EQ(r["warnings"], 1);
    EXPECT_EQ(r["errors"], 1);
    EXPECT_EQ(r["messages"], nlohmann::json::parse(R"([
        {"frame": 1, "level": "warning", "text": "No 'Fire' tag set, looking for Fire Manager."},
        {"frame": 40, "level": "error", "text": "a test error"}])"));

    // The table is made from the report's text alone, without the world or the watch, so a saved
    // report is enough to print it.
    std::string table, error;
    ASSERT_TRUE(analysis::FormatReportTable(r.dump(), table, error)) << error;
    // 40 frames of 0.02 s give the 0.8 s. The words "warnings" and "errors" stay plural even for a
    // count of 1.
    for (const std::string& part : {std::string("run: 40 frames, 0.8 s simulated, 1.5 s wall"), std::string("grids: 1"),
                                    std::string("FireGrid"), std::string("3x3"), std::string("1 warnings, 1 errors"),
                                    std::string("[frame 40] error: a test error")})
        EXPECT_NE(table.find(part), std::string::npos) << part << " missing from\n" << table;
}

// The name becomes part of the test's name, so it may hold only letters and digits here. The error
// is a piece of the expected message, not the whole of it.
struct BadReport {
    const char* name;
    const char* json;
    const char* error;
};

class BadReportTest : public testing::TestWithParam<BadReport> {};

TEST_P(BadReportTest, IsRefusedWithThePathOfTheFault) {
    std::string table, error;
    EXPECT_FALSE(analysis::FormatReportTable(GetParam().json, table, error));
    EXPECT_NE(error.find(GetParam().error), std::string::npos) << error;
    EXPECT_TRUE(table.empty());
}

// Each report is valid up to the fault it is meant to show. The last one needs its format, frames
// and both times, or the reader would stop at a missing field before it came to the grids.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadReportTest,
    testing::Values(BadReport{"NotJson", "{", "line 1"}, BadReport{"NotAnObject", "[1]", "expected an object"},
                    BadReport{"OtherFormat", R"({"format": "ember-scene/1"})", "/format"},
                    BadReport{"FramesMissing", R"({"format": "ember-report/1"})", "/frames: missing"},
                    BadReport{"GridNotAnObject",
                              R"({"format": "ember-report/1", "frames": 1, "simulatedSeconds": 1, "wallSeconds": 1,
                                  "grids": [3]})",
                              "/grids/0: expected an object"}),
    [](const testing::TestParamInfo<BadReport>& info) { return std::string(info.param.name); });

TEST(ArrivalAscTest, RowsRunNorthFirstWithNoDataWhereNoFireCame) {
    analysis::ArrivalMap map;
    map.columns = 3;
    map.rows = 2;
    map.texelSize = 0.5;
    map.times = {0.25, analysis::ArrivalMap::kNoArrival, 1.0 / 3.0,  // row 0, the south one
                 analysis::ArrivalMap::kNoArrival, 12, 100.00004};
    // The map stores the south row first and the file wants the north row first, so the second row
    // of times is printed at the top. Values are rounded to four decimals without trailing zeros:
    // 1/3 becomes 0.3333 and 100.00004 becomes 100.
    EXPECT_EQ(analysis::FormatArrivalAsc(map),
              "ncols         3\n"
              "nrows         2\n"
              "xllcorner     0\n"
              "yllcorner     0\n"
              "cellsize      0.5\n"
              "NODATA_value  -9999\n"
              "-9999 12 100\n"
              "0.25 -9999 0.3333\n");
    EXPECT_EQ(map.ArrivedCount(), 4u);
    // The rounding belongs to the text alone, and the map still returns the full value.
    EXPECT_EQ(map.LatestArrival(), 100.00004);
}

TEST_F(FireWatchTest, AMapWithoutTerrainStaysEmptyAndTheReportStillForms) {
    FireScene s;
    s.managerUnderTerrain = false;  // the manager finds no terrain: its grids stay inert
    s.grid = GridAt(8, 0, 8, 3, 3);
    s.grid->underTerrain = false;
    Load(s);
    recorder.Observe(*world);
    StepObserved(5);
    EXPECT_TRUE(recorder.Map().Empty());
    // A grid that was seen counts as fire even though the map has no texels to record it on.
    EXPECT_TRUE(recorder.SawFire());
    const std::string json = analysis::FormatReport(*world, recorder.Watch(), {});
    std::string table, error;
    ASSERT_TRUE(analysis::FormatReportTable(json, table, error)) << error << "\n" << json;
    EXPECT_NE(table.find("grids: 1"), std::string::npos) << table;
}

// Following the grids' journals of changed cells must see what looking at every live cell sees:
// the same records, arrival times and cell events, on fires that spread, stall, burn out within
// a frame, run with the wind and build one column a frame.
TEST_F(FireWatchTest, FollowingTheGridsChangesRecordsWhatLookingAtTheLiveCellsRecords) {
    struct Case {
        const char* name;
        FireScene scene;
    };
    std::vector<Case> cases;
    {
        FireScene s;
        s.grid = GridAt(8, 0, 8, 9, 9);
        cases.push_back({"a spreading fire", s});
    }
    {
        FireScene s = FuelScene(0, 0);
        s.grid = GridAt(8, 0, 8, 3, 3);
        cases.push_back({"a centre lit and out in one frame", s});
    }
    {
        FireScene s;
        s.managerFields["m_propagationBias"] = "0.0000001";
        s.grid = GridAt(8, 0, 8, 3, 3);
        cases.push_back({"neighbours that stall", s});
    }
    {
        FireScene s;
        s.wind = fire_test::WindSpec{90, 1};
        // A few raised samples, so that slopes pick the factors.
        s.heights = fire_test::HeightsJson(17, 10, [](int row, int column) { return float((row * 7 + column * 3) % 5) * 0.1f; });
        // The sides differ, 11 by 7, so a mix-up of columns and rows would change the result.
        s.grid = GridAt(8, 0, 8, 11, 7);
        cases.push_back({"the detailed pass with the wind", s});
    }
    {
        FireScene s = FuelScene(1, 8);
        s.wind = fire_test::WindSpec{0, 2};
        s.managerFields["m_detailedSimulation"] = "false";
        s.managerFields["m_staggeredGridConstruction"] = "true";
        // Off centre and 13 cells wide, the grid covers columns 1 to 13 and rows 3 to 15, which
        // still fits the 16 x 16 map.
        s.grid = GridAt(7, 0, 9, 13, 13);
        cases.push_back({"the fast pass, built a column a frame", s});
    }

    using Event = std::tuple<uint64_t, int, int32_t>;  // frame, CellEvent, cell number
    // The results are copied out because the watch ends with each run and the next Load replaces
    // the world.
    struct Seen {
        std::vector<analysis::GridRecord> grids;
        std::vector<double> arrivals;
        std::vector<Event> events;
    };
    // Each call loads the scene afresh, so both ways of watching start from the same state. The
    // way is chosen before the first observation, so that it holds for the whole run.
    auto run = [&](const FireScene& scene, bool follow) {
        Load(scene);
        analysis::FireWatch watch;
        if (follow) watch.FollowGridChanges();
        Seen seen;
        watch.SetListener([&](analysis::CellEvent e, const fire::FireCell& cell, analysis::RunMoment now) {
            // The cell number follows the first space in the object's name, so a name ending in "
            // 12" gives 12. Numbers can be compared between the two runs, while cell pointers
            // could not.
            const std::string& name = cell.GetObject().Name();
            seen.events.emplace_back(now.frame, int(e), std::stoi(name.substr(name.find(' ') + 1)));
        });
        watch.Observe(*world);
        for (int i = 0; i < 1500 && Grid(); ++i) {
            Step();
            watch.Observe(*world);
        }
        seen.grids = watch.Grids();
        seen.arrivals = watch.Arrivals().times;
        std::sort(seen.events.begin(), seen.events.end());  // within a frame the order may differ
        return seen;
    };
    // Only frames are compared. A moment that never came becomes "none", so it matches only
    // another one that never came.
    auto moment = [](const std::optional<analysis::RunMoment>& m) {
        return m ? std::to_string(m->frame) : std::string("none");
    };
    for (const Case& c : cases) {
        const Seen all = run(c.scene, false);
        const Seen followed = run(c.scene, true);
        ASSERT_EQ(all.grids.size(), 1u) << c.name;
        ASSERT_EQ(followed.grids.size(), 1u) << c.name;
        const analysis::GridRecord& a = all.grids[0];
        const analysis::GridRecord& f = followed.grids[0];
        // Without a burning cell the two runs could agree simply because both recorded nothing.
        EXPECT_GT(a.alight, 0u) << c.name;
        EXPECT_EQ(f.heated, a.heated) << c.name;
        EXPECT_EQ(f.alight, a.alight) << c.name;
        EXPECT_EQ(f.extinguished, a.extinguished) << c.name;
        EXPECT_EQ(f.peakAlight, a.peakAlight) << c.name;
        EXPECT_EQ(moment(f.peakAt), moment(a.peakAt)) << c.name;
        EXPECT_EQ(moment(f.built), moment(a.built)) << c.name;
        EXPECT_EQ(moment(f.burntOut), moment(a.burntOut)) << c.name;
        EXPECT_EQ(moment(f.ended), moment(a.ended)) << c.name;
        EXPECT_EQ(followed.arrivals, all.arrivals) << c.name;
        EXPECT_EQ(followed.events, all.events) << c.name;
    }
}

}  // namespace
}  // namespace analysis_test
