// The terrain's chunks: every level covers the surface once, skirts hide the steps between
// levels and hang only inside the terrain, and a view draws the chunks in it, far ones coarser.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "engine/engine.h"
#include "engine/render/gl/terrain_chunks.h"
#include "engine/scene/registry.h"
#include "engine/scene/world.h"
#include "engine/terrain/terrain.h"

namespace terrain_chunks_test {
namespace {

using engine::gl::TerrainChunks;

class TerrainChunksTest : public testing::Test {
protected:
    // 96 x 96 cells of one unit (three chunks a side), hills up to 2 units high.
    TerrainChunksTest() : world(registry) {
        engine::RegisterEngineTypes(registry);
        engine::Object* o = world.CreateObject("Terrain");
        terrain = static_cast<engine::Terrain*>(world.AddComponent(*o, *registry.Find("Terrain")));
        engine::TerrainHeights h;
        h.resolution = 97;
        std::vector<float> values(97 * 97);
        for (int r = 0; r < 97; ++r)
            for (int c = 0; c < 97; ++c)
                values[size_t(r * 97 + c)] = 0.5f + 0.25f * std::sin(float(c) * 0.7f) * std::cos(float(r) * 0.45f);
        h.SetValues(std::move(values));
        terrain->SetHeights(h);
        terrain->SetSize({96, 2, 96});
        chunks = engine::gl::MakeTerrainChunks(*terrain, 257);
    }
    const engine::gl::MeshVertex& V(uint32_t i) const { return chunks.mesh.vertices[i]; }
    bool Lowered(uint32_t i) const { return i >= uint32_t(chunks.side * chunks.side); }

    engine::TypeRegistry registry;
    engine::World world;
    engine::Terrain* terrain = nullptr;
    TerrainChunks chunks;
};

TEST_F(TerrainChunksTest, EveryLevelCoversTheSurfaceOnceAndSkirtsHangOnlyInside) {
    ASSERT_EQ(chunks.side, 97);
    ASSERT_EQ(chunks.chunks.size(), 9u);
    for (int level = 0; level < TerrainChunks::kLevels; ++level) {
        double area = 0;
        int skirts = 0;
        for (const TerrainChunks::Chunk& c : chunks.chunks) {
            const TerrainChunks::Range r = c.levels[size_t(level)];
            for (uint32_t k = r.first; k < r.first + r.count; k += 3) {
                const uint32_t a = chunks.mesh.indices[k], b = chunks.mesh.indices[k + 1], d = chunks.mesh.indices[k + 2];
                if (Lowered(a) || Lowered(b) || Lowered(d)) {
                    ++skirts;
                    const engine::Vec3 p = V(a).position, q = V(b).position, s = V(d).position;
                    const bool alongX = p.x == q.x && q.x == s.x, alongZ = p.z == q.z && q.z == s.z;
                    ASSERT_TRUE(alongX || alongZ) << "a skirt is a vertical strip along a chunk edge";
                    const float line = alongX ? p.x : p.z;
                    // A skirt on the terrain's outer edge would show as a wall from outside.
                    EXPECT_TRUE(line > 0 && line < 96) << "skirt on the outer edge at " << line;
                    continue;
                }
                const engine::Vec3 p = V(a).position, q = V(b).position, s = V(d).position;
                area += std::fabs(double((q.x - p.x) * (s.z - p.z) - (s.x - p.x) * (q.z - p.z))) / 2;
            }
        }
        EXPECT_NEAR(area, 96.0 * 96.0, 1e-3) << "level " << level;
        EXPECT_GT(skirts, 0) << "level " << level;
    }
}

TEST_F(TerrainChunksTest, SkirtsReachPastTheStepBetweenACoarseChunkAndAFineOne) {
    const int side = chunks.side;
    auto y = [&](int row, int col) { return V(uint32_t(row * side + col)).position.y; };
    // Along the inner edge at row 32, a chunk drawn at step s meets a neighbour drawn at
    // step 1: the coarse edge runs straight between every s-th sample.
    for (int step : {2, 4, 8})
        for (int c = 0; c + step <= 96; c += step)
            for (int j = 1; j < step; ++j) {
                const float t = float(j) / float(step);
                const float coarse = y(32, c) * (1 - t) + y(32, c + step) * t;
                EXPECT_LE(std::fabs(y(32, c + j) - coarse), chunks.skirtDepth) << "step " << step << " column " << c + j;
            }
    // The lowered copies lie straight below the surface, by the skirt's depth.
    EXPECT_GT(chunks.skirtDepth, 0.f);
    EXPECT_FLOAT_EQ(V(uint32_t(side * side + 5)).position.y, V(5).position.y - chunks.skirtDepth);
}

TEST_F(TerrainChunksTest, AViewDrawsTheChunksInItNearestFirstFarOnesCoarser) {
    // A clip space covering x 33..63 and z 33..63: only the middle chunk is in view.
    engine::gl::TerrainView middle;
    middle.viewProj = {1.f / 15, 0, 0, 0, 0, 0, 0, 0, 0, 1.f / 15, 0, 0, -48.f / 15, -48.f / 15, 0, 1};
    middle.eye = {48, 10, 48};
    middle.focalPixels = 100;
    const auto inView = engine::gl::VisibleRanges(chunks, middle);
    ASSERT_EQ(inView.size(), 1u);
    EXPECT_EQ(inView[0].first, chunks.chunks[4].levels[0].first);  // right above it: full detail

    // Everything in view, seen from far to the south: the nearest row of chunks first, and no
    // chunk finer than a nearer one.
    engine::gl::TerrainView all;
    all.viewProj = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    all.eye = {48, 10, -150};
    all.focalPixels = 400;
    const auto ranges = engine::gl::VisibleRanges(chunks, all);
    ASSERT_EQ(ranges.size(), 9u);
    auto levelOf = [&](const TerrainChunks::Range& r) {
        for (const auto& c : chunks.chunks)
            for (int l = 0; l < TerrainChunks::kLevels; ++l)
                if (c.levels[size_t(l)].first == r.first) return std::pair<int, float>(l, c.min.z);
        return std::pair<int, float>(-1, 0.f);
    };
    for (size_t i = 0; i + 1 < ranges.size(); ++i) {
        const auto [level, z] = levelOf(ranges[i]);
        const auto [nextLevel, nextZ] = levelOf(ranges[i + 1]);
        EXPECT_LE(z, nextZ) << i;
        EXPECT_LE(level, nextLevel) << i;
    }
    EXPECT_LT(levelOf(ranges.front()).first, levelOf(ranges.back()).first);
}

// The renderer uploads a terrain's maps again only when its revision moved.
TEST_F(TerrainChunksTest, EveryWriteGivesTheTerrainARevisionNoTerrainHadBefore) {
    engine::Object* o = world.CreateObject("Other");
    auto* other = static_cast<engine::Terrain*>(world.AddComponent(*o, *registry.Find("Terrain")));
    EXPECT_NE(other->Revision(), terrain->Revision());
    const std::function<void()> writes[] = {
        [&] { terrain->SetAlphamaps(0, 0, engine::Grid3<float>(1, 1, 1, 0.5f)); },
        [&] { terrain->SetDetail(engine::TerrainDetail{2, 2, {engine::Grid2<int32_t>(2, 2, 3)}}); },
        [&] { terrain->SetDetailLayer(0, 0, 0, engine::Grid2<int32_t>(1, 1, 7)); },
        [&] { terrain->SetHeights(terrain->Heights()); },
        [&] { terrain->SetSize({10, 1, 10}); },
        [&] { terrain->SetAlphamap(engine::Grid3<float>(2, 2, 1, 1.f)); },
    };
    std::vector<uint64_t> seen{other->Revision(), terrain->Revision()};
    for (const auto& write : writes) {
        write();
        EXPECT_EQ(std::count(seen.begin(), seen.end(), terrain->Revision()), 0);
        seen.push_back(terrain->Revision());
    }
    const uint64_t now = terrain->Revision();
    (void)terrain->GetAlphamaps(0, 0, 1, 1);
    EXPECT_EQ(terrain->Revision(), now);  // reading changes nothing
}

}  // namespace
}  // namespace terrain_chunks_test
