// The ember command line, run as a separate process: exit statuses, messages, dump files, how
// a run ends, and that dumps depend only on the scene and the flags.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/input/input.h"
#include "engine/store/settings_store.h"
#include "ember_run.h"

namespace runner_test {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Starts the ember binary with a small scene and judges it from outside, by exit status, output
// streams and the files it leaves. The fixture writes this scene into a temporary folder before
// each test, and Run adds a settings store in that folder, so the user's own store stays out of
// play. State dumps are read back as JSON to see at which frame a run stood and what it held.
// Status 2 stands for a bad command line, 3 for a bad input file and 1 for a store or output
// folder that cannot be used.
constexpr const char* kScene = R"({"format": "ember-scene/1", "name": "plain", "objects": [
    {"name": "Ground", "position": [1, 2, 3], "rotation": [0, 90, 0],
     "components": [{"type": "WindSource", "windMain": 2.5}], "children": [{"name": "Kid"}]},
    {"name": "Off", "active": false}
]})";

using ember_run::ReadText;
using ember_run::Result;

// Tests that need their own store, the default one, or a subcommand other than run call Ember
// directly, since Run appends its own --prefs to whatever it is given.
class RunnerTest : public ember_run::EmberRunTest {
protected:
    RunnerTest() { Write("scene.json", kScene); }

    /// A run with its own settings store in the temporary folder.
    Result Run(const std::string& args) const { return Ember("run " + args + " --prefs prefs.sqlite"); }
};

// ---- exit statuses -------------------------------------------------------------------------

struct BadCommandLine {
    // Used as the gtest name suffix, hence letters and digits without spaces.
    const char* name;
    // The text after the program's name; the test appends --prefs to it.
    const char* args;
};

class UsageTest : public RunnerTest, public testing::WithParamInterface<BadCommandLine> {};

// The scene on disk is valid, so status 2 can come from the command line alone. Many cases ask for
// --dump-at end for a reason: if the bad flag were accepted, the run would create the out folder
// and the check on it would fail.
TEST_P(UsageTest, ExitsWithTwoAndSaysWhy) {
    Result r = Ember(std::string(GetParam().args) + " --prefs prefs.sqlite");
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_FALSE(r.err.empty());
    EXPECT_FALSE(fs::exists(dir / "out")) << "nothing ran";
    // A run opens its store, so the missing file shows that the arguments were refused before
    // that.
    EXPECT_FALSE(fs::exists(dir / "prefs.sqlite")) << "the store was not touched";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UsageTest,
    testing::Values(BadCommandLine{"NoSubcommand", ""}, BadCommandLine{"UnknownSubcommand", "fly scene.json"},
                    BadCommandLine{"PlayScreenWithoutHeight", "play scene.json --screen 100"},
                    BadCommandLine{"PlayShotKeyNotAKey", "play scene.json --shot-key shift"},
                    BadCommandLine{"RunWithoutScene", "run"}, BadCommandLine{"UnknownFlag", "run scene.json --fast"},
                    BadCommandLine{"FramesAndSeconds", "run scene.json --frames 3 --seconds 1"},
                    BadCommandLine{"NegativeFrames", "run scene.json --frames -1 --dump-at end"},
                    BadCommandLine{"FramesNotANumber", "run scene.json --frames many"},
                    BadCommandLine{"FrameWithoutValue", "run scene.json --frames"},
                    BadCommandLine{"DumpAtWord", "run scene.json --frames 2 --dump-at start,middle"},
                    BadCommandLine{"DumpAtEmptyItem", "run scene.json --frames 2 --dump-at 1,,2"},
                    BadCommandLine{"DumpAtNegative", "run scene.json --frames 2 --dump-at -1"},
                    BadCommandLine{"DumpAtFraction", "run scene.json --frames 2 --dump-at 1.5"},
                    BadCommandLine{"ScreenWithoutHeight", "run scene.json --frames 2 --dump-at end --screen 100"},
                    BadCommandLine{"ScreenOfZeroWidth", "run scene.json --frames 2 --dump-at end --screen 0x100"},
                    BadCommandLine{"ScreenNegative", "run scene.json --frames 2 --dump-at end --screen 10x-5"},
                    BadCommandLine{"ScreenWords", "run scene.json --frames 2 --dump-at end --screen wide"},
                    BadCommandLine{"ZeroDt", "run scene.json --frames 2 --dump-at end --dt 0"},
                    BadCommandLine{"NegativeDt", "run scene.json --frames 2 --dump-at end --dt -0.5"},
                    BadCommandLine{"InfiniteDt", "run scene.json --frames 2 --dump-at end --dt inf"},
                    BadCommandLine{"DtBeyondTheFrameBudget", "run scene.json --frames 2 --dump-at end --dt 1e6"},
                    BadCommandLine{"DtJustBeyondTheFrameBudget", "run scene.json --frames 2 --dump-at end --dt 10.001"},
                    BadCommandLine{"DtBelowTheFrameBudget", "run scene.json --frames 2 --dump-at end --dt 0.00001"},
                    BadCommandLine{"NegativeSeconds", "run scene.json --seconds -1 --dump-at end"},
                    BadCommandLine{"NegativeSeed", "run scene.json --frames 2 --dump-at end --seed -1"},
                    BadCommandLine{"HexadecimalFrames", "run scene.json --frames 0x10 --dump-at end"},
                    BadCommandLine{"SeedTooLarge",
                                   "run scene.json --frames 1 --dump-at end --seed 18446744073709551616"},
                    BadCommandLine{"ValidateWithoutScene", "validate"},
                    BadCommandLine{"ValidateWithAFlag", "validate scene.json --frames 2"}),
    [](const testing::TestParamInfo<BadCommandLine>& info) { return std::string(info.param.name); });

TEST_F(RunnerTest, InvalidSceneExitsWithThreeNamingFileAndPath) {
    // The position has two numbers where three are needed; the rest of the object is valid, so the
    // reported path must point at exactly this field.
    const std::string bad =
        Write("bad.json", R"({"format": "ember-scene/1", "objects": [{"name": "A", "position": [1, 2]}]})");
    // Both subcommands must report the same fault in the same words, so that validate can stand in
    // for a trial run.
    for (const std::string cmd :
         {"run bad.json --frames 2 --dump-at start --prefs prefs.sqlite", "validate bad.json"}) {
        Result r = Ember(cmd);
        EXPECT_EQ(r.status, 3) << cmd;
        EXPECT_NE(r.err.find("bad.json: /objects/0/position: expected an array of 3 numbers"), std::string::npos)
            << cmd << ": " << r.err;
    }
    // The run was asked for a dump at start, the earliest point there is, so a missing folder
    // means it never got that far.
    EXPECT_FALSE(fs::exists(dir / "out"));

    for (const auto& [cmd, message] : std::vector<std::pair<std::string, std::string>>{
             {"run missing.json --frames 1 --prefs prefs.sqlite", "missing.json: cannot open file"},
             {"validate missing.json", "missing.json: cannot open file"},
             {"validate .", ".: is a folder"}}) {
        Result r = Ember(cmd);
        EXPECT_EQ(r.status, 3) << cmd;
        EXPECT_NE(r.err.find(message), std::string::npos) << cmd << ": " << r.err;
    }

    // The fault is the closing brace in the second line: "objects" with its quotes takes columns 1
    // to 9, the colon 10, the space 11, the bracket 12 and the brace 13.
    Write("malformed.json", "{\"format\": \"ember-scene/1\",\n\"objects\": [}");
    Result r = Ember("validate malformed.json");
    EXPECT_EQ(r.status, 3);
    // The check stops after the position, leaving the wording of the parser's own message free to
    // change.
    EXPECT_NE(r.err.find("malformed.json: line 2, column 13: "), std::string::npos) << r.err;

    // The counterpart to the faults: the same subcommand accepts a good scene, so status 3 above
    // is due to the contents of the files.
    r = Ember("validate scene.json");
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(RunnerTest, InvalidInputScriptExitsWithThreeNamingFileAndPath) {
    // The first event is valid and the second has a word for its value, which shows that the index
    // in the message counts from 0 and names the event at fault.
    Write("input.json", R"({"events": [{"frame": 1, "quit": true}, {"frame": 2, "axis": "H", "value": "left"}]})");
    Result r = Run("scene.json --frames 3 --input input.json --dump-at start");
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("input.json: /events/1/value: expected a finite number"), std::string::npos) << r.err;
    // The script is checked as a whole before the first frame; otherwise the start dump would
    // exist.
    EXPECT_FALSE(fs::exists(dir / "out"));

    r = Run("scene.json --frames 3 --input nowhere.json");
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("nowhere.json: cannot open file"), std::string::npos) << r.err;
}

TEST_F(RunnerTest, CorruptSettingsStoreExitsWithOneAndIsLeftAlone) {
    const std::string garbage = "this is not a settings store, just some text\n";
    const std::string prefs = Write("prefs.bin", garbage);
    // Calls Ember and not Run, because Run would add a second --prefs.
    Result r = Ember("run scene.json --frames 2 --dump-at start,end --prefs prefs.bin");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("prefs.bin"), std::string::npos) << r.err;
    // An unreadable store may be a user's file given by mistake, so it must keep its bytes and not
    // be replaced by a fresh store.
    EXPECT_EQ(ReadText(prefs), garbage);
    EXPECT_EQ(Files("out"), std::set<std::string>{}) << "the run must not start";
}

TEST_F(RunnerTest, OutputFolderThatCannotBeMadeExitsWithOne) {
    // An ordinary file under the folder's name makes the creation fail for root too, which missing
    // permissions would not.
    Write("taken", "a file where the output folder should go");
    Result r = Run("scene.json --frames 1 --dump-at end --out taken");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("taken"), std::string::npos) << r.err;
}

TEST_F(RunnerTest, HelpListsBothSubcommandsEveryFlagAndTheDefaultStore) {
    const std::string data = (dir / "data").string();
    // The second argument sets environment variables for the process; pointing XDG_DATA_HOME into
    // the temporary folder keeps the default store away from the user's real one.
    Result r = Ember("--help", "XDG_DATA_HOME='" + data + "'");
    EXPECT_EQ(r.status, 0);
    for (const char* word : {"run", "validate", "--frames", "--seconds", "--dt", "--seed", "--input", "--dump-at",
                             "--out", "--prefs", "--screen", "--quiet"})
        EXPECT_NE(r.out.find(word), std::string::npos) << word << " missing from:\n" << r.out;
    EXPECT_NE(r.out.find(data + "/ember/prefs.sqlite"), std::string::npos) << r.out;

    // An empty XDG_DATA_HOME counts as unset, so the path falls back to .local/share under HOME.
    r = Ember("--help", "XDG_DATA_HOME= HOME='" + dir.string() + "'");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find(dir.string() + "/.local/share/ember/prefs.sqlite"), std::string::npos) << r.out;

    // The store the help names is the one a run uses.
    r = Ember("run scene.json --frames 1", "XDG_DATA_HOME='" + data + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    // The test never creates the data folder, so the run has to make the missing folders on the
    // way to its store as well.
    EXPECT_TRUE(fs::is_regular_file(data + "/ember/prefs.sqlite"));
}

// ---- dumps and the end of a run ------------------------------------------------------------

TEST_F(RunnerTest, DumpAtWritesExactlyTheListedPointsAndSkipsFramesNeverReached) {
    // The list is out of order on purpose. Frame 99 lies past the end, and 0 gives no file either:
    // the state before the first frame is written as start.
    Result r = Run("scene.json --frames 3 --dump-at 2,start,99,end,quit,0 --out dumps");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "") << "frames never reached are skipped without a message";
    // Comparing whole sets catches a surplus file as well as a missing one.
    EXPECT_EQ(Files("dumps"),
              (std::set<std::string>{"state-start.json", "state-2.json", "state-end.json", "state-quit.json"}));
    // The end and quit dumps share frame 3, because quitting does not advance the frame count.
    for (const auto& [file, frame] : std::vector<std::pair<std::string, int>>{{"dumps/state-start.json", 0},
                                                                              {"dumps/state-2.json", 2},
                                                                              {"dumps/state-end.json", 3},
                                                                              {"dumps/state-quit.json", 3}}) {
        Json d = Dump(file);
        EXPECT_EQ(d["frame"], frame) << file;
        EXPECT_EQ(d["unscaledTime"], d["time"]) << file;
    }
    Json start = Dump("dumps/state-start.json");
    EXPECT_EQ(start["time"], 0);
    ASSERT_EQ(start["objects"].size(), 2u);
    EXPECT_EQ(start["objects"][0]["path"], "/Ground");
    // The component is compared whole, so a field added to the WindSource dump has to be added
    // here too.
    EXPECT_EQ(start["objects"][0]["components"][0],
              Json::parse(R"({"type": "WindSource", "enabled": true, "fields": {"windMain": 2.5}})"));
    EXPECT_EQ(start["objects"][0]["children"][0]["path"], "/Ground/Kid");
    // An inactive object is still listed in the dump, marked as inactive and not left out.
    EXPECT_EQ(start["objects"][1]["activeInHierarchy"], false);
    EXPECT_EQ(start["log"], Json::array());
    EXPECT_EQ(start["prefs"], Json::object());
}

TEST_F(RunnerTest, WithoutDumpAtNothingIsWritten) {
    Result r = Run("scene.json --frames 2");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(fs::exists(dir / "out"));
}

struct SecondsCase {
    const char* args;
    // The frame number the end dump must show, which is also the number of frames run.
    int lastFrame;
};

class SecondsTest : public RunnerTest, public testing::WithParamInterface<SecondsCase> {};

// The time is looked at after a frame, not before it. With 0.02 a frame, 0.05 seconds is passed at
// 0.02 + 0.02 + 0.02 = 0.06, so frame 3 is the last; 0 seconds still runs one frame, whereas
// --frames 0 runs none.
TEST_P(SecondsTest, StopsAfterTheFirstFrameEndingAtOrPastTheTime) {
    Result r = Run(std::string("scene.json --dump-at end ") + GetParam().args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Dump("out/state-end.json")["frame"], GetParam().lastFrame) << GetParam().args;
}

// The case with --dt 0.1 guards against rounding: ten frames add up to just under 1, and a plain
// comparison of that sum with 1 would run an eleventh. The first case relies on the default frame
// time of 1/60 second.
INSTANTIATE_TEST_SUITE_P(Cases, SecondsTest,
                         testing::Values(SecondsCase{"--seconds 1", 60},              // 1.0000000000000013
                                         SecondsCase{"--seconds 1 --dt 0.1", 10},     // 0.9999999999999999
                                         SecondsCase{"--seconds 0.05 --dt 0.02", 3},  // 0.06
                                         SecondsCase{"--seconds 0.04 --dt 0.02", 2}, SecondsCase{"--seconds 0.001", 1},
                                         SecondsCase{"--seconds 0", 1}, SecondsCase{"--frames 0", 0},
                                         SecondsCase{"--frames 7 --dt 3", 7}, SecondsCase{"--frames 010", 10}));

TEST_F(RunnerTest, QuitEventEndsARunWithoutALimit) {
    // No --frames or --seconds is given, so this event is what ends the run. Frame 5 itself is
    // still completed and dumped, and frame 6 is never reached.
    Write("input.json", R"({"events": [{"frame": 5, "quit": true}]})");
    Result r = Run("scene.json --input input.json --dump-at 4,5,6,end,quit");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Files("out"),
              (std::set<std::string>{"state-4.json", "state-5.json", "state-end.json", "state-quit.json"}));
    EXPECT_EQ(Dump("out/state-end.json")["frame"], 5);
    // The quit dump must be taken before the scene is torn down, or its object list would be
    // short.
    EXPECT_EQ(Dump("out/state-quit.json")["objects"].size(), 2u) << "every object is still in place";

    // A limit reached first ends the run before the quit event.
    r = Run("scene.json --input input.json --frames 3 --dump-at end");
    // Both runs write to the same out folder, so the second replaces the file in which frame 5 was
    // found above.
    EXPECT_EQ(Dump("out/state-end.json")["frame"], 3);
}

// Two runs get the same scene, frame time, seed and input but differ in output folder, store and
// --quiet. None of these three may leave a trace in the dumps, which are compared byte for byte.
TEST_F(RunnerTest, DumpsDependOnlyOnSceneAndFlags) {
    Write("input.json", R"({"events": [{"frame": 2, "axis": "Horizontal", "value": 1}]})");
    const std::string flags =
        "scene.json --frames 30 --dt 0.03 --seed 7 --input input.json --dump-at start,10,end,quit";
    Result a = Ember("run " + flags + " --out one --prefs a.sqlite");
    fs::create_directories(dir / "deeper/place");
    Result b = Ember("run " + flags + " --out deeper/place/two --prefs deeper/b.sqlite --quiet");
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(b.status, 0) << b.err;
    // One file for each of the four points asked for; without this count an empty folder would let
    // the loop below pass unnoticed.
    ASSERT_EQ(Files("one").size(), 4u);
    for (const std::string& f : Files("one")) {
        const std::string first = ReadText(dir / "one" / f);
        EXPECT_EQ(first, ReadText(dir / "deeper/place/two" / f)) << f;
        // The temporary folder's path is no part of scene or flags, so finding it in a dump would
        // tie the contents to the place of the run.
        EXPECT_EQ(first.find(dir.string()), std::string::npos) << f << " holds a file path";
    }
    double sum = 0;  // time is the double sum of the frame times
    // Repeated addition can differ from 30 * 0.03 in the last digits, so the expected time is
    // built up step by step. The exact comparison also requires the dump to print enough digits to
    // give back the same double.
    for (int i = 0; i < 30; ++i) sum += 0.03;
    EXPECT_EQ(Dump("one/state-end.json")["time"].get<double>(), sum);
}

TEST_F(RunnerTest, LogMessagesGoToStandardErrorWithFrameAndLevel) {
    // A width of 0 along x draws the warning, while z is a valid 64.
    Write("flat.json", R"({"format": "ember-scene/1", "objects": [
        {"name": "Ground", "components": [{"type": "Terrain", "size": [0, 10, 64]}]}]})");
    const std::string line = "[frame 0] warning: Terrain on /Ground has a size of 0 or less along x or z.\n";
    // Warnings must survive --quiet. Comparing the whole of standard error also shows that the
    // message comes once, not once a frame.
    for (const char* quiet : {"", " --quiet"}) {
        Result r = Run(std::string("flat.json --frames 2 --dump-at end") + quiet);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, line);
        EXPECT_EQ(r.out, "");
    }
    // The file is from the second, quiet run, so the flag does not thin out the dumped log either.
    // There the frame and level are fields of their own and the text carries no prefix.
    EXPECT_EQ(Dump("out/state-end.json")["log"], Json::parse(R"([{"frame": 0, "level": "warning",
        "text": "Terrain on /Ground has a size of 0 or less along x or z."}])"));
}

}  // namespace
}  // namespace runner_test
