// The game scene run by the ember command line: the menu script plays a mission, restarts it,
// goes back to the map and quits; the run is deterministic (dumps and the mixed sound), the ad
// key stays out of every output, and the settings store carries a run into the next one.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ember_run.h"

namespace game_test {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

const std::string kKey = "fedcba9876543210fedcba9876543210fedcba9876543210";

using ember_run::ReadText;
using ember_run::Result;
using ember_run::SourcePath;

class UboatRunTest : public ember_run::EmberRunTest {
protected:
    /// ember run on the game scene with the menu script (unless input is given) and a store
    /// in the temporary folder.
    Result Run(const std::string& args, const std::string& input = "", const std::string& env = "") const {
        const std::string scene = SourcePath("scenes/uboat.json");
        const std::string script = input.empty() ? SourcePath("scenes/uboat-menu.input.json") : input;
        return Ember(std::string("run '") + scene + "' --input '" + script + "' --prefs prefs.sqlite --quiet " + args,
                     std::string("env -u EMBER_ADS_APP_KEY ") + env);
    }

    static const Json& Find(const Json& dump, const std::string& path) {
        static const Json kNone;
        const Json* list = &dump["objects"];
        const Json* found = &kNone;
        size_t from = 1;
        while (from <= path.size()) {
            const size_t slash = path.find('/', from);
            const std::string name = path.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
            found = &kNone;
            for (const Json& o : *list)
                if (o["name"] == name) {
                    found = &o;
                    break;
                }
            if (found->is_null() || slash == std::string::npos) break;
            list = &(*found)["children"];
            from = slash + 1;
        }
        return *found;
    }
    static bool Active(const Json& dump, const std::string& path) { return Find(dump, path)["activeSelf"].get<bool>(); }

};

TEST_F(UboatRunTest, TheMenuScriptPlaysRestartsAndReturnsToTheMap) {
    const Result r = Run("--ads interstitial --dump-at 420,540,end --out out --audio-out mix.wav",
                         "", "EMBER_ADS_APP_KEY=" + kKey);
    ASSERT_EQ(r.status, 0) << r.err;
    const Json mission = Dump("out/state-420.json");
    EXPECT_TRUE(Active(mission, "/Level1"));
    EXPECT_FALSE(Active(mission, "/MapMenu"));
    EXPECT_TRUE(Active(mission, "/Canvas/Mission"));

    const Json restarted = Dump("out/state-540.json");  // the restart's reload went straight back in
    EXPECT_TRUE(Active(restarted, "/Level1"));
    EXPECT_EQ(restarted["prefs"]["ReloadMission"], 0);

    const Json end = Dump("out/state-end.json");
    EXPECT_EQ(end["frame"], 620);
    EXPECT_TRUE(Active(end, "/MapMenu"));
    EXPECT_TRUE(Active(end, "/Canvas/Map"));
    EXPECT_FALSE(Active(end, "/Level1"));
    std::vector<int> clicks;
    for (const Json& s : end["audio"])
        if (s["clip"]["asset"] == "uboat/sounds/click.wav") clicks.push_back(s["frame"].get<int>());
    EXPECT_EQ(clicks, (std::vector<int>{30, 480, 560}));
    int shows = 0, inits = 0;
    for (const Json& c : end["ads"]) {
        shows += c["call"] == "show";
        inits += c["call"] == "initialize";
    }
    EXPECT_EQ(inits, 3);  // one per scene run
    EXPECT_EQ(shows, 2);  // the restart asks for one, the way back to the map too
    EXPECT_TRUE(fs::file_size(dir / "mix.wav") > 44);
    for (const std::string& text : {ReadText(dir / "out/state-end.json"), r.err})
        EXPECT_EQ(text.find(kKey), std::string::npos);
}

TEST_F(UboatRunTest, TheSameRunGivesTheSameDumpAndTheSameSound) {
    ASSERT_EQ(Run("--dump-at end --out a --audio-out a.wav").status, 0);
    fs::remove(dir / "prefs.sqlite");
    ASSERT_EQ(Run("--dump-at end --out b --audio-out b.wav").status, 0);
    EXPECT_EQ(ReadText(dir / "a/state-end.json"), ReadText(dir / "b/state-end.json"));
    const std::string a = ReadText(dir / "a.wav");
    EXPECT_GT(a.size(), 44u);
    EXPECT_EQ(a, ReadText(dir / "b.wav"));
}

TEST_F(UboatRunTest, ASecondRunStartsWhereTheFirstLeftOff) {
    // Quit in the frame of the restart's reload: the flag is stored, the new run has not begun.
    const std::string quitOnRestart = Write("restart.json", R"({"events": [
        {"frame": 30, "click": "/Canvas/Map/Play"},
        {"frame": 480, "click": "/Canvas/Mission/Restart"},
        {"frame": 510, "quit": true}]})");
    const Result first = Run("--dump-at end --out first", quitOnRestart);
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(Dump("first/state-end.json")["prefs"]["ReloadMission"], 1);

    const std::string justLook = Write("look.json", R"({"events": [{"frame": 2, "quit": true}]})");
    const Result second = Run("--dump-at 1 --out second", justLook);
    ASSERT_EQ(second.status, 0) << second.err;
    const Json start = Dump("second/state-1.json");
    EXPECT_TRUE(Active(start, "/Level1"));
    EXPECT_FALSE(Active(start, "/MapMenu"));
    EXPECT_TRUE(Active(start, "/Canvas/Mission"));
    EXPECT_EQ(start["prefs"]["ReloadMission"], 0);
}

TEST_F(UboatRunTest, AMissingKeyIsAnErrorAndTheGamePlaysOn) {
    const Result r = Run("--dump-at end --out out --ads both");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("error: AdsManager on /Ads: no application key: environment variable EMBER_ADS_APP_KEY is not set"),
              std::string::npos)
        << r.err;
    const Json end = Dump("out/state-end.json");
    EXPECT_TRUE(Active(end, "/MapMenu"));
    for (const Json& c : end["ads"]) EXPECT_NE(c["call"], "initialize");
}

TEST_F(UboatRunTest, BadFlagsAreCommandLineErrors) {
    EXPECT_EQ(Run("--ads everything").status, 2);
    const Result r = Run("--audio-out /nonexistent-folder/mix.wav");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("--audio-out"), std::string::npos) << r.err;
}

/// The SceneController's fields in a dump.
const Json& Controller(const Json& dump) {
    for (const Json& o : dump["objects"])
        if (o["name"] == "Game")
            for (const Json& c : o["components"])
                if (c["type"] == "SceneController") return c["fields"];
    static const Json kNone;
    return kNone;
}

TEST_F(UboatRunTest, TheMissionScriptWinsLevelZeroAndPlaysIntoLevelOne) {
    const Result r = Run("--dump-at 700,1500,1700,end --out out", SourcePath("scenes/uboat-mission.input.json"));
    ASSERT_EQ(r.status, 0) << r.err;
    const Json first = Dump("out/state-700.json");  // the first shot has destroyed the parked tank
    EXPECT_EQ(Controller(first)["DestroyedUnits"], 1);
    EXPECT_FALSE(Active(first, "/Level1/Tank1/Model"));
    EXPECT_TRUE(Active(first, "/Level1/Tank1/Wreck"));
    const Json second = Dump("out/state-1500.json");  // the truck too: the level is won
    EXPECT_EQ(Controller(second)["DestroyedUnits"], 2);
    EXPECT_FALSE(Active(second, "/Canvas/Win"));  // the win window waits 3 s
    const Json won = Dump("out/state-1700.json");
    EXPECT_TRUE(Active(won, "/Canvas/Win"));
    EXPECT_EQ(won["prefs"]["LastLevel"], 1);  // the finish button was pressed
    const Json end = Dump("out/state-end.json");  // the reloaded run went straight into level 1
    EXPECT_TRUE(Active(end, "/Level2"));
    EXPECT_FALSE(Active(end, "/Level1"));
    EXPECT_EQ(Controller(end)["DestroyedUnits"], 1);
    EXPECT_EQ(end["prefs"]["LastLevel"], 1);
    EXPECT_EQ(end["prefs"]["ReloadMission"], 0);
    for (const Json& e : end["log"])
        EXPECT_TRUE(e["text"].get<std::string>().find("application key") != std::string::npos) << e["text"];
}

}  // namespace
}  // namespace game_test
