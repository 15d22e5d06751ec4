// Scenes that pass validation but ask for more than a run can give: a physics rate beyond the
// shortest step, grids of millions of cells, a fire visual that starts a grid of itself, thousands
// of visuals a cell. Each runs as its own ember process with the memory of the issue's bar
// (2 GiB of address space, or a 2 GiB resident limit under AddressSanitizer) and must end in
// time with its status and the budget's message in the log (docs/limits.md).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ember_run.h"

namespace budgets_test {
namespace {

// The memory bar: ulimit does not mix with the sanitizer's shadow memory, so that build gets
// the sanitizer's own limit instead.
std::string MemoryLimit() {
#if defined(__SANITIZE_ADDRESS__)
    return "ASAN_OPTIONS=hard_rss_limit_mb=2048:allocator_may_return_null=1:detect_leaks=0";
#else
    return "ulimit -v 2097152 &&";
#endif
}

struct FireScene {
    int terrain = 64;            ///< terrain size along x and z (its maps stay 16 x 16)
    std::string grid = "9, 9";   ///< the scene grid's m_widthCells, m_heightCells
    std::string spawn = "[[0.5, 0.5]]";
    std::string preAllocated = "64";
    std::string visualExtra;     ///< more components on the fire visual template's root
    std::string fixedTimestep = "0.02";
    std::string extraObjects;    ///< more root objects, each with a leading comma
};

// A flat terrain of one flammable texture with a manager and one grid at (8, 0, 8), built at
// once; the maps are small whatever the terrain's size, so only the grid can be large.
std::string SceneText(const FireScene& s) {
    const std::string n = std::to_string(s.terrain);
    return R"({"format": "ember-scene/1", "name": "budget", "tags": ["Fire"], "fixedTimestep": )" + s.fixedTimestep +
           R"(,
  "templates": {"FireVisual": {"name": "FireVisual",
     "components": [{"type": "FireVisualManager", "m_heatUp": [true], "m_ignition": [true], "m_extinguish": [false]})" +
           s.visualExtra + R"(],
     "children": [{"name": "Flames", "components": [{"type": "ParticleSystem"}]}]}},
  "objects": [{"name": "Terrain", "components": [{"type": "Terrain", "size": [)" + n + ", 10, " + n + R"(],
       "heights": {"fill": 0}, "alphamap": {"width": 16, "height": 16, "fill": [1, 0]},
       "detail": {"width": 16, "height": 16, "fill": [3, 0]}}],
     "children": [
       {"name": "FireManager", "tag": "Fire", "components": [{"type": "FireManager",
          "m_combustionRate": 1, "m_staggeredGridConstruction": false,
          "m_preAllocatedFireIndexSize": )" + s.preAllocated + R"(, "m_cellFireSpawnPositions": )" + s.spawn + R"(,
          "m_terrainTextures": [
            {"m_textureID": 0, "m_flammable": true, "m_fuelLowerValue": 1, "m_fuelHigherValue": 2,
             "m_HPLowerValue": 1, "m_HPHigherValue": 2, "m_firePropagationSpeed": 20},
            {"m_textureID": 1, "m_flammable": false, "m_isGroundBurnTexture": true}]}]},
       {"name": "FireGrid", "position": [8, 0, 8], "components": [
          {"type": "FireGrid", "m_firePrefab": {"template": "FireVisual"}, "m_useIgniter": false,
           "m_widthCells": )" + s.grid.substr(0, s.grid.find(',')) + R"(, "m_heightCells": )" +
           s.grid.substr(s.grid.find(',') + 1) + R"(},
          {"type": "FireGrassRemover"}]}]})" + s.extraObjects + "]}";
}

struct BudgetCase {
    const char* name;
    FireScene scene;
    std::string args;                   ///< after "run scene.json"
    int status;
    std::vector<std::string> messages;  ///< each must be in the run's standard error
};

class BudgetTest : public ember_run::EmberRunTest, public testing::WithParamInterface<BudgetCase> {};

TEST_P(BudgetTest, EndsInTimeWithinMemoryAndSaysWhichBudgetItReached) {
    const BudgetCase& c = GetParam();
    Write("scene.json", SceneText(c.scene));
    const ember_run::Result v = Ember("validate scene.json");
    EXPECT_EQ(v.status, 0) << v.err;
    const ember_run::Result r =
        Ember("run scene.json --quiet --prefs prefs.sqlite --dump-at end " + c.args, MemoryLimit(), 30);
    EXPECT_EQ(r.status, c.status) << r.err.substr(0, 4000);
    for (const std::string& m : c.messages) EXPECT_NE(r.err.find(m), std::string::npos) << m << "\n" << r.err.substr(0, 4000);
    for (const char* fault : {"bad_alloc", "exception", "AddressSanitizer", "out of memory"})
        EXPECT_EQ(r.err.find(fault), std::string::npos) << r.err.substr(0, 4000);
}

// The grid has ended by the end of the run: its object is gone from the scene.
bool GridEnded(const nlohmann::json& dump) {
    for (const auto& root : dump["objects"])
        for (const auto& child : root["children"])
            if (child["name"] == "FireGrid") return false;
    return true;
}

class GridBudgetTest : public ember_run::EmberRunTest, public testing::WithParamInterface<const char*> {};

TEST_P(GridBudgetTest, AGridBeyondTheCellBudgetBuildsNothingAndEndsItself) {
    FireScene s;
    s.grid = GetParam();
    s.terrain = 200000;
    Write("scene.json", SceneText(s));
    const ember_run::Result r = Ember("run scene.json --quiet --prefs prefs.sqlite --frames 150 --dump-at end", MemoryLimit(), 30);
    ASSERT_EQ(r.status, 0) << r.err.substr(0, 4000);
    const std::string width = s.grid.substr(0, s.grid.find(',')), height = s.grid.substr(s.grid.find(',') + 2);
    const std::string cells = std::to_string(std::stoll(width) * std::stoll(height));
    EXPECT_NE(r.err.find("error: FireGrid on /Terrain/FireGrid has " + width + " columns and " + height + " rows, " +
                         cells + " cells, more than the budget of 1048576 cells a grid; it builds nothing and ends itself."),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(GridEnded(Dump("out/state-end.json")));
}

INSTANTIATE_TEST_SUITE_P(Grids, GridBudgetTest, testing::Values("3000, 3000", "100000, 100000", "1025, 1024"));

// A scene of the defaults with one change.
template <class F>
FireScene With(F change) {
    FireScene s;
    change(s);
    return s;
}

std::string FiveThousandSpawnPositions() {
    std::string list = "[[0.5, 0.5]";
    for (int i = 1; i < 5000; ++i) list += ", [0.5, 0.5]";
    return list + "]";
}

const BudgetCase kCases[] = {
    {"PhysicsRateOfInt32Max",
     With([](FireScene& s) {
         s.extraObjects = R"(, {"name": "Physics", "components": [{"type": "PhysicsUpdateRate", "updatesPerSecond": 2147483647}]})";
     }),
     "--frames 120",
     0,
     {"error: PhysicsUpdateRate on /Physics: updatesPerSecond is 2147483647 but must be at most 10000; using 10000."}},
    {"TenSecondFramesOfTheShortestStep",
     With([](FireScene& s) { s.fixedTimestep = "0.0001"; }),
     "--frames 3 --dt 10",
     0,
     {"warning: Physics budget: 1000 fixed steps in one frame reached; the remaining 9.9000 s of accumulated time are "
      "dropped"}},
    {"FireVisualThatStartsAGridOfItself",
     With([](FireScene& s) {
         s.grid = "3, 3";
         s.visualExtra = R"(, {"type": "FireGrid", "m_firePrefab": {"template": "FireVisual"}, "m_useIgniter": true,
                               "m_widthCells": 3, "m_heightCells": 3})";
     }),
     "--frames 400",
     0,
     {"error: Clone budget: a clone of FireVisual would nest clones of the same template 5 deep, more than the budget of 4"}},
    {"FiveThousandVisualsACell",
     With([](FireScene& s) { s.spawn = FiveThousandSpawnPositions(); }),
     "--frames 300",
     0,
     {"warning: FireManager on /Terrain/FireManager: 5000 m_cellFireSpawnPositions are more than the budget of 16 "
      "fire visuals a cell; the first 16 are used."}},
    {"PreallocatedIndexOfInt32Max", With([](FireScene& s) { s.preAllocated = "2147483647"; }), "--frames 120", 0, {}},
};

INSTANTIATE_TEST_SUITE_P(Scenes, BudgetTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<BudgetCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace budgets_test
