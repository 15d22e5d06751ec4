// The demo wildfire through the built ember binary: it validates, runs 900 frames, and its
// dump shows a fire with cells alight and cells burnt out.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "fire/fire_fixture.h"

namespace fire_test {
namespace {

namespace fs = std::filesystem;

class FireRunnerTest : public testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() / ("ember-fire-runner-" + std::to_string(::getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    /// Runs the binary with the arguments; standard error goes to a file. Returns the exit status.
    int Run(const std::string& args) const {
        const std::string command =
            std::string("\"") + EMBER_BINARY + "\" " + args + " 2> \"" + (m_dir / "stderr.txt").string() + "\"";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Scene() const { return std::string("\"") + EMBER_SOURCE_DIR + "/scenes/wildfire.json\""; }

    fs::path m_dir;
};

TEST_F(FireRunnerTest, DemoSceneValidates) {
    EXPECT_EQ(Run("validate " + Scene()), 0);
}

TEST_F(FireRunnerTest, DemoFireBurnsAndPutsCellsOutWithin900Frames) {
    const fs::path out = m_dir / "out";
    ASSERT_EQ(Run("run " + Scene() + " --frames 900 --dump-at 900 --quiet --prefs \"" + (m_dir / "prefs").string() +
                  "\" --out \"" + out.string() + "\""),
              0);
    std::ifstream file(out / "state-900.json");
    ASSERT_TRUE(file.good());
    const nlohmann::json dump = nlohmann::json::parse(file);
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
    std::ifstream err(m_dir / "stderr.txt");
    const std::string stderrText((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
    EXPECT_NE(stderrText.find("info: Restoring map original data"), std::string::npos);
}

}  // namespace
}  // namespace fire_test
