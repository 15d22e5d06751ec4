// Every file a run writes, written whole or not at all: each output is made once, then the same
// command runs again with writes failing (a file-size limit of one byte, which binds root too,
// and the output turned into a link to /dev/full). The run must end with status 1 and
// "cannot write PATH", keep the good file from before byte for byte, and leave no temporary.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "analysis/ensemble_fixture.h"
#include "ember_run.h"

namespace output_write_test {
namespace {

namespace fs = std::filesystem;

using ember_run::ReadText;
using ember_run::Result;

struct OutputCase {
    const char* name;
    const char* prepare;  ///< ember arguments run once first (empty for none)
    const char* args;     ///< the ember arguments that write file
    const char* file;     ///< the output under test, relative to the test's folder
};

class OutputWriteTest : public ember_run::EmberRunTest, public testing::WithParamInterface<OutputCase> {
protected:
    OutputWriteTest() {
        fire_test::FireScene fire;
        fire.grid = fire_test::GridAt(8, 0, 8, 5, 5);
        Write("fire.json", fire.Json());
        Write("ensemble.json", ensemble_test::SmallFire().Json());
        Write("quiet.json", fire_test::FireScene().Json());  // a fire manager but no fire: a report only
    }
    /// ember with args, every file it writes limited to one byte (SIGXFSZ ignored, so the
    /// write fails with EFBIG instead of killing the process). Its messages go through a pipe,
    /// which the limit does not bind.
    Result EmberLimited(const std::string& args) const {
        return ember_run::Shell(dir, "bash -o pipefail -c \"trap '' XFSZ; prlimit --fsize=1 " + ember_run::Binary() + " " +
                                         args + " 2>&1 >/dev/null | cat >&2\"");
    }
    /// Files in the output's folder whose names mark them as temporaries.
    int Temporaries(const fs::path& folder) const {
        int n = 0;
        for (const auto& e : fs::directory_iterator(folder)) n += e.path().filename().string().find(".tmp-") != std::string::npos;
        return n;
    }
};

TEST_P(OutputWriteTest, AFailedWriteEndsWithStatusOneAndKeepsTheGoodFile) {
    const OutputCase& c = GetParam();
    const fs::path file = dir / c.file;
    if (*c.prepare) {
        ASSERT_EQ(Ember(c.prepare).status, 0) << c.prepare;
    }
    Result r = Ember(c.args);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string good = ReadText(file);
    ASSERT_FALSE(good.empty()) << c.file;

    r = EmberLimited(c.args);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("cannot write " + std::string(c.file)), std::string::npos) << r.err;
    EXPECT_TRUE(ReadText(file) == good) << c.file << " was changed by the failed run";
    EXPECT_EQ(Temporaries(file.parent_path()), 0);

    fs::remove(file);
    fs::create_symlink("/dev/full", file);
    r = Ember(c.args);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("cannot write " + std::string(c.file)), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_symlink(file)) << "a device is written in place, never replaced";
    EXPECT_EQ(Temporaries(file.parent_path()), 0);
}

constexpr const char* kRun = "run fire.json --frames 3 --prefs prefs.sqlite --quiet --out o";
constexpr const char* kEnsemble = "ensemble ensemble.json --runs 2 --dt 0.05 --quiet";

std::string Args(const char* base, const char* more) { return std::string(base) + " " + more; }

// Each case's file is the first that its command writes, so the run fails at that file.
const std::string kDump = Args(kRun, "--dump-at end");
const std::string kPicture = Args(kRun, "--picture-at end");
const std::string kTimelapse = Args(kRun, "--timelapse lapse.gif");
const std::string kAudio = Args(kRun, "--audio-out mix.wav");
const std::string kEnsembleOut = Args(kEnsemble, "--out e");
const std::string kShard = Args(kEnsemble, "--shard 0/1 --out s");

INSTANTIATE_TEST_SUITE_P(
    Outputs, OutputWriteTest,
    testing::Values(OutputCase{"dump", "", kDump.c_str(), "o/state-end.json"},
                    OutputCase{"picture", "", kPicture.c_str(), "o/picture-end.png"},
                    OutputCase{"timelapse", "", kTimelapse.c_str(), "lapse.gif"},
                    OutputCase{"arrival", "", kRun, "o/arrival.asc"},
                    OutputCase{"report", "", "run quiet.json --frames 2 --prefs prefs.sqlite --quiet --out o", "o/report.json"},
                    OutputCase{"audioMix", "", kAudio.c_str(), "mix.wav"},
                    OutputCase{"ensembleOutputs", "", kEnsembleOut.c_str(), "e/burn-probability.png"},
                    OutputCase{"shard", "", kShard.c_str(), "s/ensemble-shard-0-of-1.txt"},
                    OutputCase{"merge", kShard.c_str(), "merge s --out m", "m/burn-probability.png"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace output_write_test
