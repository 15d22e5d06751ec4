/*
 * Parses the ember command line with CLI11, hands control to the chosen subcommand and reduces its
 * outcome to one of four exit statuses. The longest path is a scene run: options are checked, a
 * world is built and loaded without being started, the settings store and outputs are attached,
 * and only then is the world started, stepped and shut down. Dumps, analysis and shots are taken
 * at the same points of that sequence. The steps share one error string: whichever step fails
 * fills it, and the run prints it and returns the matching status.
 */
#include "apps/ember/runner.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <set>
#include <string>

#include "apps/ember/ensemble.h"
#include "apps/ember/analysis_hooks.h"
#include "apps/ember/path_option.h"
#include "apps/ember/import_command.h"
#include "apps/ember/provenance.h"
#include "apps/ember/shots.h"
#if EMBER_HAVE_WINDOW
#include "apps/ember/play.h"
#endif
#include "demo/register.h"
#include "engine/ads/ads.h"
#include "engine/audio/audio.h"
#include "engine/core/file_write.h"
#include "engine/engine.h"
#include "engine/input/input.h"
#include "engine/scene/world.h"
#include "engine/store/settings_store.h"
#include "fire/register.h"
#include "game/register.h"

namespace ember {

namespace fs = std::filesystem;

// An empty variable counts as unset, so XDG_DATA_HOME="" falls through to HOME. With neither set,
// the file lies in the current directory.
std::string DefaultPrefsPath() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/ember/prefs.sqlite";
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/share/ember/prefs.sqlite";
    return "ember-prefs.sqlite";
}

// For "1080x1920" the x is at index 4, which leaves "1080" and "1920". A second x, as in "1x2x3",
// ends up in the right half and fails the digit test, as signs and blanks do. On false, w and h
// may already have changed: "0x5" sets them to 0 and 5 before the last check.
bool ParseScreen(const std::string& s, int& w, int& h) {
    size_t x = s.find('x');
    if (x == std::string::npos || x == 0 || x + 1 >= s.size()) return false;
    std::string a = s.substr(0, x), b = s.substr(x + 1);
    if (a.find_first_not_of("0123456789") != std::string::npos || b.find_first_not_of("0123456789") != std::string::npos)
        return false;
    // Six digits fit in an int, so std::stoi cannot throw for a number that is too large.
    if (a.size() > 6 || b.size() > 6) return false;
    w = std::stoi(a);
    h = std::stoi(b);
    return w > 0 && h > 0;
}

engine::TypeRegistry MakeRegistry() {
    engine::TypeRegistry r;
    engine::RegisterEngineTypes(r);
    fire::RegisterTypes(r);
    demo::RegisterTypes(r);
    game::RegisterTypes(r);
    return r;
}

// Folder creation is skipped for a path given by the user. Its error code is dropped for the
// default path, so the outcome of Open alone decides; callers take a null result as failure and
// print error.
std::unique_ptr<engine::SettingsStore> OpenPrefs(const std::string& prefs, std::string& error) {
    std::string prefsPath = prefs.empty() ? DefaultPrefsPath() : prefs;
    if (prefs.empty()) {
        std::error_code ec;
        fs::create_directories(fs::path(prefsPath).parent_path(), ec);
    }
    return engine::SettingsStore::Open(prefsPath, error);
}

namespace {

using DumpPoints = RunPoints;

bool ParseDumpAt(const std::string& list, DumpPoints& out, std::string& error) {
    return ParseRunPoints("--dump-at", list, out, error);
}

/// One line on standard error, redrawn at most ten times a second; log lines clear it first.
class ProgressBar {
public:
    ProgressBar(bool enabled) : m_enabled(enabled) {}
    // Takes the finished share of the run, where 1 means done. The frame number is only printed.
    void Update(double fraction, uint64_t frame) {
        if (!m_enabled) return;
        auto now = std::chrono::steady_clock::now();
        // The first bar, the first one after Clear and a bar at 100% skip the wait, so the bar
        // comes back after a log line and the finished state is drawn.
        if (m_shown && now - m_last < std::chrono::milliseconds(100) && fraction < 1) return;
        m_last = now;
        // Scaled time can step past --seconds. Without this clamp the count of blanks would go
        // negative and turn into a huge string length. A fraction of 0.5 gives 15 marks, 15 blanks
        // and "50%".
        if (fraction > 1) fraction = 1;
        const int width = 30;
        int filled = int(fraction * width);
        std::string bar = "\r[" + std::string(filled, '#') + std::string(width - filled, ' ') + "] " +
                          std::to_string(int(fraction * 100)) + "% frame " + std::to_string(frame);
        std::fputs(bar.c_str(), stderr);
        std::fflush(stderr);
        m_shown = true;
    }
    // Erases the line and leaves the cursor at its start, ready for other text. It does nothing
    // when no bar is showing, so it can precede any message.
    void Clear() {
        if (!m_shown) return;
        std::fputs("\r\033[K", stderr);
        m_shown = false;
    }

private:
    bool m_enabled;
    bool m_shown = false;
    std::chrono::steady_clock::time_point m_last;
};

// Main binds the CLI options straight to these fields, so the initial values apply when a flag is
// absent. At most one of frames and seconds is set; with both empty the run lasts until the world
// asks to quit.
struct RunOptions {
    std::string scene;
    std::optional<uint64_t> frames;
    std::optional<double> seconds;
    double dt = 1.0 / 60.0;
    uint64_t seed = 0;
    std::string input;
    std::string dumpAt;
    std::string out = "out";
    std::string prefs;
    std::string screen = "1080x1920";
    bool quiet = false;
    std::string ads = "none";  ///< --ads: what the local ad network has loaded
    std::string audioOut;      ///< --audio-out: the WAV file of the run's mixed sounds
    AnalysisOptions analysis;  ///< --picture-at, --timelapse, --every
    ShotOptions shots;         ///< --shots-at, --shot-view
};

// Loads the scene into a temporary world with startUp off, so the check runs no frames. Unlike
// Run, it adds no engine services and opens no settings store.
int Validate(const std::string& scene) {
    engine::TypeRegistry registry = MakeRegistry();
    engine::World world(registry);
    std::string error;
    if (!world.LoadSceneFile(scene, error, {.startUp = false})) {
        std::cerr << error << "\n";
        return kExitBadFile;
    }
    std::cerr << scene << ": valid\n";
    // Hints are for people at a terminal: in a pipe or a file standard error keeps to the contract.
    if (isatty(STDERR_FILENO)) PrintSceneHints(world, scene);
    return kExitOk;
}

// Flags are checked before the scene is read, so a bad one returns kExitUsage even if the scene
// file is broken too.
int Run(const RunOptions& o) {
    DumpPoints dumps;
    std::string error;
    if (!o.dumpAt.empty() && !ParseDumpAt(o.dumpAt, dumps, error)) {
        std::cerr << "ember run: " << error << "\n";
        return kExitUsage;
    }
    int sw = 0, sh = 0;
    if (!ParseScreen(o.screen, sw, sh)) {
        std::cerr << "ember run: --screen: expected WIDTHxHEIGHT in pixels, e.g. 1080x1920\n";
        return kExitUsage;
    }
    if (!FrameSecondsInRange(o.dt)) {
        std::cerr << "ember run: " << kFrameSecondsRule << "\n";
        return kExitUsage;
    }
    // The negated comparison also rejects NaN, which compares false with everything. Infinity has
    // to go as well, since the loop could never reach it.
    if (o.seconds && (!(*o.seconds >= 0) || !std::isfinite(*o.seconds))) {
        std::cerr << "ember run: --seconds: expected a non-negative number of seconds\n";
        return kExitUsage;
    }

    RunAnalysis analysis;
    if (!analysis.Configure(o.analysis, fs::path(o.out), error)) {
        std::cerr << "ember run: " << error << "\n";
        return kExitUsage;
    }
    analysis.SetProvenance(MakeProvenance(o.scene, o.seed, o.dt));

    RunShots shots;
    if (!shots.Configure(o.shots, fs::path(o.out), error)) {
        std::cerr << "ember run: " << error << "\n";
        return kExitUsage;
    }

    // The registry is declared before the world and is therefore destroyed after it.
    engine::TypeRegistry registry = MakeRegistry();
    engine::World world(registry, o.seed);
    engine::AddEngineServices(world);
    engine::Input(world).SetScreenSize(sw, sh);
    engine::AdFill adFill = engine::AdFill::None;
    engine::ParseAdFill(o.ads, adFill);  // checked by the option's validator
    engine::Ads(world).SetNetwork(std::make_unique<engine::LocalAdNetwork>(adFill));

    // The input service gets a pointer to this local, so the script must stay in scope while the
    // world is stepped.
    engine::InputScript script;
    if (!o.input.empty()) {
        if (!script.Load(o.input, error)) {
            std::cerr << error << "\n";
            return kExitBadFile;
        }
        engine::Input(world).SetScript(&script);
    }

    // Without --frames or --seconds there is no known end and so no fraction to draw.
    const bool barEnabled = !o.quiet && (o.frames || o.seconds) && isatty(STDERR_FILENO);
    ProgressBar bar(barEnabled);
    // Installed before the scene loads so that messages from loading come through here too.
    // Clearing the bar first keeps a log line from being written over it.
    world.GetLog().SetSink([&bar](const engine::LogEntry& e) {
        bar.Clear();
        std::fputs((engine::FormatLogLine(e) + "\n").c_str(), stderr);
    });

    // Starting is put off until StartUp below, because the store, the output folder and the shots'
    // surface must be in place first.
    if (!world.LoadSceneFile(o.scene, error, {.startUp = false})) {
        std::cerr << error << "\n";
        return kExitBadFile;
    }
    if (isatty(STDERR_FILENO)) PrintSceneHints(world, o.scene);

    // Opened after the scene has loaded, so an invalid scene returns before the default store's
    // folder or file is touched.
    auto store = OpenPrefs(o.prefs, error);
    if (!store) {
        std::cerr << "ember run: " << error << "\n";
        return kExitFailure;
    }
    engine::SetStore(world, std::move(store));

    fs::path outDir(o.out);
    // Made only when a dump was asked for; shots create the folder themselves in Open.
    if (!dumps.frames.empty() || dumps.start || dumps.end || dumps.quit) {
        std::error_code ec;
        fs::create_directories(outDir, ec);
        if (ec || !fs::is_directory(outDir)) {
            std::cerr << "ember run: cannot create output folder " << o.out << "\n";
            return kExitFailure;
        }
    }
    uint64_t dumpsWritten = 0;
    // Writes the world's state to, say, state-120.json for the label "120". A failed Dump skips
    // the write, and either failure is printed here, so callers only return the status.
    auto dump = [&](const std::string& label) {
        std::string text;
        if (!world.Dump(text, error) || !engine::WriteFileWhole((outDir / ("state-" + label + ".json")).string(), text, error)) {
            bar.Clear();
            std::cerr << "ember run: " << error << "\n";
            return false;
        }
        ++dumpsWritten;
        return true;
    };

    // Serves analysis and shots alike. It reads the shared error string, so it must be called
    // right after the step that failed.
    auto analysisFailed = [&] {
        bar.Clear();
        std::cerr << "ember run: " << error << "\n";
        return kExitFailure;
    };
    if (!shots.Open(sw, sh, error)) return analysisFailed();

    world.StartUp();
    // The start point comes after StartUp and before the first Step. Here as at the later points,
    // the dump goes first, then analysis, then shots.
    if (dumps.start && !dump("start")) return kExitFailure;
    if (!analysis.AtStart(world, error) || !shots.AtStart(world, error)) return analysisFailed();

    const engine::Time& time = world.GetTime();
    while (!world.QuitRequested()) {
        // Tested before stepping, so --frames 0 runs no frame at all.
        if (o.frames && time.frameCount >= *o.frames) break;
        world.Step(o.dt);
        // The count is read after Step, so a listed number refers to the state once that frame is
        // complete.
        if (dumps.frames.count(time.frameCount) && !dump(std::to_string(time.frameCount))) return kExitFailure;
        if (!analysis.AfterFrame(world, error) || !shots.AfterFrame(world, error)) return analysisFailed();
        // Drawn before the --seconds test below so that the last frame still shows its 100%.
        if (o.frames) bar.Update(double(time.frameCount) / double(*o.frames ? *o.frames : 1), time.frameCount);
        else if (o.seconds) bar.Update(*o.seconds > 0 ? time.time / *o.seconds : 1, time.frameCount);
        // Rounding can leave the time a hair below the target. With --seconds 1 and 1/60 per
        // frame, the tolerance lets the run stop after frame 60 instead of adding a 61st.
        if (o.seconds && time.time >= *o.seconds - engine::kTimeEpsilon) break;
    }
    bar.Clear();
    // The end point is the state before the quit handlers run and the quit point the state after
    // them, so the two can differ. Both must come before TearDown.
    if (dumps.end && !dump("end")) return kExitFailure;
    if (!analysis.AtEnd(world, error) || !shots.AtEnd(world, error)) return analysisFailed();
    world.RunQuitHandlers();
    if (dumps.quit && !dump("quit")) return kExitFailure;
    if (!analysis.AtQuit(world, error) || !shots.AtQuit(world, error)) return analysisFailed();
    world.TearDown();
    // The mix is given the unscaled clock, not the scaled one that --seconds is compared with. The
    // time reference is still valid here because the world object outlives TearDown.
    if (!o.audioOut.empty() && !engine::Audio(world).WriteMix(o.audioOut, time.unscaledTime, error)) {
        std::cerr << "ember run: --audio-out: " << error << "\n";
        return kExitFailure;
    }
    if (!analysis.Finish(world, error)) return analysisFailed();
    // Like the progress bar, the closing line is for people: in a pipe or a file standard error
    // holds only the log.
    if (isatty(STDERR_FILENO)) {
        // Each entry adds a comma only if something precedes it. Dumps appear as a count, not by
        // name.
        std::string list;
        for (const std::string& name : analysis.Written()) list += (list.empty() ? "" : ", ") + name;
        if (dumpsWritten) list += (list.empty() ? "" : ", ") + std::to_string(dumpsWritten) + " dumps";
        if (!o.audioOut.empty()) list += (list.empty() ? "" : ", ") + o.audioOut;
        std::cerr << "ember run: " << (list.empty() ? std::string("wrote nothing") : "wrote " + list + " in " + o.out)
                  << "\n";
    }
    return kExitOk;
}

}  // namespace

// Both bounds are allowed. NaN fails both comparisons and so counts as out of range.
bool FrameSecondsInRange(double dt) { return dt >= engine::kMinFrameSeconds && dt <= engine::kMaxFrameSeconds; }

int Main(int argc, char** argv) {
    // Done before parsing so that CommandLine() is filled in before any subcommand runs.
    SetCommandLine(argc, argv);
    CLI::App app{"ember: runs wildfire and game scenes headless and deterministic, and checks scene files."};
    app.set_version_flag("--version", VersionText(), "Print ember's version and exit");
    app.footer("Default settings store: " + DefaultPrefsPath() +
               "\nExit status: 0 success, 1 other failure, 2 bad command line, 3 invalid scene or input file.");
    app.require_subcommand(1);

    // The options below keep references to these fields and write to them during parse, so ro must
    // outlive app.parse.
    RunOptions ro;
    CLI::App* run = app.add_subcommand("run", "Run a scene");
    run->add_option("scene", ro.scene, "Scene file (JSON)")->required();
    // CLI11 reads unsigned numbers with strtoull: "-1" would wrap and "010" be octal.
    const CLI::Validator wholeNumber(
        [](std::string& s) {
            // The whole text must be consumed: "12a" stops early and fails, and 2^64 is reported
            // as out of range. "010" gives n = 10 and is rewritten as "10". An empty return string
            // tells CLI11 that the value is accepted.
            uint64_t n = 0;
            auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
            const bool ok = !s.empty() && s[0] != '-' && ec == std::errc() && end == s.data() + s.size();
            if (!ok) return "expected a whole number below 2^64, got \"" + s + "\"";
            s = std::to_string(n);  // no leading zeros left to read as octal
            return std::string();
        },
        "", "whole number");
    // The validator is attached with transform, not check, because its rewritten text has to reach
    // the conversion that follows.
    auto* frames =
        run->add_option("--frames", ro.frames, "Run N frames (without --frames or --seconds: until the application quits)")
            ->transform(wholeNumber);
    auto* seconds = run->add_option("--seconds", ro.seconds, "Run until the scaled time reaches S seconds");
    // Giving both flags is a parse error, so Run never has to choose between two limits.
    frames->excludes(seconds);
    run->add_option("--dt", ro.dt, "Seconds of unscaled time per frame (default 1/60)");
    run->add_option("--seed", ro.seed, "Seed of the shared random generator (default 0)")->transform(wholeNumber);
    run->add_option("--input", ro.input, "Input script (JSON) (default none)")->check(NonEmptyPath());
    run->add_option("--dump-at", ro.dumpAt,
                    "Write DIR/state-<point>.json at these points: comma-separated frame numbers and/or start, end, "
                    "quit (default none)");
    run->add_option("--out", ro.out, "Output folder (default out)")->check(NonEmptyPath());
    run->add_option("--prefs", ro.prefs, "Persistent settings store (default " + DefaultPrefsPath() + ")")->check(NonEmptyPath());
    run->add_option("--screen", ro.screen, "Screen size WxH in pixels (default 1080x1920)");
    run->add_flag("--quiet", ro.quiet, "Hide the progress bar (log messages and errors are still printed)");
    // Run ignores the result of ParseAdFill, so this list is what keeps unknown names out.
    run->add_option("--ads", ro.ads, "Adverts the local ad network has loaded: none, interstitial, video or both (default none)")
        ->check(CLI::IsMember({"none", "interstitial", "video", "both"}));
    run->add_option("--audio-out", ro.audioOut, "Mix every sound of the run into this 16-bit stereo WAV file (default none)")->check(NonEmptyPath());
    AddAnalysisOptions(*run, ro.analysis);
    AddShotOptions(*run, ro.shots);

    std::string validateScene;
    CLI::App* validate = app.add_subcommand("validate", "Check a scene file without running it");
    validate->add_option("scene", validateScene, "Scene file (JSON)")->required();
    // The handles returned here and below are kept until after parsing, when the dispatch
    // dereferences them.
    const auto reportCommand = AddReportCommand(app);

    const auto ensembleCommands = AddEnsembleCommands(app);
    const auto importCommand = AddImportCommand(app);
#if EMBER_HAVE_WINDOW
    const auto playCommand = AddPlayCommand(app);
#endif

    try {
        // Help and version requests arrive as exceptions derived from ParseError. Their handlers
        // must stand before the ParseError one, or --help would exit with kExitUsage.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        // No parsed subcommand means a plain "ember --help"; "ember run --help" falls through to
        // CLI11's own help for that subcommand.
        if (app.get_subcommands().empty()) {
            // The top-level help lists every subcommand with all of its flags.
            std::cout << app.help("", CLI::AppFormatMode::All);
            return kExitOk;
        }
        return app.exit(e) == 0 ? kExitOk : kExitUsage;
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e) == 0 ? kExitOk : kExitUsage;
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e) == 0 ? kExitOk : kExitUsage;
    } catch (const CLI::ParseError& e) {
        // CLI11 prints the message, but its own exit code is dropped in favour of kExitUsage.
        app.exit(e);
        return kExitUsage;
    }
    try {
        // Each helper returns an empty status when its subcommand was not the one given. Exactly
        // one subcommand is required, so reaching the end means it was run. A new subcommand needs
        // its test above that last return.
        if (*validate) return Validate(validateScene);
        if (auto status = RunReportCommand(*reportCommand)) return *status;
        if (auto status = RunEnsembleCommands(*ensembleCommands, MakeRegistry)) return *status;
        if (auto status = RunImportCommand(*importCommand)) return *status;
#if EMBER_HAVE_WINDOW
        if (auto status = RunPlayCommand(*playCommand)) return *status;
#endif
        return Run(ro);
    } catch (const std::exception& e) {
        std::cerr << "ember: internal error: " << e.what() << "\n";
        return kExitFailure;
    }
}

}  // namespace ember
