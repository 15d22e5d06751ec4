#include "apps/ember/ensemble.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "analysis/ensemble.h"
#include "analysis/image_io.h"
#include "analysis/text_format.h"
#include "analysis/georeferenced.h"
#include "apps/ember/ensemble_mpi.h"
#include "apps/ember/path_option.h"
#include "apps/ember/gis_outputs.h"
#include "apps/ember/provenance.h"
#include "engine/core/json_writer.h"
#include "apps/ember/runner.h"
#include "engine/core/file_write.h"

namespace ember {

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kMaxThreads = 1024;
constexpr uint64_t kMaxRuns = 10000000;  ///< every run keeps a row in memory until the end
constexpr uint64_t kMaxCandidates = 1000000;

}  // namespace

struct EnsembleCommands {
    CLI::App* ensemble = nullptr;
    CLI::App* merge = nullptr;

    std::string scene;
    std::string runs;
    std::string threads = "1";
    std::string seed = "0";
    std::string frames;
    std::optional<double> seconds;
    double dt = 1.0 / 60.0;
    std::string ignitions;
    std::string out = "out/ensemble";
    std::string shard;
    bool quiet = false;

    std::vector<std::string> mergeDirs;
    std::string mergeOut = "out/ensemble";
};

namespace {

/// A whole decimal number (no sign, no hexadecimal) within [lo, hi].
bool ParseWhole(const std::string& s, uint64_t lo, uint64_t hi, uint64_t& out) {
    uint64_t n = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (s.empty() || s[0] == '-' || s[0] == '+' || ec != std::errc() || end != s.data() + s.size()) return false;
    if (n < lo || n > hi) return false;
    out = n;
    return true;
}

std::string PartialName(uint64_t shard, uint64_t shards) {
    return "ensemble-shard-" + std::to_string(shard) + "-of-" + std::to_string(shards) + ".txt";
}

/// True for a name PartialName could have made: "ensemble-shard-I-of-K.txt".
bool IsPartialName(const std::string& name) {
    const std::string head = "ensemble-shard-", tail = ".txt";
    if (name.size() <= head.size() + tail.size() || name.compare(0, head.size(), head) != 0 ||
        name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    const std::string middle = name.substr(head.size(), name.size() - head.size() - tail.size());
    const size_t of = middle.find("-of-");
    auto digits = [](const std::string& s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos; };
    return of != std::string::npos && digits(middle.substr(0, of)) && digits(middle.substr(of + 4));
}

/// "[#####               ] 25% run 25 of 100" on standard error, redrawn at most ten times a
/// second and erased at the end; only on a terminal.
class RunProgress {
public:
    RunProgress(bool enabled, uint64_t total) : m_enabled(enabled), m_total(total) {}
    ~RunProgress() { Clear(); }
    void Show(uint64_t done) {
        if (!m_enabled) return;
        const auto now = std::chrono::steady_clock::now();
        if (m_shown && done < m_total && now - m_last < std::chrono::milliseconds(100)) return;
        m_last = now;
        const double f = m_total ? double(done) / double(m_total) : 1.0;
        const int width = 30, filled = int(f * width);
        const std::string line = "\r[" + std::string(size_t(filled), '#') + std::string(size_t(width - filled), ' ') + "] " +
                                 std::to_string(int(f * 100)) + "% run " + std::to_string(done) + " of " +
                                 std::to_string(m_total);
        std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
        m_shown = true;
    }
    void Clear() {
        if (!m_shown) return;
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
        m_shown = false;
    }

private:
    bool m_enabled;
    uint64_t m_total;
    bool m_shown = false;
    std::chrono::steady_clock::time_point m_last;
};

bool MakeFolder(const std::string& dir, const char* command) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec || !fs::is_directory(dir)) {
        std::cerr << "ember " << command << ": cannot create output folder " << dir << "\n";
        return false;
    }
    return true;
}

constexpr const char* kGeoFrameFile = "georeference.json";

/// The burn probabilities on the GIS grid: a GeoTIFF always; for a georeferenced landscape the
/// ESRI ASCII grid in map coordinates and its .prj, in place of the world-unit one.
bool WriteGisResults(const fs::path& d, uint64_t runs, const analysis::EnsembleSums& sums,
                     const std::optional<analysis::GeoFrame>& frame, std::string& error) {
    const analysis::MapGeometry& m = sums.map;
    const analysis::MapGrid grid = analysis::OutputGrid(frame, m.width, m.height, m.originX, m.originZ, m.texelX);
    std::vector<double> p(sums.counts.size());
    for (size_t i = 0; i < p.size(); ++i) p[i] = runs ? double(sums.counts[i]) / double(runs) : 0.0;
    return WriteGridFiles(d, "burn-probability", analysis::GridRaster(grid, p, m.width, -9999, std::vector<bool>(p.size())),
                          6, frame.has_value(), error);
}

/// DIR/ensemble.json: where the ensemble came from. The one output that differs between two
/// runs of the same ensemble (its wall time and command line), so it is kept apart.
std::string EnsembleRecord(const analysis::EnsembleHeader& h, const std::string& scene, double wallSeconds) {
    std::string out;
    engine::JsonWriter w(out);
    w.BeginObject();
    w.Key("format");
    w.String("ember-ensemble/1");
    w.Key("ember");
    w.String(std::string("ember ") + kEmberVersion);
    w.Key("command");
    w.String(CommandLine());
    w.Key("scene");
    if (scene.empty()) w.Null();
    else w.String(scene);
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(h.sceneFingerprint));
    w.Key("sceneHash");
    w.String(hash);
    w.Key("runs");
    w.Int(int64_t(h.runs));
    w.Key("seed");
    if (h.seed <= uint64_t(INT64_MAX)) w.Int(int64_t(h.seed));
    else w.String(std::to_string(h.seed));
    const size_t dt = h.limits.rfind(" dt ");
    w.Key("dt");
    w.Double(dt == std::string::npos ? 0.0 : std::strtod(h.limits.c_str() + dt + 4, nullptr));
    w.Key("limits");
    w.String(h.limits);
    w.Key("ignitions");
    w.String(h.ignitions);
    w.Key("wallSeconds");
    w.Double(wallSeconds);
    w.EndObject();
    return out + "\n";
}

/// The burn-probability map (PNG, ESRI ASCII grid, GeoTIFF, CSV), the table of runs and
/// ensemble.json; then one line naming them.
bool WriteResults(const std::string& dir, uint64_t runs, const analysis::EnsembleSums& sums, const char* command,
                  const std::optional<analysis::GeoFrame>& frame, const analysis::EnsembleHeader& header,
                  const std::string& scene, std::chrono::steady_clock::time_point started) {
    if (!MakeFolder(dir, command)) return false;
    const fs::path d(dir);
    std::string error;
    const bool ok = analysis::WritePng(analysis::BurnProbabilityImage(sums, runs, frame), (d / "burn-probability.png").string(), error) &&
                    (frame || engine::WriteFileWhole((d / "burn-probability.asc").string(), analysis::BurnProbabilityAsc(sums, runs), error)) &&
                    WriteGisResults(d, runs, sums, frame, error) &&
                    engine::WriteFileWhole((d / "burn-probability.csv").string(), analysis::BurnProbabilityCsv(sums, runs), error) &&
                    engine::WriteFileWhole((d / "runs.csv").string(), analysis::MembersCsv(sums), error) &&
                    engine::WriteFileWhole(
                        (d / "ensemble.json").string(),
                        EnsembleRecord(header, scene,
                                       std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count()),
                        error);
    if (!ok) {
        std::cerr << "ember " << command << ": " << error << "\n";
        return false;
    }
    std::string names = "burn-probability.png, burn-probability.asc, burn-probability.tif, ";
    if (fs::exists(d / "burn-probability.prj")) names += "burn-probability.prj, ";
    std::cerr << "ember " << command << ": wrote " << names << "burn-probability.csv, runs.csv and ensemble.json in "
              << dir << "\n";
    bool burnt = false;
    for (const analysis::MemberResult& m : sums.members) burnt = burnt || m.burntCells > 0;
    if (!burnt)
        std::cerr << "ember " << command << ": hint: no run burnt anything. Check that the scene's FireGrid (or each "
                     "ignition point) stands on flammable ground of a square terrain at the origin (ember validate "
                     "says what stops it), and that the runs last long enough (--seconds)\n";
    return true;
}

std::string LimitsText(const EnsembleCommands& c, const analysis::RunLimits& limits) {
    const std::string dt = " dt " + analysis::FormatDecimal(c.dt, 17);
    if (limits.frames) return "frames " + std::to_string(*limits.frames) + dt;
    if (limits.seconds) return "seconds " + analysis::FormatDecimal(*limits.seconds, 17) + dt;
    return "fires-out" + dt;
}

int Ensemble(const EnsembleCommands& c, engine::TypeRegistry (*makeRegistry)()) {
    const auto started = std::chrono::steady_clock::now();
    auto usage = [](const std::string& message) {
        std::cerr << "ember ensemble: " << message << "\n";
        return kExitUsage;
    };
    analysis::EnsemblePlan plan;
    uint64_t threads = 1, shard = 0, shards = 1, candidates = 0;
    if (!ParseWhole(c.runs, 1, kMaxRuns, plan.runs))
        return usage("--runs: expected a whole number of runs from 1 to " + std::to_string(kMaxRuns) + ", got \"" +
                     c.runs + "\"");
    if (!ParseWhole(c.threads, 1, kMaxThreads, threads))
        return usage("--threads: expected a whole number from 1 to " + std::to_string(kMaxThreads) + ", got \"" +
                     c.threads + "\"");
    if (!ParseWhole(c.seed, 0, UINT64_MAX, plan.seed))
        return usage("--seed: expected a whole number below 2^64, got \"" + c.seed + "\"");
    if (!c.frames.empty()) {
        uint64_t f = 0;
        if (!ParseWhole(c.frames, 0, UINT64_MAX, f)) return usage("--frames: expected a whole number, got \"" + c.frames + "\"");
        plan.limits.frames = f;
    }
    if (c.seconds) {
        if (!(*c.seconds >= 0) || !std::isfinite(*c.seconds)) return usage("--seconds: expected a non-negative number of seconds");
        plan.limits.seconds = c.seconds;
    }
    if (!FrameSecondsInRange(c.dt)) return usage(kFrameSecondsRule);
    plan.limits.dt = c.dt;
    const bool randomIgnitions = c.ignitions.rfind("random:", 0) == 0;
    if (randomIgnitions && !ParseWhole(c.ignitions.substr(7), 1, kMaxCandidates, candidates))
        return usage("--ignitions: expected random:K with K a whole number from 1 to " + std::to_string(kMaxCandidates) +
                     ", got \"" + c.ignitions + "\"");
    const bool sharded = !c.shard.empty();
    if (sharded) {
        const size_t slash = c.shard.find('/');
        if (slash == std::string::npos || !ParseWhole(c.shard.substr(0, slash), 0, UINT64_MAX, shard) ||
            !ParseWhole(c.shard.substr(slash + 1), 1, UINT64_MAX, shards) || shard >= shards)
            return usage("--shard: expected I/K with 0 <= I < K, got \"" + c.shard + "\"");
    }

    MpiGroup group;
    if (MpiGroup::Launched() && !MpiGroup::Available()) {
        std::cerr << "ember ensemble: started by mpirun, but this ember was built without MPI\n";
        return kExitFailure;
    }
    const bool root = group.Rank() == 0;
    // Faults of the files are the same on every rank: only rank 0 reports them.
    auto fileFault = [root](const std::string& error) {
        if (root) std::cerr << error << "\n";
        return kExitBadFile;
    };

    const engine::TypeRegistry registry = makeRegistry();
    analysis::EnsembleScene scene(registry);
    std::string error;
    if (!scene.Load(c.scene, error)) return fileFault(error);
    std::optional<analysis::GeoFrame> frame;
    if (auto world = scene.MakeWorld(0, error)) {
        frame = analysis::FindGeoFrame(*world);
        if (root) PrintSceneHints(*world, c.scene);
    }

    analysis::EnsembleHeader header;
    header.runs = plan.runs;
    header.seed = plan.seed;
    header.sceneFingerprint = scene.Fingerprint();
    header.limits = LimitsText(c, plan.limits);
    header.shard = shard;
    header.shards = shards;
    if (!c.ignitions.empty() && !analysis::CanTakeIgnitions(scene, error)) return fileFault(error);
    if (c.ignitions.empty()) {
        header.ignitions = "scene";
    } else if (randomIgnitions) {
        header.ignitions = c.ignitions;
        if (!analysis::DrawIgnitions(scene, plan.seed, candidates, plan.ignitions, error)) {
            if (root) std::cerr << "ember ensemble: " << error << "\n";
            return kExitFailure;
        }
    } else {
        std::vector<int> lines;
        if (!analysis::ReadIgnitionFile(c.ignitions, plan.ignitions, error, &lines)) return fileFault(error);
        std::string points;
        for (size_t i = 0; i < plan.ignitions.size(); ++i) {
            const analysis::IgnitionPoint p = plan.ignitions[i];
            if (!analysis::IsBurnable(scene, p))
                return fileFault(c.ignitions + ": line " + std::to_string(lines[i]) + ": the point (" +
                                 analysis::FormatDecimal(p.x, 6) + ", " + analysis::FormatDecimal(p.z, 6) +
                                 ") is not on burnable ground of " + c.scene);
            points += analysis::FormatDecimal(p.x, 9) + "," + analysis::FormatDecimal(p.z, 9) + "\n";
        }
        header.ignitions = "file " + std::to_string(analysis::TextFingerprint(points)) + " " +
                           std::to_string(plan.ignitions.size());
    }

    const std::string outFile = (fs::path(c.out) / PartialName(shard, shards)).string();
    if (!group.AllOk(!root || MakeFolder(c.out, "ensemble"))) return kExitFailure;

    // Runs of this shard, then every Size()-th of them for this rank.
    std::vector<uint64_t> runs;
    const std::vector<uint64_t> shardRuns = analysis::PartRuns(plan.runs, shard, shards);
    for (size_t i = size_t(group.Rank()); i < shardRuns.size(); i += size_t(group.Size())) runs.push_back(shardRuns[i]);

    RunProgress bar(root && !c.quiet && isatty(STDERR_FILENO), runs.size());
    analysis::EnsembleSums sums;
    const bool ran = analysis::RunEnsemble(scene, plan, runs, unsigned(threads), sums, error,
                                           [&bar](uint64_t done) { bar.Show(done); });
    bar.Clear();
    if (!ran) std::cerr << "ember ensemble: " << error << "\n";
    if (!group.AllOk(ran)) return kExitFailure;

    const std::vector<std::string> parts = group.GatherToRoot(analysis::WritePartial(header, sums));
    if (!root) return kExitOk;
    analysis::EnsembleSums total;
    total.map = scene.Map();
    total.counts.assign(sums.counts.size(), 0);
    for (const std::string& text : parts) {
        analysis::EnsembleHeader h;
        analysis::EnsembleSums s;
        if (!analysis::ReadPartial(text, h, s, error)) {
            std::cerr << "ember ensemble: internal error: partial sums of a rank: " << error << "\n";
            return kExitFailure;
        }
        total.Add(s);
    }
    if (sharded) {
        error.clear();
        // The merge finds the landscape's georeference beside the partial sums.
        if (!engine::WriteFileWhole(outFile, analysis::WritePartial(header, total), error) ||
            (frame && !engine::WriteFileWhole((fs::path(c.out) / kGeoFrameFile).string(), analysis::FormatGeoFrame(*frame), error))) {
            std::cerr << "ember ensemble: " << error << "\n";
            return kExitFailure;
        }
        std::cerr << "ember ensemble: wrote " << PartialName(shard, shards) << (frame ? " and georeference.json" : "")
                  << " in " << c.out << "\n";
        return kExitOk;
    }
    return WriteResults(c.out, plan.runs, total, "ensemble", frame, header, c.scene, started) ? kExitOk : kExitFailure;
}

int Merge(const EnsembleCommands& c) {
    const auto started = std::chrono::steady_clock::now();
    std::vector<std::string> texts, names;
    std::optional<analysis::GeoFrame> frame;
    for (const std::string& dir : c.mergeDirs) {
        std::error_code ec;
        if (!fs::is_directory(dir, ec)) {
            std::cerr << dir << ": not a folder\n";
            return kExitBadFile;
        }
        if (const fs::path geo = fs::path(dir) / kGeoFrameFile; !frame && fs::exists(geo, ec)) {
            std::string text, cause;
            analysis::GeoFrame f;
            if (!engine::ReadFile(geo.string(), text, cause) || !analysis::ParseGeoFrame(text, f, cause)) {
                std::cerr << geo.string() << ": " << cause << "\n";
                return kExitBadFile;
            }
            frame = f;
        }
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(dir, ec))
            if (entry.is_regular_file() && IsPartialName(entry.path().filename().string()))
                found.push_back(entry.path().string());
        if (ec) {
            std::cerr << dir << ": cannot list the folder: " << ec.message() << "\n";
            return kExitBadFile;
        }
        if (found.empty()) {
            std::cerr << dir << ": no ensemble-shard-I-of-K.txt files in the folder\n";
            return kExitBadFile;
        }
        std::sort(found.begin(), found.end());
        for (const std::string& f : found) {
            std::string text, cause;
            if (!engine::ReadFile(f, text, cause, analysis::kMaxShardFileBytes)) {
                std::cerr << f << ": " << cause << "\n";
                return kExitBadFile;
            }
            texts.push_back(std::move(text));
            names.push_back(f);
        }
    }
    analysis::EnsembleHeader header;
    analysis::EnsembleSums sums;
    std::string error;
    if (!analysis::MergePartials(texts, names, header, sums, error)) {
        std::cerr << error << "\n";
        return kExitBadFile;
    }
    return WriteResults(c.mergeOut, header.runs, sums, "merge", frame, header, "", started) ? kExitOk : kExitFailure;
}

}  // namespace

std::shared_ptr<EnsembleCommands> AddEnsembleCommands(CLI::App& app) {
    auto c = std::make_shared<EnsembleCommands>();
    CLI::App* e = app.add_subcommand("ensemble", "Run a scene many times and map the burn probability");
    c->ensemble = e;
    e->add_option("scene", c->scene, "Scene file (JSON)")->required();
    e->add_option("--runs", c->runs, "Number of runs N, 1 to " + std::to_string(kMaxRuns))->required()->type_name("UINT");
    e->add_option("--threads", c->threads, "Runs at the same time in this process, 1 to 1024 (default 1)")->type_name("UINT");
    e->add_option("--seed", c->seed, "Seed S below 2^64; run r has its own seed mixed from S and r (default 0)")
        ->type_name("UINT");
    auto* frames = e->add_option("--frames", c->frames, "Run each run N frames (default: until its fires are out)")
                       ->type_name("UINT");
    auto* seconds = e->add_option("--seconds", c->seconds, "Run each run until the scaled time reaches S seconds");
    frames->excludes(seconds);
    e->add_option("--dt", c->dt, "Seconds of unscaled time per frame (default 1/60)");
    e->add_option("--ignitions", c->ignitions,
                  "random:K (K burnable points drawn from S, run r uses point r mod K) or a CSV/JSON file of x,z "
                  "points (default: the scene's own fire)")
        ->check(NonEmptyPath());
    e->add_option("--out", c->out, "Output folder (default out/ensemble)")->check(NonEmptyPath());
    e->add_option("--shard", c->shard, "Run only the runs r with r mod K = I and write their partial sums (I/K)")
        ->type_name("UINT/UINT");
    e->add_flag("--quiet", c->quiet, "Hide the progress bar");

    CLI::App* m = app.add_subcommand("merge", "Add up the partial sums of ensemble shards");
    c->merge = m;
    m->add_option("dirs", c->mergeDirs, "Folders holding ensemble-shard-I-of-K.txt files")->required();
    m->add_option("--out", c->mergeOut, "Output folder (default out/ensemble)")->check(NonEmptyPath());
    return c;
}

std::optional<int> RunEnsembleCommands(const EnsembleCommands& c, engine::TypeRegistry (*makeRegistry)()) {
    if (c.ensemble && *c.ensemble) return Ensemble(c, makeRegistry);
    if (c.merge && *c.merge) return Merge(c);
    return std::nullopt;
}

}  // namespace ember
