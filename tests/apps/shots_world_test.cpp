// What offscreen screenshots show of the world's surfaces: meshes where their objects are (and
// in place of their colliders), grass blades where the densities are and none where they are
// zero, and a textured terrain layer unlike a flat one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "apps/shots_fixture.h"

namespace shots_world_test {
namespace {

using Json = nlohmann::json;
using shots_fixture::Picture;

class ShotsWorldTest : public shots_fixture::ShotsTest {};

bool Red(Picture::Pixel p) { return p.r > 110 && p.g < 50 && p.b < 50; }
bool Blue(Picture::Pixel p) { return p.b > 110 && p.r < 50 && p.g < 50; }
bool Greenish(Picture::Pixel p) { return p.g > p.r + 20 && p.g > p.b + 20; }
/// Lit blades of green grass, brighter than any ground tinted by grass.
bool Blade(Picture::Pixel p) { return p.g > 90 && p.g > p.r + 40 && p.g > p.b + 50; }

/// A flat 64 x 64 terrain whose west half is layer 0 and east half layer `east` (sharp at
/// x = 32: one alpha texel per world unit), with a camera at `camera` looking straight down.
Json FlatScene(int east, const Json& camera) {
    const int layers = east + 1;
    Json values = Json::array();
    for (int x = 0; x < 64; ++x)
        for (int l = 0; l < layers; ++l) values.push_back(l == (x < 32 ? 0 : east) ? 1 : 0);
    Json scene = Json::parse(R"({"format": "ember-scene/1", "name": "world", "tags": ["MainCamera"], "objects": [
        {"name": "Terrain", "components": [{"type": "Terrain", "size": [64, 10, 64], "heights": {"fill": 0}}]},
        {"name": "Camera", "tag": "MainCamera", "rotation": [90, 0, 0], "components": [{"type": "Camera"}]}]})");
    scene["objects"][0]["components"][0]["alphamap"] = {{"width", 64}, {"height", 1}, {"layers", layers}, {"values", values}};
    scene["objects"][1]["position"] = camera;
    return scene;
}

TEST_F(ShotsWorldTest, MeshesShowWhereTheirObjectsAreAndReplaceTheirColliders) {
    std::filesystem::copy_file(ember_run::SourcePath("tests/data/models/pyramid.gltf"), dir / "pyramid.gltf");
    Json scene = FlatScene(1, {32, 50, 32});
    // From 50 up the 96-pixel picture spans 57.7 world units at the ground, north up.
    for (const char* o : {
             // A red sphere 8 across west of the middle, at picture (19, 47).
             R"({"name": "Ball", "position": [16, 4, 32], "components": [
                 {"type": "MeshRenderer", "shape": "sphere", "size": [8, 8, 8], "color": [1, 0, 0, 1]}]})",
             // The blue pyramid model, 10 across, north-east, at picture (75, 21).
             R"({"name": "Model", "position": [48, 0, 48], "components": [
                 {"type": "MeshRenderer", "model": {"asset": "pyramid.gltf"}, "size": [10, 10, 10], "color": [0, 0, 1, 1]}]})",
             // A box collider 10 across with a small red cylinder: the cylinder shows, not the box.
             R"({"name": "Post", "position": [16, 0, 16], "components": [
                 {"type": "BoxCollider", "size": [10, 10, 10]},
                 {"type": "MeshRenderer", "shape": "cylinder", "size": [3, 2, 3], "color": [1, 0, 0, 1]}]})"})
        scene["objects"].push_back(Json::parse(o));
    Run(scene, "--frames 1 --screen 96x96 --shots-at 1");
    const Picture p = Shot("1");
    ASSERT_EQ(p.width, 96);
    EXPECT_EQ(p.Count(15, 43, 24, 52, Red), 9 * 9);
    EXPECT_EQ(p.Count(72, 18, 78, 24, Blue), 6 * 6);
    // Nothing blue or red away from them.
    EXPECT_EQ(p.Count(0, 60, 96, 96, Blue), 0);
    EXPECT_EQ(p.Count(30, 0, 66, 40, Red), 0);
    // The cylinder at picture (21, 75); the box would have covered (14 .. 29, 67 .. 82).
    EXPECT_GT(p.Count(19, 73, 23, 77, Red), 12);
    EXPECT_EQ(p.Count(14, 68, 17, 71, Greenish), 3 * 3);
    EXPECT_EQ(p.Count(26, 79, 29, 82, Greenish), 3 * 3);
}

TEST_F(ShotsWorldTest, GrassBladesStandWhereTheDensityIsAndNowhereElse) {
    // Dark flat ground (layer 5 has no texture) seen from low down looking north along the
    // border at x = 32; grass density 8 west of it (one detail texel per unit), 0 east of it.
    auto scene = [](int density) {
        Json s = FlatScene(5, {32, 3, 14});
        s["objects"][0]["components"][0]["alphamap"] = {{"width", 1}, {"height", 1}, {"fill", {0, 0, 0, 0, 0, 1}}};
        Json densities = Json::array();
        for (int x = 0; x < 64; ++x) densities.push_back(x < 32 ? density : 0);
        s["objects"][0]["components"][0]["detail"] = {{"width", 64}, {"height", 1}, {"prototypes", 1}, {"layers", {densities}}};
        s["objects"][1]["rotation"] = {25, 0, 0};
        return s;
    };
    Run(scene(8), "--frames 1 --screen 96x96 --shots-at 1");
    const Picture grass = Shot("1");
    Run(scene(0), "--frames 1 --screen 96x96 --shots-at 1");
    const Picture bare = Shot("1");
    ASSERT_EQ(grass.rgba.size(), bare.rgba.size());
    ASSERT_FALSE(grass.rgba.empty());
    // Below the horizon the left quarter looks at the grass, the right quarter at bare ground
    // beyond the grass's tint.
    EXPECT_GT(grass.Count(0, 48, 24, 96, Blade), 24 * 48 / 20);
    EXPECT_EQ(grass.Count(72, 48, 96, 96, Blade), 0);
    EXPECT_EQ(bare.Count(0, 0, 96, 96, Blade), 0);
    int differ = 0;
    for (int y = 48; y < 96; ++y)
        for (int x = 72; x < 96; ++x) {
            const Picture::Pixel a = grass.At(x, y), b = bare.At(x, y);
            differ += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 6;
        }
    EXPECT_EQ(differ, 0);
}

TEST_F(ShotsWorldTest, ATexturedLayerVariesWhereAFlatOneIsOneColour) {
    // Close above the border: layer 0 (grass, textured) to the west, layer 4 (past the
    // textured layers, its flat colour) to the east.
    Run(FlatScene(4, {32, 8, 32}), "--frames 1 --screen 96x96 --shots-at 1");
    const Picture p = Shot("1");
    ASSERT_EQ(p.width, 96);
    auto spread = [&](int x0, int x1) {
        int lo = 255, hi = 0;
        for (int y = 8; y < 88; ++y)
            for (int x = x0; x < x1; ++x) {
                lo = std::min(lo, p.At(x, y).g);
                hi = std::max(hi, p.At(x, y).g);
            }
        return hi - lo;
    };
    EXPECT_GT(spread(4, 40), 20);
    EXPECT_LE(spread(56, 92), 2);
    // Textured, the grass layer is still the grass colour to the eye.
    EXPECT_GT(p.Count(4, 8, 40, 88, Greenish), 36 * 80 * 9 / 10);
}

}  // namespace
}  // namespace shots_world_test
