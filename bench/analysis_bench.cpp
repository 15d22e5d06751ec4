// What watching a fire costs: the demo scene run for 30 simulated seconds (its fire at its
// largest), with and without the observer that every `ember run` keeps after each frame, and
// one picture of the burning scene.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "analysis/arrival.h"
#include "analysis/picture.h"
#include "bench_world.h"
#include "engine/engine.h"
#include "engine/scene/world.h"

namespace {

constexpr int kFrames = 1800;  // 30 s at 60 frames a second

std::unique_ptr<engine::World> DemoWorld(benchmark::State& state) {
    auto world = std::make_unique<engine::World>(bench::FullRegistry());
    engine::AddEngineServices(*world);
    world->GetLog().SetSink([](const engine::LogEntry&) {});
    std::string error;
    if (!world->LoadSceneFile(std::string(EMBER_SOURCE_DIR) + "/scenes/wildfire.json", error)) {
        state.SkipWithError(error.c_str());
        return nullptr;
    }
    return world;
}

void BM_DemoRun(benchmark::State& state) {
    const bool watched = state.range(0) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<engine::World> world = DemoWorld(state);
        if (!world) return;
        analysis::ArrivalRecorder recorder;
        state.ResumeTiming();
        if (watched) recorder.Observe(*world);
        for (int i = 0; i < kFrames; ++i) {
            world->Step(1.0 / 60.0);
            if (watched) recorder.Observe(*world);
        }
        benchmark::DoNotOptimize(recorder.Map().times.data());
        state.PauseTiming();
        world.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DemoRun)->ArgName("watched")->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_Picture(benchmark::State& state) {
    std::unique_ptr<engine::World> world = DemoWorld(state);
    if (!world) return;
    for (int i = 0; i < kFrames / 2; ++i) world->Step(1.0 / 60.0);
    for (auto _ : state) benchmark::DoNotOptimize(analysis::RenderPicture(*world).pixels.data());
}
BENCHMARK(BM_Picture)->Unit(benchmark::kMillisecond);

}  // namespace
