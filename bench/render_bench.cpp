// Frame time on this machine's software renderer (Mesa llvmpipe), offscreen, as `ember play`
// spends it: one World::Step, the particles' update and the draw, waited for with glFinish.
//   BM_DemoFireFrame   the demo terrain with a burning 45 x 45 fire grid and its particles at
//                      1280 x 720, seen from above the fire (10 s after ignition at the start)
//   BM_GameMapFrame    the game scene's map menu at the phone size 1080 x 1920
//   BM_DemoGrassFrame  the demo terrain from the walker's camera at 1280 x 720, standing in
//                      grass: flat layer colours (0), layer textures (1), textures and grass
//                      blades (2), what each costs where the blades are densest
//   BM_GameLevelFrame  the game's first mission with its units, at the same size
// The counters split the frame: step_ms (simulation) and draw_ms (particles and drawing);
// cpu_all_ms is the CPU time of every thread of the process a frame, the driver's included.
// llvmpipe's threads come from LP_NUM_THREADS (set to 4 here unless given); figures and the
// machine are in docs/performance.md.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>

#include <chrono>
#include <memory>
#include <string>

#include "bench_world.h"
#include "engine/ads/ads.h"
#include "engine/scene/world.h"
#include "engine/store/settings_store.h"
#include "engine/engine.h"
#include "engine/input/input.h"
#include "engine/window/window.h"

namespace {

using Clock = std::chrono::steady_clock;

/// CPU seconds of the whole process, llvmpipe's threads included: the work a frame takes,
/// which a loaded machine stretches less than the wall time.
double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

std::unique_ptr<engine::window::Window> OpenOffscreen(int w, int h, benchmark::State& state) {
    setenv("LP_NUM_THREADS", "4", 0);
    engine::window::WindowOptions o;
    o.width = w;
    o.height = h;
    o.offscreen = true;
    std::string error;
    auto window = engine::window::Window::Open(o, error);
    if (!window) state.SkipWithError(error.c_str());
    return window;
}

/// mission: start straight in that mission of the game (the store's "ReloadMission" and
/// "LastLevel"), or -1 for none.
std::unique_ptr<engine::World> LoadScene(const std::string& path, int w, int h, benchmark::State& state,
                                         int mission = -1) {
    auto world = std::make_unique<engine::World>(bench::FullRegistry());
    engine::AddEngineServices(*world);
    engine::Input(*world).SetScreenSize(w, h);
    engine::Ads(*world).SetNetwork(std::make_unique<engine::LocalAdNetwork>(engine::AdFill::None));
    std::string error;
    auto store = engine::SettingsStore::Open(":memory:", error);
    if (!store || !world->LoadSceneFile(path, error, {.startUp = false})) {
        state.SkipWithError(error.c_str());
        return nullptr;
    }
    if (mission >= 0) {
        store->SetInt("ReloadMission", 1);
        store->SetInt("LastLevel", mission);
    }
    engine::SetStore(*world, std::move(store));
    world->GetLog().SetSink([](const engine::LogEntry&) {});
    world->StartUp();
    return world;
}

void TimeFrames(benchmark::State& state, engine::World& world, engine::window::Window& window, int w, int h) {
    engine::gl::Renderer& r = window.Renderer();
    std::string error;
    double stepSeconds = 0, drawSeconds = 0;
    const double cpuStart = ProcessCpuSeconds();
    for (auto _ : state) {
        const auto t0 = Clock::now();
        world.Step(1.0 / 60.0);
        const auto t1 = Clock::now();
        r.Update(world);
        r.BindOffscreen(w, h, error);
        r.Draw(world, w, h);
        r.Finish();
        const auto t2 = Clock::now();
        stepSeconds += std::chrono::duration<double>(t1 - t0).count();
        drawSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    const double n = double(state.iterations());
    state.counters["cpu_all_ms"] = (ProcessCpuSeconds() - cpuStart) / n * 1e3;
    state.counters["step_ms"] = stepSeconds / n * 1e3;
    state.counters["draw_ms"] = drawSeconds / n * 1e3;
    state.counters["fps"] = benchmark::Counter(n, benchmark::Counter::kIsRate);
    state.counters["particles"] = double(r.Particles().ParticleCount());
}

void BM_DemoFireFrame(benchmark::State& state) {
    const int w = 1280, h = 720;
    auto window = OpenOffscreen(w, h, state);
    if (!window || bench::Scene45().empty()) return;
    auto world = LoadScene(bench::Scene45().string(), w, h, state);
    if (!world) return;
    // Ten seconds into the fire, so that its ring of burning cells and particles is there.
    for (int i = 0; i < 600; ++i) {
        world->Step(1.0 / 60.0);
        window->Renderer().Update(*world);
    }
    window->Renderer().SetViewOverride(engine::gl::Renderer::View{{128, 60, 70}, {40, 0, 0}, 60});
    TimeFrames(state, *world, *window, w, h);
}
BENCHMARK(BM_DemoFireFrame)->Unit(benchmark::kMillisecond)->Iterations(120)->UseRealTime();

void BM_GameMapFrame(benchmark::State& state) {
    const int w = 1080, h = 1920;
    auto window = OpenOffscreen(w, h, state);
    if (!window) return;
    auto world = LoadScene(std::string(EMBER_SOURCE_DIR) + "/scenes/uboat.json", w, h, state);
    if (!world) return;
    for (int i = 0; i < 60; ++i) world->Step(1.0 / 60.0);
    TimeFrames(state, *world, *window, w, h);
}
BENCHMARK(BM_GameMapFrame)->Unit(benchmark::kMillisecond)->Iterations(120)->UseRealTime();

void BM_DemoGrassFrame(benchmark::State& state) {
    const int w = 1280, h = 720;
    auto window = OpenOffscreen(w, h, state);
    if (!window) return;
    auto world = LoadScene(std::string(EMBER_SOURCE_DIR) + "/scenes/wildfire.json", w, h, state);
    if (!world) return;
    // 0: flat layer colours and no blades, 1: the layer textures, 2: textures and blades.
    engine::gl::TerrainPalette& palette = window->Renderer().Palette();
    if (state.range(0) == 0) palette.textures.clear();
    if (state.range(0) < 2) palette.maxGrassBlades = 0;
    // The walker's own camera, standing in the grass at its start.
    for (int i = 0; i < 60; ++i) world->Step(1.0 / 60.0);
    TimeFrames(state, *world, *window, w, h);
}
BENCHMARK(BM_DemoGrassFrame)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(120)->UseRealTime();
void BM_GameLevelFrame(benchmark::State& state) {
    const int w = 1080, h = 1920;
    auto window = OpenOffscreen(w, h, state);
    if (!window) return;
    auto world = LoadScene(std::string(EMBER_SOURCE_DIR) + "/scenes/uboat.json", w, h, state, 0);
    if (!world) return;
    // Two seconds into the first mission: its units are driving, the compass shows them.
    for (int i = 0; i < 120; ++i) {
        world->Step(1.0 / 60.0);
        window->Renderer().Update(*world);
    }
    TimeFrames(state, *world, *window, w, h);
    state.counters["units"] = double(world->FindAllWithTag("Enemy").size());
}
BENCHMARK(BM_GameLevelFrame)->Unit(benchmark::kMillisecond)->Iterations(120)->UseRealTime();

}  // namespace
