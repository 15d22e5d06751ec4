// Ensemble throughput on the demo terrain: a 45 x 45 fire grid (the demo's scene-placed grid,
// shrunk to 45 x 45) burning out from random ignition points, in runs per second
// (items_per_second):
//   BM_EnsembleThreads/T  runs on T threads of this process (1 and every core);
//   BM_EnsembleMpi/K      `mpirun -n K ember ensemble` over K ranks, one thread each, timed from
//                         outside (process start and the output files included).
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

#include "analysis/ensemble.h"
#include "bench_world.h"
#include "engine/engine.h"
#include "engine/scene/registry.h"
#include "fire/register.h"

namespace {

namespace fs = std::filesystem;

constexpr uint64_t kCandidates = 16;

/// The engine's and the fire system's types: all that a wildfire scene holds.
engine::TypeRegistry FireRegistry() {
    engine::TypeRegistry r;
    engine::RegisterEngineTypes(r);
    fire::RegisterTypes(r);
    return r;
}

unsigned Cores() { return std::max(1u, std::thread::hardware_concurrency()); }

void BM_EnsembleThreads(benchmark::State& state) {
    const unsigned threads = unsigned(state.range(0));
    if (bench::Scene45().empty()) {
        state.SkipWithError("scenes/wildfire-grid.json has no scene-placed grid");
        return;
    }
    static const engine::TypeRegistry registry = FireRegistry();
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
    const std::vector<uint64_t> runs = analysis::PartRuns(plan.runs, 0, 1);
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
}
BENCHMARK(BM_EnsembleThreads)->Arg(1)->Arg(int64_t(Cores()))->Unit(benchmark::kMillisecond)->UseRealTime();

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
