// The walkable demo through the built ember binary: the recorded walk over the wildfire scene
// plays to its end, quits with Esc, and every igniter dropped on burnable ground started a
// fire grid where it fell, while the one dropped on rock started none.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ember_run.h"

namespace demo_test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr int kRockLayer = 2;  // the scene's fire manager marks this texture as not flammable

class DemoWalkRunnerTest : public ember_run::EmberRunTest {
protected:
    /// Runs the binary with the arguments; keeps its standard error. Returns the exit status.
    int Run(const std::string& args) const {
        m_last = Ember(args);
        return m_last.status;
    }
    static std::string Source(const std::string& file) { return ember_run::SourcePath(file); }
    static json Read(const fs::path& file) {
        std::ifstream in(file);
        EXPECT_TRUE(in.good()) << file;
        return in.good() ? json::parse(in) : json();
    }

    mutable ember_run::Result m_last;
};

void ForEachObject(const json& objects, const std::function<void(const json&)>& f) {
    for (const json& o : objects) {
        f(o);
        ForEachObject(o["children"], f);
    }
}

const json* Component(const json& object, const std::string& type) {
    for (const json& c : object["components"])
        if (c["type"] == type) return &c;
    return nullptr;
}

TEST_F(DemoWalkRunnerTest, TheWalkPlaysToItsEndAndStartsFiresOffTheRock) {
    // The frames of the throws and of the Esc press come from the script itself.
    const json script = Read(Source("scenes/wildfire-walk.input.json"));
    std::vector<int> throws;
    int quitFrame = 0;
    for (const json& e : script["events"]) {
        if (e.value("button", "") == "Fire1" && e["down"] == true) throws.push_back(e["frame"]);
        if (e.value("key", "") == "escape" && e["down"] == true && quitFrame == 0) quitFrame = e["frame"];
    }
    ASSERT_GE(throws.size(), 3u);
    ASSERT_GT(quitFrame, throws.back());

    std::string dumpAt = "start,end";
    for (int f : throws) dumpAt.append(",").append(std::to_string(f - 1));
    const fs::path out = dir / "out";
    ASSERT_EQ(Run("run \"" + Source("scenes/wildfire.json") + "\" --input \"" +
                  Source("scenes/wildfire-walk.input.json") + "\" --dump-at " + dumpAt + " --quiet --prefs \"" +
                  (dir / "prefs").string() + "\" --out \"" + out.string() + "\""),
              0);

    const json end = Read(out / "state-end.json");
    EXPECT_EQ(end["frame"], quitFrame);  // Esc ended the run in the frame it was pressed
    for (const json& e : end["log"]) EXPECT_NE(e["level"], "error") << e["text"];
    // The quit went the whole way: the application-quit handlers ran (the fire manager's
    // restores the terrain) before the scene was torn down.
    const std::string stderrText = m_last.err;
    EXPECT_NE(stderrText.find("[frame " + std::to_string(quitFrame) + "] info: Restoring map original data"),
              std::string::npos)
        << stderrText;

    // Where each igniter was held just before its throw: it drops straight down from there.
    struct Spot {
        float x, z;
        bool rock;
    };
    const json start = Read(out / "state-start.json");
    const json* alphamap = nullptr;
    for (const json& o : start["objects"])
        if (const json* t = Component(o, "Terrain")) alphamap = &(*t)["fields"]["alphamap"];
    ASSERT_NE(alphamap, nullptr);
    const int width = (*alphamap)["width"], height = (*alphamap)["height"], layers = (*alphamap)["layers"];
    auto rockWeight = [&](float x, float z) {
        const int column = int(x), row = int(z);  // one texel per world unit, as the scene's fire manager uses it
        if (column < 0 || row < 0 || column >= width || row >= height) return -1.0f;
        return (*alphamap)["values"][size_t((row * width + column) * layers + kRockLayer)].get<float>();
    };
    std::vector<Spot> spots;
    for (int f : throws) {
        const json before = Read(out / ("state-" + std::to_string(f - 1)).append(".json"));
        // Every igniter is named "Igniter", so the held one is told by its parts: its
        // FireIgniter waits, disabled, for the throw.
        const json* held = nullptr;
        ForEachObject(before["objects"], [&](const json& o) {
            if (o["path"] != "/Player") return;
            for (const json& c : o["children"]) {
                const json* igniter = Component(c, "FireIgniter");
                if (igniter && (*igniter)["enabled"] == false) {
                    EXPECT_EQ(held, nullptr) << "two igniters held before the throw in frame " << f;
                    held = &c;
                }
            }
        });
        ASSERT_NE(held, nullptr) << "no igniter held before the throw in frame " << f;
        const float x = (*held)["position"][0], z = (*held)["position"][2];
        const float rock = rockWeight(x, z);
        ASSERT_TRUE(rock == 0 || rock == 1) << "the throw in frame " << f << " is not clearly on or off the rock";
        spots.push_back({x, z, rock == 1});
    }
    int onRock = 0;
    for (const Spot& s : spots) onRock += s.rock;
    EXPECT_EQ(onRock, 1);
    EXPECT_LT(onRock, int(spots.size()));

    std::vector<const json*> grids;
    ForEachObject(end["objects"], [&](const json& o) {
        if (o["name"] == "FireGrid" && Component(o, "FireGrid")) grids.push_back(&o);
    });
    for (const Spot& s : spots) {
        const json* near = nullptr;
        for (const json* g : grids)
            if (std::hypot((*g)["position"][0].get<float>() - s.x, (*g)["position"][2].get<float>() - s.z) < 0.5f)
                near = g;
        if (s.rock) {
            EXPECT_EQ(near, nullptr) << "a fire grid at (" << s.x << ", " << s.z << ") on rock";
        } else {
            ASSERT_NE(near, nullptr) << "no fire grid at (" << s.x << ", " << s.z << ")";
            EXPECT_GT((*Component(*near, "FireGrid"))["fields"]["m_fireCellsLit"].get<int>(), 0);
        }
    }
}

}  // namespace
}  // namespace demo_test
