// Ensemble throughput on the demo terrain: a 45 x 45 fire grid (the demo's scene-placed grid,
// shrunk to 45 x 45) burning out from random ignition points, in runs per second
// (items_per_second):
//   BM_EnsembleThreads/T  runs on T threads of this process (1 and every core);
//   BM_EnsembleMpi/K      `mpirun -n K ember ensemble` over K ranks, one thread each, timed from
//                         outside (process start and the output files included);
//   BM_EnsembleDemoGrid/T the demo scene as it is (121 x 121 grid), runs of at most 60 s, from
//                         20 random ignition points, on T threads;
//   BM_EnsembleRunOnTerrain/N  the same default 45 x 45 fire on flat N x N terrains;
//   BM_EnsembleRunOnTerrainRatio  both of those in turns, with the ratio of their run costs.
// Figures and the machine are in docs/performance.md.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "analysis/ensemble.h"
#include "bench_world.h"
#include "engine/scene/registry.h"

namespace {

namespace fs = std::filesystem;

constexpr uint64_t kCandidates = 16;

unsigned Cores() { return std::max(1u, std::thread::hardware_concurrency()); }

/// Times the plan's runs on `threads` threads: runs per second (items), burnt cells per run,
/// runs per second per thread and the wall time per run.
void TimeRuns(benchmark::State& state, const analysis::EnsembleScene& scene, const analysis::EnsemblePlan& plan,
              unsigned threads) {
    const std::vector<uint64_t> runs = analysis::PartRuns(plan.runs, 0, 1);
    std::string error;
    uint64_t burnt = 0, done = 0;
    for (auto _ : state) {
        analysis::EnsembleSums sums;
        if (!analysis::RunEnsemble(scene, plan, runs, threads, sums, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        for (const auto& m : sums.members) burnt += m.burntCells;
        done += sums.members.size();
    }
    state.SetItemsProcessed(int64_t(done));
    state.counters["burnt_cells_per_run"] = done ? double(burnt) / double(done) : 0;
    state.counters["runs_per_s_per_thread"] =
        benchmark::Counter(double(done) / double(threads), benchmark::Counter::kIsRate);
    state.counters["time_per_run"] =
        benchmark::Counter(double(done), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_EnsembleThreads(benchmark::State& state) {
    const unsigned threads = unsigned(state.range(0));
    if (bench::Scene45().empty()) {
        state.SkipWithError("scenes/wildfire-grid.json has no scene-placed grid");
        return;
    }
    const engine::TypeRegistry& registry = bench::FireRegistry();
    analysis::EnsembleScene scene(registry);
    std::string error;
    if (!scene.Load(bench::Scene45().string(), error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    analysis::EnsemblePlan plan;
    plan.runs = 4 * threads;
    plan.seed = 1;
    if (!analysis::DrawIgnitions(scene, plan.seed, kCandidates, plan.ignitions, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    TimeRuns(state, scene, plan, threads);
}
BENCHMARK(BM_EnsembleThreads)->Arg(1)->Arg(int64_t(Cores()))->Unit(benchmark::kMillisecond)->UseRealTime();

/// The demo scene as it is, run as `ember ensemble scenes/wildfire-grid.json --ignitions
/// random:20 --seconds 60` does: 121 x 121 grid, runs of at most 60 s.
void BM_EnsembleDemoGrid(benchmark::State& state) {
    const unsigned threads = unsigned(state.range(0));
    const engine::TypeRegistry& registry = bench::FireRegistry();
    analysis::EnsembleScene scene(registry);
    std::string error;
    if (!scene.Load((fs::path(EMBER_SOURCE_DIR) / "scenes" / "wildfire-grid.json").string(), error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    analysis::EnsemblePlan plan;
    plan.runs = 20 * threads;
    plan.seed = 1;
    plan.limits.seconds = 60;
    if (!analysis::DrawIgnitions(scene, plan.seed, 20, plan.ignitions, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    TimeRuns(state, scene, plan, threads);
}
// 1, 2, 4 and 8 threads and every core, for the speed-up over one thread.
BENCHMARK(BM_EnsembleDemoGrid)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Arg(int64_t(Cores()))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

/// The same 45 x 45 fire of grass on flat terrains of n x n units and texels: the per-run
/// cost should follow the fire, not the map.
fs::path FlatScene(int n) {
    const std::string size = std::to_string(n), half = std::to_string(n / 2);
    const std::string text = R"({"format": "ember-scene/1", "name": "flat", "tags": ["Fire"],
  "objects": [{"name": "Terrain", "components": [{"type": "Terrain", "size": [)" + size + ", 10, " + size + R"(],
       "heights": {"fill": 0}, "alphamap": {"width": )" + size + R"(, "height": )" + size + R"(, "fill": [1, 0]},
       "detail": {"width": )" + size + R"(, "height": )" + size + R"(, "fill": [3, 0]}}],
     "children": [
       {"name": "FireManager", "tag": "Fire", "components": [{"type": "FireManager",
          "m_terrainTextures": [{"m_textureID": 0, "m_flammable": true},
                                {"m_textureID": 1, "m_flammable": false, "m_isGroundBurnTexture": true}]}]},
       {"name": "FireGrid", "position": [)" + half + ", 0, " + half + R"(], "components": [
          {"type": "FireGrid", "m_useIgniter": false}, {"type": "FireGrassRemover"}]}]}]})";
    const fs::path dir = fs::temp_directory_path() / ("ember-ensemble-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path file = dir / ("flat" + size + ".json");
    std::ofstream(file, std::ios::binary) << text;
    return file;
}

void BM_EnsembleRunOnTerrain(benchmark::State& state) {
    const engine::TypeRegistry& registry = bench::FireRegistry();
    analysis::EnsembleScene scene(registry);
    std::string error;
    if (!scene.Load(FlatScene(int(state.range(0))).string(), error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    analysis::EnsemblePlan plan;
    plan.runs = 8;
    plan.seed = 1;
    TimeRuns(state, scene, plan, 1);
}
BENCHMARK(BM_EnsembleRunOnTerrain)->Arg(256)->Arg(1280)->Unit(benchmark::kMillisecond)->UseRealTime();

/// The two terrains of BM_EnsembleRunOnTerrain in turns, in one benchmark, so that their ratio
/// is measured in the same minutes whatever the machine's load: each iteration runs an
/// ensemble of 16 runs on the 256 x 256 terrain and one on the 1280 x 1280 terrain, and the
/// counters give the wall time a run of each and large_over_small, their ratio.
void BM_EnsembleRunOnTerrainRatio(benchmark::State& state) {
    const engine::TypeRegistry& registry = bench::FireRegistry();
    analysis::EnsembleScene small(registry), large(registry);
    std::string error;
    if (!small.Load(FlatScene(256).string(), error) || !large.Load(FlatScene(1280).string(), error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    analysis::EnsemblePlan plan;
    plan.runs = 16;
    plan.seed = 1;
    const std::vector<uint64_t> runs = analysis::PartRuns(plan.runs, 0, 1);
    double smallSeconds = 0, largeSeconds = 0;
    for (auto _ : state) {
        for (const auto* scene : {&small, &large}) {
            analysis::EnsembleSums sums;
            const auto start = std::chrono::steady_clock::now();
            if (!analysis::RunEnsemble(*scene, plan, runs, 1, sums, error)) {
                state.SkipWithError(error.c_str());
                return;
            }
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            (scene == &small ? smallSeconds : largeSeconds) += seconds;
        }
    }
    const double n = double(state.iterations()) * double(plan.runs);
    state.counters["ms_per_run_256"] = smallSeconds / n * 1e3;
    state.counters["ms_per_run_1280"] = largeSeconds / n * 1e3;
    state.counters["large_over_small"] = smallSeconds > 0 ? largeSeconds / smallSeconds : 0;
}
BENCHMARK(BM_EnsembleRunOnTerrainRatio)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EnsembleMpi(benchmark::State& state) {
    const int ranks = int(state.range(0));
    if (bench::Scene45().empty()) {
        state.SkipWithError("scenes/wildfire-grid.json has no scene-placed grid");
        return;
    }
    if (std::system("which mpirun >/dev/null 2>&1") != 0) {
        state.SkipWithError("mpirun is not installed");
        return;
    }
    const uint64_t runs = 4 * uint64_t(ranks);
    const fs::path out = bench::Scene45().parent_path() / ("mpi-" + std::to_string(ranks));
    const std::string cmd = std::string("mpirun --oversubscribe ") + (geteuid() == 0 ? "--allow-run-as-root " : "") +
                            "-n " + std::to_string(ranks) + " '" + EMBER_BINARY + "' ensemble '" + bench::Scene45().string() +
                            "' --runs " + std::to_string(runs) + " --seed 1 --ignitions random:" +
                            std::to_string(kCandidates) + " --quiet --out '" + out.string() + "' >/dev/null 2>&1";
    uint64_t done = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (std::system(cmd.c_str()) != 0) {
            state.SkipWithError(("failed: " + cmd).c_str());
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        done += runs;
    }
    state.SetItemsProcessed(int64_t(done));
}
BENCHMARK(BM_EnsembleMpi)->Arg(1)->Arg(int64_t(Cores()))->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
