// Cost of one World::Step over a scene of 100 000 behaviours, in ns per behaviour per frame.
// dt equals the fixed timestep, so every frame runs exactly one physics step as well as the
// frame, late and UI passes; the behaviours here override only Update.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/core/value.h"
#include "engine/scene/world.h"
#include "engine/scene/registry.h"

namespace {

constexpr int kBehaviours = 100000;

class BenchTick : public engine::Behaviour {
public:
    void Update() override { ++m_ticks; }
    uint64_t Ticks() const { return m_ticks; }

private:
    uint64_t m_ticks = 0;
};

// Overrides nothing: after its first frame the world knows it has no ticks.
class BenchIdle : public engine::Behaviour {};

const engine::TypeRegistry& Registry() {
    static const engine::TypeRegistry registry = [] {
        engine::TypeRegistry r;
        r.Register<BenchTick>("BenchTick");
        r.Register<BenchIdle>("BenchIdle");
        return r;
    }();
    return registry;
}

std::unique_ptr<engine::World> EmptyWorld() {
    auto world = std::make_unique<engine::World>(Registry());
    engine::AddEngineServices(*world);
    engine::Value doc = engine::Value::MakeObject();
    doc.Set("format", engine::Value::MakeString("ember-scene/1"));
    doc.Set("name", engine::Value::MakeString("bench"));
    doc.Set("objects", engine::Value::MakeArray());
    std::string error;
    if (!world->LoadSceneValue(doc, "bench.scene", error)) return nullptr;
    return world;
}

std::string Name(char prefix, int i) {
    std::string name(1, prefix);
    name += std::to_string(i);
    return name;
}

enum class Layout {
    Flat,        // 100 000 root objects, one behaviour each
    Tree,        // 1 000 roots with 100 children each, one behaviour per child
    Several,     // 25 000 root objects, four behaviours each
    IdleMostly,  // 100 000 root objects, one behaviour each; 1 in 100 has an Update
};

struct Scene {
    std::unique_ptr<engine::World> world;
    std::vector<BenchTick*> ticking;
};

Scene Build(Layout layout) {
    Scene s;
    s.world = EmptyWorld();
    if (!s.world) return s;
    engine::World& w = *s.world;
    const engine::TypeInfo& tick = *Registry().Find("BenchTick");
    const engine::TypeInfo& idle = *Registry().Find("BenchIdle");
    auto add = [&](engine::Object& o, const engine::TypeInfo& type) {
        engine::Component* c = w.AddComponent(o, type);
        if (&type == &tick) s.ticking.push_back(static_cast<BenchTick*>(c));
    };
    switch (layout) {
        case Layout::Flat:
            for (int i = 0; i < kBehaviours; ++i) add(*w.CreateObject(Name('o', i)), tick);
            break;
        case Layout::Tree:
            for (int r = 0; r < 1000; ++r) {
                engine::Object* root = w.CreateObject(Name('r', r));
                for (int i = 0; i < 100; ++i) add(*w.CreateObject(Name('c', i), root), tick);
            }
            break;
        case Layout::Several:
            for (int i = 0; i < kBehaviours / 4; ++i) {
                engine::Object* o = w.CreateObject(Name('o', i));
                for (int k = 0; k < 4; ++k) add(*o, tick);
            }
            break;
        case Layout::IdleMostly:
            for (int i = 0; i < kBehaviours; ++i) add(*w.CreateObject(Name('o', i)), i % 100 == 0 ? tick : idle);
            break;
    }
    return s;
}

// One world per layout, built once and shared by the timings that use it, so the engine's
// pass and the plain calls below walk the very same memory.
Scene& Cached(Layout layout) {
    static std::unique_ptr<Scene> scenes[4];
    std::unique_ptr<Scene>& s = scenes[int(layout)];
    if (!s) {
        s = std::make_unique<Scene>(Build(layout));
        if (s->world) {
            const double dt = double(s->world->GetTime().fixedDeltaTime);
            s->world->Step(dt);  // Start runs here, and the world learns which ticks each type lacks
            s->world->Step(dt);
        }
    }
    return *s;
}

uint64_t TickSum(const Scene& s) {
    uint64_t sum = 0;
    for (const BenchTick* t : s.ticking) sum += t->Ticks();
    return sum;
}

void SetPerBehaviour(benchmark::State& state, const Scene& s) {
    state.SetItemsProcessed(state.iterations() * kBehaviours);
    state.counters["per_behaviour"] = benchmark::Counter(
        double(kBehaviours), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["per_ticking"] = benchmark::Counter(
        double(s.ticking.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Step(benchmark::State& state, Layout layout) {
    Scene& s = Cached(layout);
    if (!s.world) {
        state.SkipWithError("the empty scene did not load");
        return;
    }
    engine::World& w = *s.world;
    const double dt = double(w.GetTime().fixedDeltaTime);
    const uint64_t before = TickSum(s);
    for (auto _ : state) w.Step(dt);
    if (TickSum(s) - before != uint64_t(state.iterations()) * s.ticking.size()) {
        state.SkipWithError("a behaviour did not tick once per frame");
        return;
    }
    SetPerBehaviour(state, s);
}

// The floor for the same scene: its Update calls made straight through a list of pointers in
// scene order, with none of the world's checks.
void BM_DirectCalls(benchmark::State& state, Layout layout) {
    Scene& s = Cached(layout);
    if (!s.world) {
        state.SkipWithError("the empty scene did not load");
        return;
    }
    std::vector<engine::Component*> list(s.ticking.begin(), s.ticking.end());
    for (auto _ : state) {
        for (engine::Component* c : list) c->Update();
        benchmark::ClobberMemory();
    }
    SetPerBehaviour(state, s);
}

BENCHMARK_CAPTURE(BM_Step, flat, Layout::Flat)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DirectCalls, flat, Layout::Flat)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Step, tree, Layout::Tree)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DirectCalls, tree, Layout::Tree)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Step, four_per_object, Layout::Several)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DirectCalls, four_per_object, Layout::Several)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Step, one_percent_ticking, Layout::IdleMostly)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DirectCalls, one_percent_ticking, Layout::IdleMostly)->Unit(benchmark::kMicrosecond);

}  // namespace
