// `ember ensemble` and `ember merge` run as separate processes: the same files from one thread,
// four threads, three MPI ranks and two merged shards; exit statuses and messages for bad flags
// and bad ignition files.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "analysis/ensemble_fixture.h"
#include "ember_run.h"

namespace ensemble_command_test {
namespace {

namespace fs = std::filesystem;

// The files that must be equal byte for byte however the runs were divided.
const char* const kOutputs[] = {"burn-probability.png", "burn-probability.asc", "burn-probability.csv", "runs.csv"};

using ember_run::ReadText;
using ember_run::Result;

class EnsembleCommandTest : public ember_run::EmberRunTest {
protected:
    // GoogleTest makes a new fixture for each test, so scene.json is in the folder before each
    // test body starts.
    EnsembleCommandTest() { Write("scene.json", ensemble_test::SmallFire().Json()); }

    /// Runs a command line in the temporary folder; `ember` stands for the binary.
    Result Shell(const std::string& command) const { return ember_run::Shell(dir, command, "", 240); }
    // Hides the base class's Ember: commands here run without a memory limit and with the longer
    // timeout given in Shell.
    Result Ember(const std::string& args) const { return Shell(ember_run::Binary() + " " + args); }

    std::map<std::string, std::string> Outputs(const std::string& folder) const {
        std::map<std::string, std::string> files;
        for (const char* name : kOutputs) files[name] = ReadText(dir / folder / name);
        return files;
    }
    void ExpectSameOutputs(const std::string& a, const std::string& b) const {
        const auto fa = Outputs(a), fb = Outputs(b);
        for (const char* name : kOutputs) {
            // Two empty texts would compare equal, so the first folder's file must hold something
            // for the comparison to count.
            EXPECT_FALSE(fa.at(name).empty()) << a << "/" << name;
            // Comparing inside EXPECT_TRUE keeps the contents, PNG bytes among them, out of the
            // failure message.
            EXPECT_TRUE(fa.at(name) == fb.at(name)) << a << "/" << name << " differs from " << b << "/" << name;
        }
    }

    /// Each command line ends with the status and its message holds the expected text.
    struct Expected {
        const char* args;
        const char* message;
    };
    void ExpectStatus(int status, const std::vector<Expected>& cases) const {
        for (const Expected& c : cases) {
            // Many command lines share one test, so the trace names the one that failed; the
            // EXPECT checks let the rest still run.
            SCOPED_TRACE(c.args);
            const Result r = Ember(c.args);
            EXPECT_EQ(r.status, status);
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        }
    }
};

// The shared part of the command line; threads, shard and output folder are added by each use.
// Seven runs do not divide evenly among four threads, three ranks or two shards, so uneven shares
// are covered too. The seed is fixed because the results are compared exactly.
constexpr const char* kEnsemble = "ensemble scene.json --runs 7 --seed 11 --dt 0.02 --ignitions random:3 --quiet";

// The single-threaded folder "one" is the reference that the other ways of running are compared
// with.
TEST_F(EnsembleCommandTest, ThreadsRanksAndShardsGiveTheSameFiles) {
    ASSERT_EQ(Ember(std::string(kEnsemble) + " --threads 1 --out one").status, 0);
    ASSERT_EQ(Ember(std::string(kEnsemble) + " --threads 4 --out four").status, 0);
    ExpectSameOutputs("one", "four");
    const std::string runs = ReadText(dir / "one" / "runs.csv");
    // rfind from position 0 can match only at the start, so this checks that the text begins with
    // the header and then run 0.
    EXPECT_EQ(runs.rfind("run,seed,ignition_x,ignition_z,burnt_cells,burnt_area\n0,", 0), 0u) << runs;
    // One header line and seven runs, each ending in a newline.
    EXPECT_EQ(std::count(runs.begin(), runs.end(), '\n'), 8);

    // Shards write partial sums only; merging both gives the whole.
    ASSERT_EQ(Ember(std::string(kEnsemble) + " --shard 0/2 --out s0").status, 0);
    // This shard uses two threads and the other the default, so the merge also joins sums made in
    // different ways.
    const Result s1 = Ember(std::string(kEnsemble) + " --shard 1/2 --threads 2 --out s1");
    ASSERT_EQ(s1.status, 0) << s1.err;
    EXPECT_TRUE(fs::exists(dir / "s0" / "ensemble-shard-0-of-2.txt"));
    EXPECT_FALSE(fs::exists(dir / "s0" / "runs.csv"));
    // The shards are given in reverse to show that their order does not change the result.
    const Result merged = Ember("merge s1 s0 --out merged");
    ASSERT_EQ(merged.status, 0) << merged.err;
    ExpectSameOutputs("one", "merged");

    // A shard missing, or one shard given twice, is refused.
    ExpectStatus(3, {{"merge s0 --out bad", "missing shard(s) 1 of 2"}, {"merge s0 s0 s1 --out bad", "shard 0 is also in"}});

    // The skip leaves the test here, after the thread and shard checks have run, so only the MPI
    // comparison is lost.
    if (Shell("which mpirun").status != 0) GTEST_SKIP() << "mpirun is not installed";
    // Open MPI's own allocations are not ours to report under the leak checker.
    const std::string mpirun = std::string("env ASAN_OPTIONS=detect_leaks=0 mpirun --oversubscribe -n 3 ") +
                               (geteuid() == 0 ? "--allow-run-as-root " : "") + "'" + EMBER_BINARY + "' ";
    // The options built above let three ranks start on a machine with fewer cores, and let Open
    // MPI run as root, which it otherwise refuses. The binary's path is quoted for the shell in
    // case it holds spaces.
    const Result ranks = Shell(mpirun + kEnsemble + " --out ranks");
    ASSERT_EQ(ranks.status, 0) << ranks.err;
    ExpectSameOutputs("one", "ranks");
}

// Limits are probed just outside where possible: 0 and 10000001 runs, and shard 2/2, since shards
// count from 0. The value 0x10 shows that a seed in hexadecimal is refused.
TEST_F(EnsembleCommandTest, BadFlagsEndWithStatusTwo) {
    ExpectStatus(2, {
        {"ensemble scene.json", "--runs is required"},
        {"ensemble scene.json --runs 0", "--runs: expected a whole number of runs from 1 to 10000000"},
        {"ensemble scene.json --runs 10000001", "--runs: expected a whole number of runs from 1 to 10000000"},
        {"ensemble scene.json --runs -3", "--runs"},
        {"ensemble scene.json --runs 2 --threads 0", "--threads: expected a whole number from 1 to 1024"},
        {"ensemble scene.json --runs 2 --seed 0x10", "--seed: expected a whole number"},
        {"ensemble scene.json --runs 2 --frames 10 --seconds 1", "excludes"},
        {"ensemble scene.json --runs 2 --seconds -1", "--seconds: expected a non-negative number"},
        {"ensemble scene.json --runs 2 --dt 0", "--dt: expected a number of seconds from 0.0001 to 10"},
        {"ensemble scene.json --runs 2 --dt 1e6", "--dt: expected a number of seconds from 0.0001 to 10"},
        {"ensemble scene.json --runs 2 --ignitions random:0", "--ignitions: expected random:K"},
        {"ensemble scene.json --runs 2 --ignitions random:x", "--ignitions: expected random:K"},
        {"ensemble scene.json --runs 2 --shard 2/2", "--shard: expected I/K with 0 <= I < K"},
        {"ensemble scene.json --runs 2 --shard 1", "--shard: expected I/K"},
        {"ensemble scene.json --runs 2 --shard 0/0", "--shard: expected I/K"},
        {"ensemble scene.json --runs 2 --bogus", "bogus"},
        {"merge", "dirs is required"},
    });
}

TEST_F(EnsembleCommandTest, BadScenesAndIgnitionFilesEndWithStatusThree) {
    Write("gap.csv", "x,z\n5,5\n6\n");
    Write("rock.csv", "5,5\n\n13,13\n");
    Write("points.json", "[\n  [5, 5],\n  [5, \"z\"]\n]\n");
    Write("broken.json", "{\"format\": ");
    Write("nogrid.json", fire_test::FireScene().Json());
    // The last command looks in the test's own folder, which holds scenes and ignition files but
    // no shard, so it must fail for that and not for a missing folder.
    ExpectStatus(3, {
        {"ensemble scene.json --runs 2 --ignitions gap.csv", "gap.csv: line 3: expected two numbers"},
        {"ensemble scene.json --runs 2 --ignitions rock.csv", "rock.csv: line 3: the point (13, 13) is not on burnable ground"},
        {"ensemble scene.json --runs 2 --ignitions points.json", "points.json: line 3 (/1): expected [x, z]"},
        {"ensemble scene.json --runs 2 --ignitions none.csv", "none.csv: "},
        {"ensemble missing.json --runs 2", "missing.json: "},
        {"ensemble broken.json --runs 2", "broken.json: line 1"},
        {"ensemble . --runs 2", ".: is a folder, not a scene file"},
        {"ensemble nogrid.json --runs 2 --ignitions random:2", "nogrid.json: the scene has no FireGrid to move"},
        {"merge nowhere", "nowhere: not a folder"},
        {"merge .", ".: no ensemble-shard-I-of-K.txt files"},
    });
}

}  // namespace
}  // namespace ensemble_command_test
