// Fire grid benchmarks: building a large grid, one propagation pass with a big fire and the
// floor of such a pass, a default fire burning to its end, and what idle cells cost.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench_world.h"
#include "engine/core/value.h"
#include "engine/scene/world.h"
#include "engine/scene/registry.h"
#include "fire/fire_cell.h"
#include "fire/fire_grid.h"
#include "fire/register.h"

namespace {

struct SceneOptions {
    int terrain = 1000;       // world size and map resolution
    int grid = 1000;          // cells along each side
    float fuelLow = 1, fuelHigh = 2;
    float hpLow = 1, hpHigh = 2;
    float speed = 20;
    float bias = 0.4f;
};

std::string SceneText(const SceneOptions& o) {
    const std::string n = std::to_string(o.terrain);
    const std::string half = std::to_string(o.terrain / 2);
    return R"({"format": "ember-scene/1", "name": "bench", "tags": ["Fire"],
  "templates": {"FireVisual": {"name": "FireVisual",
     "components": [{"type": "FireVisualManager", "m_heatUp": [true, false, false],
                     "m_ignition": [true, true, false], "m_extinguish": [true, false, true]}],
     "children": [{"name": "Smoke", "components": [{"type": "ParticleSystem"}]},
                  {"name": "Flames", "components": [{"type": "ParticleSystem"}]},
                  {"name": "Embers", "components": [{"type": "ParticleSystem"}]}]}},
  "objects": [{"name": "Terrain", "components": [{"type": "Terrain", "size": [)" +
           n + ", 10, " + n + R"(],
       "heights": {"fill": 0}, "alphamap": {"width": )" + n + R"(, "height": )" + n + R"(, "fill": [1, 0]},
       "detail": {"width": )" + n + R"(, "height": )" + n + R"(, "fill": [3, 0]}}],
     "children": [
       {"name": "FireManager", "tag": "Fire", "components": [{"type": "FireManager",
          "m_propagationBias": )" + std::to_string(o.bias) + R"(, "m_combustionRate": 1,
          "m_staggeredGridConstruction": false, "m_preAllocatedFireIndexSize": 20000,
          "m_terrainTextures": [
            {"m_textureID": 0, "m_flammable": true, "m_fuelLowerValue": )" + std::to_string(o.fuelLow) +
           R"(, "m_fuelHigherValue": )" + std::to_string(o.fuelHigh) + R"(, "m_HPLowerValue": )" +
           std::to_string(o.hpLow) + R"(, "m_HPHigherValue": )" + std::to_string(o.hpHigh) + R"(, "m_firePropagationSpeed": )" +
           std::to_string(o.speed) + R"(},
            {"m_textureID": 1, "m_flammable": false, "m_isGroundBurnTexture": true}]}]},
       {"name": "FireGrid", "position": [)" + half + ", 0, " + half + R"(], "components": [
          {"type": "FireGrid", "m_firePrefab": {"template": "FireVisual"}, "m_useIgniter": false,
           "m_widthCells": )" + std::to_string(o.grid) + R"(, "m_heightCells": )" + std::to_string(o.grid) + R"(},
          {"type": "FireGrassRemover"}]}]}]})";
}

std::unique_ptr<engine::World> MakeWorld(const SceneOptions& o) {
    return bench::LoadWorld(SceneText(o), "bench.json");
}

constexpr double kDt = 1.0 / 60.0;

/// Resident bytes of this process (/proc/self/statm), 0 where it cannot be read.
double ResidentBytes() {
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return 0;
    unsigned long size = 0, resident = 0;
    const int read = std::fscanf(f, "%lu %lu", &size, &resident);
    std::fclose(f);
    return read == 2 ? double(resident) * double(sysconf(_SC_PAGESIZE)) : 0;
}

// The build runs in the grid's first-active step, in frame 1. bytes_per_cell is the growth of
// the heap's small blocks (mallinfo2's uordblks, as first measured); total_bytes_per_cell adds
// the large blocks the allocator maps on their own (hblkhd): the big arrays (slot table, child
// list, cell array, tick lists), which uordblks leaves out. resident_bytes_per_cell is the
// growth of the process's resident memory (after the heap gave back what earlier iterations
// freed), which also counts the pages the first pass touches in its page-mapped table.
void BM_BuildGrid1000(benchmark::State& state) {
    double bytesPerCell = 0, totalBytesPerCell = 0, residentPerCell = 0;
    for (auto _ : state) {
        state.PauseTiming();
        malloc_trim(0);
        auto world = MakeWorld({});
        const struct mallinfo2 before = mallinfo2();
        const double residentBefore = ResidentBytes();
        state.ResumeTiming();
        world->Step(kDt);
        state.PauseTiming();
        const struct mallinfo2 after = mallinfo2();
        bytesPerCell = (double(after.uordblks) - double(before.uordblks)) / 1e6;
        totalBytesPerCell = (double(after.uordblks + after.hblkhd) - double(before.uordblks + before.hblkhd)) / 1e6;
        residentPerCell = (ResidentBytes() - residentBefore) / 1e6;
        world.reset();
        state.ResumeTiming();
    }
    state.counters["bytes_per_cell"] = bytesPerCell;
    state.counters["total_bytes_per_cell"] = totalBytesPerCell;
    state.counters["resident_bytes_per_cell"] = residentPerCell;
}
BENCHMARK(BM_BuildGrid1000)->Unit(benchmark::kMillisecond)->Iterations(3);

// A 100 x 100 block of burning cells (fuel that lasts) plus their heated rim on a 1000 x 1000
// grid: about 10 000 cells in their fire process, one frame after they were lit.
std::unique_ptr<engine::World> MakeBurningBlock(fire::FireGrid*& grid) {
    SceneOptions o;
    // Lit cells burn for ever; their neighbours heat but never ignite.
    o.fuelLow = o.fuelHigh = 1e6f;
    o.hpLow = o.hpHigh = 1e6f;
    auto world = MakeWorld(o);
    world->Step(kDt);
    grid = world->FindObjectOfType<fire::FireGrid>();
    for (int c = 450; c < 550; ++c)
        for (int r = 450; r < 550; ++r)
            if (fire::FireCell* cell = grid->CellAt(c, r)) {
                cell->ignitionTemperature(0);
                cell->HeatsUp();
            }
    world->Step(kDt);
    return world;
}

// The same fire (MakeBurningBlock): whole frames, which are the pass plus the cells' ticks.
void BM_Pass1000With10kCells(benchmark::State& state) {
    fire::FireGrid* grid = nullptr;
    auto world = MakeBurningBlock(grid);
    for (auto _ : state) world->Step(kDt);
    state.counters["cells_in_fire"] = double(grid->alightCellIndex().size());
}
BENCHMARK(BM_Pass1000With10kCells)->Unit(benchmark::kMillisecond);

// The propagation pass alone (the grid's frame tick) on the same fire.
void BM_PassOnly1000With10kCells(benchmark::State& state) {
    fire::FireGrid* grid = nullptr;
    auto world = MakeBurningBlock(grid);
    for (auto _ : state) grid->Update();
    state.counters["cells_in_fire"] = double(grid->alightCellIndex().size());
}
BENCHMARK(BM_PassOnly1000With10kCells)->Unit(benchmark::kMillisecond);

// The floor of a pass: the least work of its kind the machine can do. A ring front of about
// 10 000 cells on a 1000 x 1000 grid, each burning its fuel and heating its four side
// neighbours by a rate times the frame time, walked in ascending cell order, with the cells'
// values in flat arrays and a slope case per neighbour, and nothing else.
void BM_PassFloor1000With10kCells(benchmark::State& state) {
    constexpr int kSide = 1000;
    std::vector<float> fuel(size_t(kSide) * kSide, 1e6f), ignition(size_t(kSide) * kSide, 1e6f);
    std::vector<float> rate(size_t(kSide) * kSide, 20.f);
    std::vector<uint8_t> slopes(size_t(kSide) * kSide, 0x55);  // level towards every side
    std::vector<int32_t> front;
    for (int c = 0; c < kSide; ++c)
        for (int r = 0; r < kSide; ++r) {
            const double d = std::hypot(c - kSide / 2, r - kSide / 2);
            if (d >= 396 && d < 400) front.push_back(c * kSide + r);
        }
    const float dt = float(kDt);
    for (auto _ : state) {
        for (int32_t i : front) {
            fuel[size_t(i)] -= dt;
            const int32_t to[4] = {i + kSide, i + 1, i - kSide, i - 1};
            for (int d = 0; d < 4; ++d)
                if ((slopes[size_t(i)] >> (2 * d)) & 3) ignition[size_t(to[d])] -= rate[size_t(to[d])] * dt;
        }
        benchmark::DoNotOptimize(ignition.data());
        benchmark::ClobberMemory();
    }
    state.counters["cells_in_fire"] = double(front.size());
}
BENCHMARK(BM_PassFloor1000With10kCells)->Unit(benchmark::kMillisecond);

// A default 45 x 45 fire on a terrain the size of its grid, from ignition until the grid is gone.
void BM_Burn45ToEnd(benchmark::State& state) {
    int64_t frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        SceneOptions o;
        o.terrain = 64;
        o.grid = 45;
        o.fuelLow = 1;
        o.fuelHigh = 2;
        auto world = MakeWorld(o);
        state.ResumeTiming();
        for (int f = 0; f < 100000; ++f) {
            world->Step(kDt);
            ++frames;
            if (f > 2 && !world->FindObjectOfType<fire::FireGrid>()) break;
        }
    }
    state.counters["frames_per_second"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Burn45ToEnd)->Unit(benchmark::kMillisecond);

// The same small fire on a 45 x 45 and on a 1000 x 1000 grid, over the same 1 200 frames of
// its life: frames of the large grid should cost about as much as those of the small one.
void BM_SmallFireOnGrid(benchmark::State& state) {
    SceneOptions o;
    o.grid = int(state.range(0));
    o.terrain = 1000;
    // Cells burn for about 50 s; the distance term keeps the fire within about 8 cells.
    o.fuelLow = o.fuelHigh = 50;
    o.hpLow = o.hpHigh = 50;
    constexpr int kFrames = 1200;
    double cells = 0, seconds = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto world = MakeWorld(o);
        world->Step(kDt);  // the build
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        for (int f = 0; f < kFrames; ++f) world->Step(kDt);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        frames += kFrames;
        state.PauseTiming();
        auto* grid = world->FindObjectOfType<fire::FireGrid>();
        cells = grid ? double(grid->alightCellIndex().size()) : 0;
        world.reset();
        state.ResumeTiming();
    }
    state.counters["cells_in_fire"] = cells;
    state.counters["us_per_frame"] = seconds * 1e6 / double(frames);
}
BENCHMARK(BM_SmallFireOnGrid)->Arg(45)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
