// Height sampling of a terrain at any float at all: NaN, infinities and huge values sample a
// point of the terrain (its edge or corner) and never read beyond its height samples.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "engine/probe.h"
#include "engine/terrain/terrain.h"

namespace engine_test {
namespace {

using engine::Vec3;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

struct SampleCase {
    const char* what;
    Vec3 size;   ///< of the terrain
    Vec3 point;  ///< sampled
};

void PrintTo(const SampleCase& c, std::ostream* os) { *os << c.what; }

class TerrainSamplingTest : public WorldTest, public testing::WithParamInterface<SampleCase> {
protected:
    TerrainSamplingTest() { engine::RegisterEngineTypes(registry); }
};

TEST_P(TerrainSamplingTest, SamplesAHeightOfTheTerrain) {
    const SampleCase& c = GetParam();
    // Heights 0.25 to 1 over a 3 x 3 grid: every sample lies in [0.25, 1] x size.y.
    Load(R"([{"name": "T", "components": [{"type": "Terrain", "size": [8, 4, 8],
        "heights": {"resolution": 3, "values": [0.25, 0.5, 1, 0.5, 0.5, 0.5, 1, 0.5, 0.25]}}]}])");
    auto* terrain = Obj("/T")->GetComponent<engine::Terrain>();
    ASSERT_NE(terrain, nullptr);
    terrain->SetSize(c.size);
    const float h = terrain->SampleHeight(c.point);
    EXPECT_GE(h, 0.25f * c.size.y);
    EXPECT_LE(h, 1.f * c.size.y);
}

INSTANTIATE_TEST_SUITE_P(
    Points, TerrainSamplingTest,
    testing::Values(SampleCase{"NaN", Vec3(8, 4, 8), Vec3(kNaN, 0, kNaN)},
                    SampleCase{"NaNAlongX", Vec3(8, 4, 8), Vec3(kNaN, 0, 3)},
                    SampleCase{"InfinityMinusInfinity", Vec3(8, 4, 8), Vec3(kInf - kInf, 0, 2)},
                    SampleCase{"PlusInfinity", Vec3(8, 4, 8), Vec3(kInf, 0, kInf)},
                    SampleCase{"MinusInfinity", Vec3(8, 4, 8), Vec3(-kInf, 0, -kInf)},
                    SampleCase{"HugeFinite", Vec3(8, 4, 8), Vec3(3e38f, 0, -3e38f)},
                    SampleCase{"JustBeyondIntRange", Vec3(8, 4, 8), Vec3(2.2e9f, 0, -2.2e9f)},
                    SampleCase{"TinyTerrain", Vec3(1e-38f, 4, 1e-38f), Vec3(5, 0, 5)},
                    SampleCase{"TinyTerrainNegative", Vec3(1e-38f, 4, 1e-38f), Vec3(-5, 0, -5)},
                    SampleCase{"HugeTerrain", Vec3(3e38f, 4, 3e38f), Vec3(3e38f, 0, 1)}),
    [](const testing::TestParamInfo<SampleCase>& i) { return std::string(i.param.what); });

}  // namespace
}  // namespace engine_test
