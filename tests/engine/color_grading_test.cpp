// ColorGrading's IR look, one pixel at a time, and fields named like a component's own keys
// ("@type") in scene files.
#include "engine/render/color_grading.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/probe.h"
#include "engine/engine.h"
#include "engine/scene/registry.h"

namespace engine_test {
namespace {

class ColorGradingTest : public WorldTest {
protected:
    // The scenes name Camera and ColorGrading by type, so the engine's types must be in the
    // registry before Grading loads anything.
    ColorGradingTest() { engine::RegisterEngineTypes(registry); }
    // The fields are pasted into the component's JSON right after a comma, so they must hold at
    // least one entry and no outer braces.
    engine::ColorGrading& Grading(const std::string& fields) {
        Load(R"([{"name": "Cam", "components": [{"type": "Camera"}, {"type": "ColorGrading", )" + fields + "}]}]");
        return *Obj("/Cam")->GetComponent<engine::ColorGrading>();
    }
};

// The name becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores.
struct GradeCase {
    const char* name;
    const char* fields;
    engine::Color in;
    engine::Color out;
};

class GradeTest : public ColorGradingTest, public testing::WithParamInterface<GradeCase> {};

TEST_P(GradeTest, MapsLuminanceOntoATintedGreyRamp) {
    const engine::Color c = Grading(GetParam().fields).Grade(GetParam().in);
    const engine::Color e = GetParam().out;
    EXPECT_NEAR(c.r, e.r, 1e-5);
    EXPECT_NEAR(c.g, e.g, 1e-5);
    EXPECT_NEAR(c.b, e.b, 1e-5);
    // Alpha is no part of the grading and must come through exactly, hence no tolerance.
    EXPECT_EQ(c.a, e.a);
}

// Pure green gives its luminance weight, 0.7152, in all three channels. Black hot turns the ramp
// round, so white becomes 0. The last three cases leave whiteHot out and rely on white hot being
// the default.
INSTANTIATE_TEST_SUITE_P(
    Pixels, GradeTest,
    testing::Values(GradeCase{"whiteHotWhite", R"("whiteHot": true)", {1, 1, 1, 1}, {1, 1, 1, 1}},
                    GradeCase{"whiteHotGreen", R"("whiteHot": true)", {0, 1, 0, 0.5f}, {0.7152f, 0.7152f, 0.7152f, 0.5f}},
                    GradeCase{"blackHotWhite", R"("whiteHot": false)", {1, 1, 1, 1}, {0, 0, 0, 1}},
                    GradeCase{"tinted", R"("tint": [0.5, 1, 0.25, 1])", {1, 1, 1, 1}, {0.5f, 1, 0.25f, 1}},
                    GradeCase{"contrastClamps", R"("contrast": 4)", {0.7f, 0.7f, 0.7f, 1}, {1, 1, 1, 1}},
                    GradeCase{"exposureDoubles", R"("exposure": 1)", {0.25f, 0.25f, 0.25f, 1}, {0.5f, 0.5f, 0.5f, 1}}),
    [](const testing::TestParamInfo<GradeCase>& i) { return std::string(i.param.name); });

TEST_F(ColorGradingTest, ItsEnabledFlagIsTheSwitch) {
    EXPECT_FALSE(Grading(R"("enabled": false)").Enabled());
    // The contrast is there only because Grading needs a field; without an enabled key the
    // component is on.
    EXPECT_TRUE(Grading(R"("contrast": 1)").Enabled());
}

}  // namespace
}  // namespace engine_test
