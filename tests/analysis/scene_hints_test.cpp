// Hints for fire scenes that load and still cannot burn as meant: one per fault, none for a
// sound scene or one without a fire manager.
#include "analysis/scene_hints.h"

#include <gtest/gtest.h>

#include <string>

#include "fire/fire_fixture.h"

namespace scene_hints_test {
namespace {

// The positions and the size are JSON text pasted into the scene as they stand, so each must be a
// complete array.
struct HintCase {
    const char* name;
    const char* terrainPosition;
    const char* size;
    int alpha;   ///< alpha-map texels across
    int detail;  ///< detail texels across
    const char* gridPosition;
    const char* expected;  ///< a part of the one hint expected; empty: no hint
};

// The manager and the grid are children of the terrain, so the grid's position is relative to it:
// a case that moves the terrain has to move the grid back to keep its place in the world.
std::string Scene(const HintCase& c) {
    const std::string a = std::to_string(c.alpha), d = std::to_string(c.detail);
    return std::string(R"({"format": "ember-scene/1", "tags": ["Fire"], "objects": [
      {"name": "Terrain", "position": )") + c.terrainPosition + R"(, "components": [
        {"type": "Terrain", "size": )" + c.size + R"(, "alphamap": {"width": )" + a + R"(, "height": )" + a +
           R"(, "fill": [1]}, "detail": {"width": )" + d + R"(, "height": )" + d + R"(, "fill": [0, 0]}}],
       "children": [
        {"name": "FireManager", "tag": "Fire", "components": [{"type": "FireManager",
          "m_terrainTextures": [{"m_textureID": 0, "m_flammable": true}]}]},
        {"name": "FireGrid", "position": )" + c.gridPosition + R"(, "components": [
          {"type": "FireGrid", "m_useIgniter": false}, {"type": "FireGrassRemover"}]}]}]})";
}

using SceneHintsFixture = fire_test::FireTest;
// FireTest is already a test fixture, so only the parameter interface is added; TestWithParam
// would bring in a second testing::Test base.
class SceneHintsTest : public fire_test::FireTest, public testing::WithParamInterface<HintCase> {};

TEST_P(SceneHintsTest, NamesTheFaultAndItsFix) {
    const HintCase& c = GetParam();
    LoadJson(Scene(c));
    const auto hints = analysis::FireSceneHints(*world);
    // An empty expected text marks the sound scene, which must give no hint at all.
    if (!*c.expected) {
        EXPECT_TRUE(hints.empty()) << hints.front();
        return;
    }
    // Exactly one hint: a fault must not set off the checks for the others.
    ASSERT_EQ(hints.size(), 1u) << hints.front();
    EXPECT_NE(hints[0].find(c.expected), std::string::npos) << hints[0];
    EXPECT_NE(hints[0].find("Fix: "), std::string::npos) << hints[0];
}

// Each case departs from the sound scene by a single fault. With the terrain at x 100 the grid is
// set to -92, which leaves it at x 8 as before. Detail of 8 texels over alpha of 16 gives a ratio
// of 0 in whole numbers. The case names become test names, so they must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, SceneHintsTest,
    testing::Values(HintCase{"Sound", "[0, 0, 0]", "[16, 5, 16]", 16, 16, "[8, 0, 8]", ""},
                    HintCase{"AwayFromTheOrigin", "[100, 0, 0]", "[16, 5, 16]", 16, 16, "[-92, 0, 8]",
                             "lies at x 100, z 0"},
                    HintCase{"NotSquare", "[0, 0, 0]", "[16, 5, 32]", 16, 16, "[8, 0, 8]", "is 16 by 32 units"},
                    HintCase{"AlphaMapOfAnotherSize", "[0, 0, 0]", "[16, 5, 16]", 8, 16, "[8, 0, 8]",
                             "alpha map of 8 x 8 texels on 16 units"},
                    HintCase{"DetailSmallerThanAlpha", "[0, 0, 0]", "[16, 5, 16]", 16, 8, "[8, 0, 8]",
                             "the detail-to-alpha ratio is 0"},
                    HintCase{"GridOffTheTerrain", "[0, 0, 0]", "[16, 5, 16]", 16, 16, "[20, 0, 8]",
                             "outside the terrain"}),
    [](const testing::TestParamInfo<HintCase>& info) { return std::string(info.param.name); });

// The terrain is both off the origin and not square, faults that would be reported in a fire
// scene, so the silence here comes from the absent manager.
TEST_F(SceneHintsFixture, NoHintsForScenesWithoutAFireManager) {
    LoadJson(R"({"format": "ember-scene/1", "objects": [{"name": "T", "position": [5, 0, 5],
        "components": [{"type": "Terrain", "size": [3, 1, 9]}]}]})");
    EXPECT_TRUE(analysis::FireSceneHints(*world).empty());
}

// The scene has no grid, so the hint must come from the terrain's size alone: half a unit leaves
// room for no whole cell.
TEST_F(SceneHintsFixture, TerrainUnderOneUnitCapsEveryGridToNothing) {
    LoadJson(R"({"format": "ember-scene/1", "tags": ["Fire"], "objects": [{"name": "Terrain",
        "components": [{"type": "Terrain", "size": [0.5, 1, 0.5], "alphamap": {"width": 1, "height": 1, "fill": [1]},
                        "detail": {"width": 1, "height": 1, "fill": [0, 0]}}],
        "children": [{"name": "FireManager", "tag": "Fire", "components": [{"type": "FireManager"}]}]}]})");
    const auto hints = analysis::FireSceneHints(*world);
    ASSERT_FALSE(hints.empty());
    // Other hints may follow, but the cap has to come first in the list.
    EXPECT_NE(hints[0].find("capped to 0 x 0 cells"), std::string::npos) << hints[0];
}

}  // namespace
}  // namespace scene_hints_test
