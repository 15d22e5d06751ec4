// The analysis side of the command line, run as a separate process: pictures at listed points,
// the time-lapse's frames (read back with giflib), the arrival grid and the report after a fire
// run, `ember report`, bad flags, and that none of it changes the dumps.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "ember_run.h"
#include "fire/fire_fixture.h"

namespace analysis_cli_test {
namespace {

namespace fs = std::filesystem;

using ember_run::ReadText;
using ember_run::Result;

/// A small fire scene: a 5 x 5 grid on the fixture's 16 x 16 grass terrain, built at once.
std::string FireSceneJson() {
    fire_test::FireScene s;
    // Centred at x 8, z 8, so the arrival test below can look for the first burning cell in texel
    // row 8, column 8.
    s.grid = fire_test::GridAt(8, 0, 8, 5, 5);
    return s.Json();
}

// Fixture that writes two scenes into the test's folder before each test body. Relative names in
// the arguments are resolved against that folder: a run with --out pics is looked up as dir /
// "pics".
class AnalysisCliTest : public ember_run::EmberRunTest {
protected:
    AnalysisCliTest() {
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the separate process opens it.
        std::ofstream(dir / "fire.json") << FireSceneJson();
        std::ofstream(dir / "plain.json") << R"({"format": "ember-scene/1", "name": "plain", "objects": [{"name": "A"}]})";
    }
    Result Run(const std::string& args) const { return Ember("run " + args + " --prefs prefs.sqlite --quiet"); }
    /// Frames of a GIF file, read with giflib; -1 when it cannot be read.
    int GifFrames(const std::string& name, int* width = nullptr) const {
        int code = 0;
        GifFileType* gif = DGifOpenFileName((dir / name).string().c_str(), &code);
        if (!gif) return -1;
        // ImageCount is complete once DGifSlurp has read the records through to the trailer, so it
        // is taken after that call and only on success.
        const int frames = DGifSlurp(gif) == GIF_OK ? gif->ImageCount : -1;
        // The screen width comes from the header read on opening, so it is set even when the slurp
        // fails. It stays untouched when the file cannot be opened.
        if (width) *width = gif->SWidth;
        // Frees gif, so the count and the width have to be copied out before this.
        DGifCloseFile(gif, &code);
        return frames;
    }
};

// The list mixes named points with frame numbers. With 5 frames run, 3 is reached and 99 is not,
// and the unreached one must not fail the run.
TEST_F(AnalysisCliTest, PicturesAreWrittenAtTheListedPoints) {
    Result r = Run("fire.json --frames 5 --picture-at start,3,end,quit,99 --out pics");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::set<std::string> files = Files("pics");
    for (const char* name : {"picture-start.png", "picture-3.png", "picture-end.png", "picture-quit.png"}) {
        ASSERT_TRUE(files.count(name)) << name;
        // A PNG file starts with one non-text byte followed by the letters PNG, hence the three
        // characters from index 1.
        EXPECT_EQ(ReadText(dir / "pics" / name).substr(1, 3), "PNG") << name;
    }
    EXPECT_FALSE(files.count("picture-99.png")) << "frames never reached are skipped";
}

struct TimelapseCase {
    const char* flags;
    int frames;
};

class TimelapseTest : public AnalysisCliTest, public testing::WithParamInterface<TimelapseCase> {};

// The expected count is 1 + frames / every in whole numbers: 24 frames with --every 5 give 4 + 1 =
// 5 pictures, the start included.
TEST_P(TimelapseTest, HasTheStartAndOneFrameEveryNFrames) {
    Result r = Run(std::string("fire.json --timelapse lapse.gif ") + GetParam().flags);
    ASSERT_EQ(r.status, 0) << r.err;
    // Starts at 0 so that a file that cannot be opened fails the width check as well.
    int width = 0;
    EXPECT_EQ(GifFrames("lapse.gif", &width), GetParam().frames) << GetParam().flags;
    EXPECT_GT(width, 512) << "the map and its legend";
}

INSTANTIATE_TEST_SUITE_P(Cases, TimelapseTest,
                         testing::Values(TimelapseCase{"--frames 20 --every 5", 5},   // 0, 5, 10, 15, 20
                                         TimelapseCase{"--frames 24 --every 5", 5},   // 24 is not a multiple
                                         TimelapseCase{"--frames 3 --every 10", 1},   // only the start
                                         TimelapseCase{"--frames 25", 3},             // every 10 by default
                                         TimelapseCase{"--frames 0 --every 1", 1}));  // start-up only

TEST_F(AnalysisCliTest, AFireRunLeavesTheArrivalGridAndTheReport) {
    Result r = Run("fire.json --frames 150 --dt 0.02 --out run");
    ASSERT_EQ(r.status, 0) << r.err;
    // Compares the whole set, so an unexpected extra file fails the test just as a missing one
    // does.
    EXPECT_EQ(Files("run"), (std::set<std::string>{"arrival.asc", "arrival.png", "arrival.tif", "report.json"}));
    const std::string asc = ReadText(dir / "run/arrival.asc");
    EXPECT_EQ(asc.substr(0, asc.find("NODATA_value")),
              "ncols         16\nnrows         16\nxllcorner     0\nyllcorner     0\ncellsize      1\n");
    // Row 7 from the north is texel row 8, the grid's centre row; column 8 is its centre.
    std::istringstream lines(asc);
    std::string line;
    // Drops the six header lines, NODATA_value being the last, and the seven rows north of the
    // wanted one. Rows are written north first, so the next line read is texel row 15 - 7 = 8.
    for (int i = 0; i < 6 + 7; ++i) std::getline(lines, line);
    std::getline(lines, line);
    std::istringstream cells(line);
    std::string cell;
    // Nine extractions into the same string leave the ninth value, column 8, in cell.
    for (int c = 0; c <= 8; ++c) cells >> cell;
    EXPECT_EQ(cell, "0.02") << "the centre cell is alight at the end of frame 1";

    const nlohmann::json report = nlohmann::json::parse(ReadText(dir / "run/report.json"));
    EXPECT_EQ(report["frames"], 150);
    // Asserted rather than expected because the following lines index grids[0].
    ASSERT_EQ(report["grids"].size(), 1u);
    // More than one cell alight shows that the fire spread beyond its centre cell.
    EXPECT_GT(report["grids"][0]["cellsAlight"].get<int>(), 1);
    EXPECT_EQ(report["arrival"]["texels"], report["grids"][0]["cellsAlight"]);
    // Wall time differs from run to run, so nothing beyond its sign can be checked.
    EXPECT_GE(report["wallSeconds"].get<double>(), 0);

    // Reads back the folder left by the run above; 150 frames of 0.02 s make the 3 s expected in
    // the summary.
    r = Ember("report run");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("run: 150 frames, 3 s simulated"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("grids: 1"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("5x5"), std::string::npos) << r.out;
}

TEST_F(AnalysisCliTest, OnlyFireScenesGetAReportAndOnlyRunsWithAFireAnArrivalGrid) {
    Result r = Run("plain.json --frames 3 --dump-at end --out plain");
    ASSERT_EQ(r.status, 0) << r.err;
    // The dump is asked for so that the folder has something in it; neither a report nor an
    // arrival grid may join it.
    EXPECT_EQ(Files("plain"), std::set<std::string>{"state-end.json"});

    fire_test::FireScene noGrid;  // a fire manager, but no fire
    std::ofstream(dir / "quiet.json") << noGrid.Json();
    r = Run("quiet.json --frames 3 --out quiet");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Files("quiet"), std::set<std::string>{"report.json"});
}

TEST_F(AnalysisCliTest, PicturesAndTimelapsesLeaveTheDumpsAlone) {
    const std::string flags = "fire.json --frames 60 --dump-at start,30,end,quit";
    ASSERT_EQ(Run(flags + " --out a").status, 0);
    // Pictures at frame 10 and time-lapse frames at multiples of 7 fall between the dumps, so a
    // drawing step that disturbed the simulation would show in the later dumps at 30, end and
    // quit.
    ASSERT_EQ(Run(flags + " --out b --picture-at start,10,end --timelapse b.gif --every 7").status, 0);
    for (const char* f : {"state-start.json", "state-30.json", "state-end.json", "state-quit.json"})
        EXPECT_EQ(ReadText(dir / "a" / f), ReadText(dir / "b" / f)) << f;
}

// One refused command line. The name becomes part of the test's name, so it must be unique and
// hold only letters, digits or underscores; message need only occur somewhere in the error output.
struct BadFlags {
    const char* name;
    const char* args;
    const char* message;
};

class BadFlagsTest : public AnalysisCliTest, public testing::WithParamInterface<BadFlags> {};

TEST_P(BadFlagsTest, ExitWithTwoAndSayWhy) {
    Result r = Ember(std::string("run fire.json --frames 2 --prefs prefs.sqlite ") + GetParam().args);
    // Status 2 stands for a bad command line, as against 3 for a report that cannot be read and 1
    // for an output that cannot be written.
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find(GetParam().message), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "out")) << "nothing ran";
    EXPECT_FALSE(fs::exists(dir / "prefs.sqlite"));
}

// The quotes in '' hand the program an empty argument instead of none. The 19-digit number would
// still fit a signed 64-bit integer, so its refusal shows a tighter limit than that.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadFlagsTest,
    testing::Values(BadFlags{"EveryZero", "--timelapse t.gif --every 0", "--every: expected a whole number of frames from 1 up, got \"0\""},
                    BadFlags{"EveryNegative", "--timelapse t.gif --every -3", "--every"},
                    BadFlags{"EveryFraction", "--timelapse t.gif --every 2.5", "got \"2.5\""},
                    BadFlags{"EveryWord", "--timelapse t.gif --every often", "got \"often\""},
                    BadFlags{"EveryWithoutTimelapse", "--every 5", "--every: needs --timelapse"},
                    BadFlags{"TimelapseEmpty", "--timelapse ''", "--timelapse: expected a file name"},
                    BadFlags{"PictureAtEmptyItem", "--picture-at 1,,2", "--picture-at: \"\" is not a frame number"},
                    BadFlags{"PictureAtEmpty", "--picture-at ''", "--picture-at: \"\" is not a frame number"},
                    BadFlags{"PictureAtWord", "--picture-at start,soon", "--picture-at: \"soon\""},
                    BadFlags{"PictureAtNegative", "--picture-at -1", "--picture-at"},
                    BadFlags{"PictureAtFraction", "--picture-at 1.5", "\"1.5\" is not a frame number"},
                    BadFlags{"PictureAtTooLong", "--picture-at 1234567890123456789", "is not a frame number"}),
    [](const testing::TestParamInfo<BadFlags>& info) { return std::string(info.param.name); });

TEST_F(AnalysisCliTest, ReportOfAFolderWithoutOneExitsWithThree) {
    Result r = Ember("report nowhere");
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("nowhere/report.json: cannot open file"), std::string::npos) << r.err;
    fs::create_directories(dir / "bad");
    // Valid JSON with a value of the wrong type: the error must name the field by its path,
    // /frames, and not just the file.
    std::ofstream(dir / "bad/report.json") << R"({"format": "ember-report/1", "frames": "many"})";
    r = Ember("report bad");
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("bad/report.json: /frames: expected a number"), std::string::npos) << r.err;
    EXPECT_EQ(Ember("report").status, 2) << "the folder is required";
}

TEST_F(AnalysisCliTest, HelpListsTheReportSubcommandAndTheNewFlags) {
    Result r = Ember("--help");
    EXPECT_EQ(r.status, 0);
    for (const char* word : {"report", "--picture-at", "--timelapse", "--every"})
        EXPECT_NE(r.out.find(word), std::string::npos) << word;
}

// The flags are well formed, so this is not status 2; the failure comes from the output's folder
// not existing.
TEST_F(AnalysisCliTest, ATimelapseThatCannotBeWrittenEndsTheRunWithOne) {
    Result r = Run("fire.json --frames 2 --timelapse no/such/folder/t.gif");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no/such/folder/t.gif"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace analysis_cli_test
