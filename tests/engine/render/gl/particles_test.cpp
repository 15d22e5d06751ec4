// The render side's particles: emitters follow their systems' activity, the same run shows
// the same particles, and simulating them leaves the world's random numbers alone.
#include <gtest/gtest.h>

#include "engine/scene/world.h"
#include "engine/render/gl/particles.h"
#include "engine/render/gl/meshes.h"
#include "engine/terrain/terrain.h"
#include "engine/probe.h"
#include "engine/engine.h"
#include "engine/scene/registry.h"

namespace particles_test {
namespace {

using engine::gl::ParticleField;

// One system that emits and two that must not: one on an inactive object, one disabled itself. The
// flames' green of 0.5 tells their sprites from the smoke's, which keeps the default colour.
constexpr const char* kObjects = R"([
    {"name": "Flames", "position": [5, 1, 5], "components": [{"type": "ParticleSystem", "startColor": [1, 0.5, 0, 1]}]},
    {"name": "Smoke", "active": false, "components": [{"type": "ParticleSystem"}]},
    {"name": "Off", "components": [{"type": "ParticleSystem", "enabled": false}]}])";

class ParticlesTest : public engine_test::WorldTest {
protected:
    ParticlesTest() { engine::RegisterEngineTypes(registry); }
    // Steps the world before updating the field, so each update sees that frame's activity and
    // delta time.
    void Frames(ParticleField& f, int n) {
        for (int i = 0; i < n; ++i) {
            Step();
            f.Update(*world, world->GetTime().deltaTime);
        }
    }
};

TEST_F(ParticlesTest, OnlyActiveEnabledSystemsEmitAndTheirParticlesLiveOut) {
    Load(kObjects);
    ParticleField f;
    Frames(f, 30);
    EXPECT_EQ(f.EmitterCount(), 1u);
    std::vector<ParticleField::Sprite> sprites;
    f.Collect(sprites);
    ASSERT_FALSE(sprites.empty());
    for (const auto& s : sprites) {
        EXPECT_EQ(s.color.r, 1.f);
        EXPECT_GE(s.position.y, 1.f);  // they rise from their emitter
        EXPECT_NEAR(s.position.x, 5.f, 3.f);
    }
    Obj("/Smoke")->SetActive(true);
    // Swaps the two systems: the smoke must gain an emitter within one frame, while the flames
    // stop emitting but keep theirs until their last particle dies.
    Obj("/Flames")->SetActive(false);
    Frames(f, 1);
    EXPECT_EQ(f.EmitterCount(), 2u);  // the flames' particles are still in the air
    // Long enough for every flame particle to run out its life, after which that emitter is
    // dropped.
    Frames(f, 120);
    EXPECT_EQ(f.EmitterCount(), 1u);
    sprites.clear();
    f.Collect(sprites);
    for (const auto& s : sprites) EXPECT_EQ(s.color.g, 1.f);  // only smoke is left
}

// Run 0 only steps the world and run 1 also simulates particles; equal random numbers afterwards
// show that the field draws none from the world. A third run then repeats run 1 with a new field,
// and its sprites must match one by one, in order.
TEST_F(ParticlesTest, TheSameRunShowsTheSameParticlesAndTheWorldsRandomIsUntouched) {
    std::vector<ParticleField::Sprite> first, second;
    uint32_t nextRandom[2] = {};
    for (int run = 0; run < 2; ++run) {
        Load(kObjects);
        ParticleField f;
        if (run == 1) Frames(f, 50);
        else
            for (int i = 0; i < 50; ++i) Step();  // the first run draws nothing
        // Read after the same 50 steps in both runs, so the particle field is the only difference
        // between them.
        nextRandom[run] = world->GetRandom().NextU32();
        if (run == 1) f.Collect(second);
    }
    EXPECT_EQ(nextRandom[0], nextRandom[1]);
    Load(kObjects);
    ParticleField f;
    Frames(f, 50);
    f.Collect(first);
    ASSERT_EQ(first.size(), second.size());
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].position, second[i].position);
        EXPECT_EQ(first[i].size, second[i].size);
    }
}

TEST(TerrainMeshTest, VerticesLieOnTheHeightsAndFinerMapsAreSampled) {
    // Declared before the world, which is built on it, so it is destroyed after the world.
    engine::TypeRegistry registry;
    engine::RegisterEngineTypes(registry);
    engine::World world(registry);
    engine::Object* o = world.CreateObject("Terrain");
    auto* t = static_cast<engine::Terrain*>(world.AddComponent(*o, *registry.Find("Terrain")));
    engine::TerrainHeights h;
    h.resolution = 5;
    std::vector<float> values(25);
    // Rows of 0, 0.25, 0.5, 0.75, 1: the height depends on x alone. With the size set below, it
    // climbs from 0 to 4 over 8 units, so y is x / 8 * 4 at any sampling.
    for (int i = 0; i < 25; ++i) values[size_t(i)] = float(i % 5) / 4.f;  // a slope rising east
    h.SetValues(std::move(values));
    t->SetHeights(h);
    t->SetSize({8, 4, 8});
    // maxSide caps the vertices per side: 5 takes the map as it is, 3 samples it down to 3 x 3,
    // and 100 adds nothing beyond the map's own 5 x 5.
    const struct {
        int maxSide;
        size_t vertices;
    } cases[] = {{5, 25}, {3, 9}, {100, 25}};
    for (const auto& c : cases) {
        const engine::gl::Mesh m = engine::gl::MakeTerrainMesh(*t, c.maxSide);
        ASSERT_EQ(m.vertices.size(), c.vertices) << c.maxSide;
        for (const auto& v : m.vertices) {
            EXPECT_FLOAT_EQ(v.position.y, v.position.x / 8.f * 4.f) << c.maxSide;
            EXPECT_LT(v.normal.x, 0.f);  // facing west, down the slope
        }
        // The last vertex is the far corner at full height, so a coarser mesh must still reach the
        // terrain's edge.
        EXPECT_EQ(m.vertices.back().position, (engine::Vec3{8, 4, 8}));
    }
}

}  // namespace
}  // namespace particles_test
