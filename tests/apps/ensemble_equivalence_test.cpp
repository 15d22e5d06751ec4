// One-run ensembles against `ember run`: an ensemble run leaves out what nobody watches (fire
// visuals, terrain write-backs, the frames after its fire can no longer change) and walks its
// cells through the grid's remembered layout; none of that may change which texels burn. At
// many random points, the texels a one-run ensemble reports burnt are exactly those that
// `ember run` of the same scene, its grid moved to that point, with that run's seed, gives an
// arrival time.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/ensemble_fixture.h"
#include "ember_run.h"

namespace ensemble_equivalence_test {
namespace {

namespace fs = std::filesystem;
using ember_run::ReadText;

/// The numbers of an ESRI ASCII grid after its six header lines, rows north first.
std::vector<double> AscValues(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    for (int i = 0; i < 6 && std::getline(in, line); ++i) {
    }
    std::vector<double> values;
    double v = 0;
    while (in >> v) values.push_back(v);
    return values;
}

/// Sets the position of the scene's first FireGrid object to (x, its own y, z); false if none.
bool MoveGrid(nlohmann::json& objects, double x, double z) {
    for (nlohmann::json& o : objects) {
        for (const nlohmann::json& c : o.value("components", nlohmann::json::array()))
            if (c.value("type", "") == "FireGrid") {
                nlohmann::json p = o.value("position", nlohmann::json::array({0, 0, 0}));
                o["position"] = {x, p[1], z};
                return true;
            }
        if (o.contains("children") && MoveGrid(o["children"], x, z)) return true;
    }
    return false;
}

struct Case {
    const char* name;
    const char* limits;  ///< ember's run-length flags, the same for both commands
    int points;
};

class EnsembleEquivalenceTest : public ember_run::EmberRunTest, public testing::WithParamInterface<Case> {
protected:
    /// The scene under test in the temporary folder: the bundled demo grid scene (with its
    /// images) or the small test fire.
    std::string Scene(const std::string& name) {
        if (name == "demo") {
            fs::copy(ember_run::SourcePath("scenes/wildfire"), dir / "wildfire", fs::copy_options::recursive);
            return Write("scene.json", ReadText(ember_run::SourcePath("scenes/wildfire-grid.json")));
        }
        return Write("scene.json", ensemble_test::SmallFire().Json());
    }
};

TEST_P(EnsembleEquivalenceTest, OneRunEnsemblesBurnWhatEmberRunBurns) {
    const Case& k = GetParam();
    const std::string scene = Scene(k.name);
    const std::string limits = k.limits;
    // The points: random burnable ground, as the ensemble draws it.
    const ember_run::Result drawn =
        Ember("ensemble scene.json --runs " + std::to_string(k.points) + " --ignitions random:" +
              std::to_string(k.points) + " --seed 3 " + limits + " --quiet --out drawn", "", 600);
    ASSERT_EQ(drawn.status, 0) << drawn.err;
    std::istringstream rows(ReadText(dir / "drawn" / "runs.csv"));
    std::string row;
    std::getline(rows, row);  // header
    const nlohmann::json original = nlohmann::json::parse(ReadText(scene));
    int compared = 0, burning = 0;
    for (int i = 0; std::getline(rows, row); ++i) {
        // run,seed,ignition_x,ignition_z,burnt_cells,burnt_area
        std::vector<std::string> f;
        std::stringstream cells(row);
        for (std::string s; std::getline(cells, s, ',');) f.push_back(s);
        ASSERT_EQ(f.size(), 6u) << row;
        const std::string x = f[2], z = f[3];
        SCOPED_TRACE("point " + x + ", " + z);
        const std::string out = "one-" + std::to_string(i);
        Write(out + "/point.csv", x + "," + z + "\n");
        const ember_run::Result one = Ember("ensemble scene.json --runs 1 --seed " + std::to_string(100 + i) +
                                                " --ignitions " + out + "/point.csv " + limits + " --quiet --out " + out,
                                            "", 600);
        ASSERT_EQ(one.status, 0) << one.err;
        std::string seed = ReadText(dir / out / "runs.csv");
        seed = seed.substr(seed.find('\n') + 1);  // "0,SEED,..."
        seed = seed.substr(2, seed.find(',', 2) - 2);

        nlohmann::json moved = original;
        ASSERT_TRUE(MoveGrid(moved["objects"], std::stod(x), std::stod(z)));
        Write("moved.json", moved.dump(2));
        const ember_run::Result run =
            Ember("run moved.json --seed " + seed + " " + limits + " --quiet --out run-" + std::to_string(i), "", 600);
        ASSERT_EQ(run.status, 0) << run.err;

        const std::vector<double> arrival = AscValues(ReadText(dir / ("run-" + std::to_string(i)) / "arrival.asc"));
        const std::vector<double> probability = AscValues(ReadText(dir / out / "burn-probability.asc"));
        ASSERT_EQ(arrival.size(), probability.size());
        ASSERT_FALSE(arrival.empty());
        size_t burnt = 0;
        for (size_t t = 0; t < arrival.size(); ++t) {
            const bool runBurnt = arrival[t] != -9999;
            EXPECT_EQ(probability[t], runBurnt ? 1.0 : 0.0) << "texel " << t;
            burnt += runBurnt;
        }
        ++compared;
        burning += burnt > 1;
    }
    EXPECT_EQ(compared, k.points);
    EXPECT_GT(burning, 0) << "no point started a fire that spread";
}

INSTANTIATE_TEST_SUITE_P(Scenes, EnsembleEquivalenceTest,
                         testing::Values(Case{"small", "--dt 0.02 --seconds 20", 12}, Case{"demo", "--seconds 30", 6}),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace ensemble_equivalence_test
