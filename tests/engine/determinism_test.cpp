// A fixed scene run for 120 frames must give the same dump, to the byte, on every machine and
// after every change that does not mean to change behaviour.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/core/hash.h"
#include "engine/core/fields.h"
#include "engine/core/value.h"
#include "engine/scene/world.h"
#include "engine/core/math.h"
#include "engine/scene/component.h"
#include "engine/scene/registry.h"

namespace determinism_test {
namespace {

using engine::Handle;
using engine::Object;
using engine::Vec3;

/// Wanders about, turns, and now and then throws out a spark that it destroys again later.
class Wanderer : public engine::Behaviour {
public:
    Handle<Object> m_spark;
    float m_stride = 0.2f;
    float m_luck = 0;
    int32_t m_thrown = 0;
    std::vector<Handle<Object>> m_sparks;

    void Fields(engine::FieldVisitor& v) override {
        v("m_spark", m_spark);
        v("m_stride", m_stride);
        v("m_luck", m_luck);
        v("m_thrown", m_thrown);
        v("m_sparks", m_sparks);
    }
    void Awake() override { m_luck = GetRandom().Range(0.f, 1.f); }
    void Update() override {
        engine::Random& random = GetRandom();
        Object& self = GetObject();
        self.Translate(random.InsideUnitSphere() * m_stride, engine::Space::World);
        self.Rotate(Vec3{random.Range(-1.f, 1.f), random.Range(-15.f, 15.f), 0});
        m_luck += random.Range(-1.f, 1.f) * GetTime().deltaTime;
        const int roll = random.Range(0, 8);
        if (roll == 0 && m_spark) {
            Object* spark = GetWorld().Instantiate(*m_spark, self.Position() + Vec3{0, 1, 0}, self.Rotation());
            m_sparks.push_back(spark);
            ++m_thrown;
            GetLog().Info(self.Name() + " threw spark " + std::to_string(m_thrown));
        }
        if (m_sparks.size() > 3) {
            GetWorld().Destroy(m_sparks.front().Get());
            m_sparks.erase(m_sparks.begin());
        }
        if (roll == 7 && !m_sparks.empty()) GetWorld().Destroy(m_sparks.back().Get(), 0.3);
    }
};

/// Rises and spins at a speed drawn when it is made.
class Spark : public engine::Behaviour {
public:
    float m_rise = 0;
    float m_spin = 0;
    Handle<Object> m_self;

    void Fields(engine::FieldVisitor& v) override {
        v("m_rise", m_rise);
        v("m_spin", m_spin);
        v("m_self", m_self);
    }
    void Awake() override {
        m_rise = GetRandom().Range(0.5f, 2.f);
        m_spin = float(GetRandom().Range(-90, 90));
    }
    void Update() override {
        const float dt = GetTime().deltaTime;
        m_self->Translate(Vec3{0, m_rise * dt, 0}, engine::Space::World);
        m_self->Rotate(Vec3{0, 0, m_spin * dt});
    }
};

constexpr const char* kScene = R"({"format": "ember-scene/1", "name": "golden",
  "templates": {"Spark": {"name": "Spark", "scale": [0.5, 0.5, 0.5],
                          "components": [{"type": "Spark", "m_self": {"object": "."}}]}},
  "objects": [
    {"name": "A", "position": [0, 0, 0], "components": [{"type": "Wanderer", "m_spark": {"template": "Spark"}}]},
    {"name": "B", "position": [5, 0, -3], "rotation": [0, 45, 0],
     "components": [{"type": "Wanderer", "m_spark": {"template": "Spark"}, "m_stride": 0.05}],
     "children": [{"name": "C", "position": [0, 2, 1], "components": [{"type": "Wanderer"}]}]}
  ]})";

std::string RunGolden(uint64_t seed) {
    engine::TypeRegistry registry;
    registry.Register<Wanderer>("Wanderer");
    registry.Register<Spark>("Spark");
    engine::World world(registry, seed);
    engine::AddEngineServices(world);
    engine::Value doc;
    std::string error;
    EXPECT_TRUE(engine::ParseJson(kScene, doc, error)) << error;
    EXPECT_TRUE(world.LoadSceneValue(doc, "golden.json", error)) << error;
    for (int i = 0; i < 120; ++i) world.Step(1.0 / 60);
    return world.Dump();
}

// The hash of the frame-120 dump of the scene above with seed 0. When a change alters the
// dump on purpose (a new dump key, a different number format, another draw from the random
// generator), read the new dump (the failure prints it), make sure every difference is
// intended, and replace the constant with the hash the failure reports.
constexpr uint64_t kGoldenHash = 0x1ca72dcf13dde58dull;

TEST(DeterminismTest, GoldenSceneGivesTheRecordedDump) {
    const std::string dump = RunGolden(0);
    ASSERT_NE(dump.find("threw spark"), std::string::npos) << "the scene no longer throws sparks:\n" << dump;
    ASSERT_NE(dump.find("\"path\": \"/Spark\""), std::string::npos) << "no spark is alive at frame 120:\n" << dump;
    const uint64_t hash = engine::Fnv1a64(dump);
    EXPECT_EQ(hash, kGoldenHash) << "dump hash is 0x" << std::hex << hash << "; the dump:\n" << dump;
}

TEST(DeterminismTest, SameSeedSameBytesOtherSeedOtherRun) {
    const std::string first = RunGolden(42);
    EXPECT_EQ(RunGolden(42), first);
    EXPECT_NE(RunGolden(43), first);
}

}  // namespace
}  // namespace determinism_test
