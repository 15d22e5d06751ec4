// The demo wildfires through the built ember binary: both scenes validate; the scene-placed
// grid burns with cells alight and burnt out after 900 frames; in the igniter scene a body
// falls, starts a grid where it lands, and the fire reaches trees and buildings.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "ember_run.h"
#include "fire/fire_fixture.h"

namespace fire_test {
namespace {

namespace fs = std::filesystem;

class FireRunnerTest : public ember_run::EmberRunTest {
protected:
    /// Runs the binary with the arguments; keeps its standard error. Returns the exit status.
    int Run(const std::string& args) const {
        m_last = Ember(args);
        return m_last.status;
    }
    static std::string Scene(const std::string& name = "wildfire") {
        std::string quoted = "\"";
        quoted += ember_run::SourcePath("scenes/" + name + ".json");
        quoted += "\"";
        return quoted;
    }
    /// Runs a scene for a number of frames with dumps at the given frames; false if it failed.
    bool RunScene(const std::string& name, int frames, const std::string& dumpAt) const {
        return Run("run " + Scene(name) + " --frames " + std::to_string(frames) + " --dump-at " + dumpAt +
                   " --quiet --prefs \"" + (dir / "prefs").string() + "\" --out \"" + (dir / "out").string() +
                   "\"") == 0;
    }
    nlohmann::json DumpAt(int frame) const { return DumpAt(std::to_string(frame)); }
    nlohmann::json DumpAt(const std::string& point) const {
        std::ifstream file(dir / "out" / ("state-" + point + ".json"));
        return file.good() ? nlohmann::json::parse(file) : nlohmann::json();
    }
    std::string Stderr() const { return m_last.err; }

    mutable ember_run::Result m_last;
};

TEST_F(FireRunnerTest, DemoScenesValidate) {
    EXPECT_EQ(Run("validate " + Scene("wildfire")), 0);
    EXPECT_EQ(Run("validate " + Scene("wildfire-grid")), 0);
}

TEST_F(FireRunnerTest, SceneGridBurnsAndPutsCellsOutWithin900Frames) {
    ASSERT_TRUE(RunScene("wildfire-grid", 900, "900"));
    const nlohmann::json dump = DumpAt(900);
    ASSERT_FALSE(dump.is_null());
    EXPECT_EQ(dump["frame"], 900);
    int cells = 0, alight = 0, extinguished = 0, grids = 0;
    ForEachDumpObject(dump["objects"], [&](const nlohmann::json& o) {
        for (const nlohmann::json& c : o["components"]) {
            if (c["type"] == "FireGrid") ++grids;
            if (c["type"] != "FireCell") continue;
            ++cells;
            alight += c["fields"]["m_isAlight"].get<bool>() && !c["fields"]["m_extingushed"].get<bool>();
            extinguished += c["fields"]["m_extingushed"].get<bool>();
        }
    });
    EXPECT_EQ(grids, 1);
    EXPECT_EQ(cells, 121 * 121);
    EXPECT_GT(alight, 0);
    EXPECT_GT(extinguished, 0);
    for (const nlohmann::json& e : dump["log"]) EXPECT_NE(e["level"], "error") << e["text"];
    // The quit handler restored the terrain after the dump.
    EXPECT_NE(Stderr().find("info: Restoring map original data"), std::string::npos);
}

/// What a dump of the igniter scene shows.
struct IgniterSceneState {
    nlohmann::json igniter;  ///< the dropped igniter's object
    nlohmann::json grid;     ///< the FireGrid root object, if any
    int trees = 0, houses = 0, burntHouses = 0, nodesLitOrOut = 0;
};

IgniterSceneState Read(const nlohmann::json& dump) {
    IgniterSceneState s;
    for (const nlohmann::json& o : dump["objects"]) {
        const std::string name = o["name"];
        if (name == "Igniter") s.igniter = o;
        if (name == "FireGrid") s.grid = o;
        s.trees += name.rfind("Tree ", 0) == 0;
        s.houses += name.rfind("House ", 0) == 0;
        s.burntHouses += name == "BurntHouse";
    }
    ForEachDumpObject(dump["objects"], [&](const nlohmann::json& o) {
        for (const nlohmann::json& c : o["components"])
            if (c["type"] == "FireNode")
                s.nodesLitOrOut += c["fields"]["m_isAlight"].get<bool>() || c["fields"]["m_extingushed"].get<bool>();
    });
    return s;
}

// The grid appears in frame 149 (the igniter lands) and ends about frame 3690.
TEST_F(FireRunnerTest, DroppedIgniterStartsTheFireThatReachesTreesAndBuildings) {
    ASSERT_TRUE(RunScene("wildfire", 3720, "start,60,150,3720"));
    const nlohmann::json last = DumpAt(3720);
    ASSERT_FALSE(last.is_null());
    const IgniterSceneState start = Read(DumpAt("start")), falling = Read(DumpAt(60)), landed = Read(DumpAt(150)),
                            after = Read(last);
    ASSERT_FALSE(start.igniter.is_null());
    // Falling, no fire yet.
    const float startY = start.igniter["position"][1], fallingY = falling.igniter["position"][1];
    EXPECT_LT(fallingY, startY);
    EXPECT_TRUE(falling.grid.is_null());
    EXPECT_EQ(start.nodesLitOrOut, 0);
    // Landed: one grid where the igniter came down, under the drop point.
    ASSERT_FALSE(landed.grid.is_null());
    for (int axis : {0, 2})
        EXPECT_NEAR(landed.grid["position"][axis].get<float>(), start.igniter["position"][axis].get<float>(), 0.5f);
    EXPECT_LT(landed.grid["position"][1].get<float>(), fallingY);
    // Burnt out: trees burnt and standing, every house destroyed, some replaced.
    EXPECT_TRUE(after.grid.is_null()) << "the grid ends once its fire is out";
    EXPECT_GT(after.nodesLitOrOut, 0);
    EXPECT_EQ(after.trees, start.trees);
    EXPECT_GT(start.houses, 0);
    EXPECT_EQ(after.houses, 0);
    EXPECT_GT(after.burntHouses, 0);
    for (const nlohmann::json& e : last["log"]) EXPECT_NE(e["level"], "error") << e["text"];
}

}  // namespace
}  // namespace fire_test
