// A forest beside a fire: 2 000 trees of five linked fire nodes each (a static box collider and
// a FireNodeChain per tree) stand beside a 200 x 200 grid whose middle 100 x 100 cells burn
// without end, on a terrain with a TerrainCollider, so every burning cell's detection box meets
// the terrain. Frames are timed with no trees, and with the forest, cold and burning.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench_world.h"
#include "engine/core/value.h"
#include "engine/scene/world.h"
#include "engine/scene/registry.h"
#include "fire/fire_cell.h"
#include "fire/fire_grid.h"
#include "fire/fire_node.h"
#include "fire/register.h"

namespace {

constexpr int kTerrain = 320;  // world size and map resolution
constexpr int kGrid = 200;     // cells along each side, centred at (110, 160)
constexpr double kDt = 1.0 / 60.0;

// Trees on a 40 x 50 lattice, 2 units apart, east of the grid (x from 220, z from 110).
std::string Tree(int i) {
    const int x = 220 + 2 * (i % 40), z = 110 + 2 * (i / 40);
    // Appended rather than "literal" + string: GCC 12 warns falsely (-Wrestrict) on the latter.
    std::string name = "Tree ";
    name += std::to_string(i);
    std::string path = "/";
    path += name;
    path += "/";
    auto node = [&](const char* n, const char* at, const char* links) {
        return std::string(R"({"name": ")") + n + R"(", "position": )" + at +
               R"(, "components": [{"type": "FireNode", "m_fire": {"template": "Flame"}, "m_fuel": 1000000, "m_links": [)" + links + "]}]}";
    };
    auto ref = [&](const char* n) { return R"({"object": ")" + path + n + R"("})"; };
    auto entry = [&](const char* n) { return R"({"object": ")" + path + n + R"(", "component": "FireNode"})"; };
    return R"({"name": ")" + name + R"(", "position": [)" + std::to_string(x) + ", 0, " + std::to_string(z) +
           R"(], "components": [{"type": "BoxCollider", "center": [0, 2.5, 0], "size": [0.8, 5.6, 0.8]},
             {"type": "FireNodeChain", "m_fireNodes": [)" +
           entry("Root") + "," + entry("Trunk") + "," + entry("Crown") + "," + entry("East") + "," + entry("West") +
           R"(]}], "children": [)" + node("Root", "[0, 0.5, 0]", ref("Trunk").c_str()) + "," +
           node("Trunk", "[0, 2.5, 0]", (ref("Root") + "," + ref("Crown")).c_str()) + "," +
           node("Crown", "[0, 4.5, 0]", (ref("Trunk") + "," + ref("East") + "," + ref("West")).c_str()) + "," +
           node("East", "[1.2, 4, 0]", ref("Crown").c_str()) + "," + node("West", "[-1.2, 4, 0]", ref("Crown").c_str()) +
           "]}";
}

std::string SceneText(int trees) {
    const std::string n = std::to_string(kTerrain);
    std::string s = R"({"format": "ember-scene/1", "name": "forest", "tags": ["Fire"],
  "templates": {"FireVisual": {"name": "FireVisual",
     "components": [{"type": "FireVisualManager", "m_heatUp": [true, false], "m_ignition": [true, true],
                     "m_extinguish": [true, false]}],
     "children": [{"name": "Smoke", "components": [{"type": "ParticleSystem"}]},
                  {"name": "Flames", "components": [{"type": "ParticleSystem"}]}]},
     "Flame": {"name": "Flame", "components": [{"type": "FireVisualManager", "m_ignition": [true],
                     "m_extinguish": [true]}],
     "children": [{"name": "Flames", "components": [{"type": "ParticleSystem"}]}]}},
  "objects": [{"name": "Terrain", "components": [{"type": "Terrain", "size": [)" +
                    n + ", 10, " + n + R"(],
       "heights": {"fill": 0}, "alphamap": {"width": )" + n + R"(, "height": )" + n + R"(, "fill": [1, 0]},
       "detail": {"width": )" + n + R"(, "height": )" + n + R"(, "fill": [3, 0]}}, {"type": "TerrainCollider"}],
     "children": [
       {"name": "FireManager", "tag": "Fire", "components": [{"type": "FireManager",
          "m_combustionRate": 1, "m_staggeredGridConstruction": false, "m_preAllocatedFireIndexSize": 20000,
          "m_terrainTextures": [
            {"m_textureID": 0, "m_flammable": true, "m_fuelLowerValue": 1000000, "m_fuelHigherValue": 1000000,
             "m_HPLowerValue": 1000000, "m_HPHigherValue": 1000000, "m_firePropagationSpeed": 20},
            {"m_textureID": 1, "m_flammable": false, "m_isGroundBurnTexture": true}]}]},
       {"name": "FireGrid", "position": [110, 0, 160], "components": [
          {"type": "FireGrid", "m_firePrefab": {"template": "FireVisual"}, "m_useIgniter": false,
           "m_widthCells": )" + std::to_string(kGrid) + R"(, "m_heightCells": )" + std::to_string(kGrid) + R"(},
          {"type": "FireGrassRemover"}]}]})";
    for (int i = 0; i < trees; ++i) {
        s += ",";
        s += Tree(i);
    }
    return s + "]}";
}

std::unique_ptr<engine::World> MakeWorld(int trees) {
    return bench::LoadWorld(SceneText(trees), "forest.json");
}

/// Lights the middle 100 x 100 cells; with their fuel and hit points they burn on, and their
/// rim heats without igniting.
void LightMiddle(engine::World& world) {
    auto* grid = world.FindObjectOfType<fire::FireGrid>();
    for (int c = 50; c < 150; ++c)
        for (int r = 50; r < 150; ++r)
            if (fire::FireCell* cell = grid->CellAt(c, r)) {
                cell->ignitionTemperature(0);
                cell->HeatsUp();
            }
}

// Arguments: number of trees; whether the trees burn (every root node lit).
void BM_ForestBesideFire(benchmark::State& state) {
    const int trees = int(state.range(0));
    auto world = MakeWorld(trees);
    if (!world) return state.SkipWithError("scene");
    world->Step(kDt);  // the build, the chains' and nodes' setup
    LightMiddle(*world);
    if (state.range(1))
        for (fire::FireNode* node : world->FindObjectsOfType<fire::FireNode>())
            if (node->GetObject().Name() == "Root") node->HP(0);
    for (int i = 0; i < 5; ++i) world->Step(kDt);
    for (auto _ : state) world->Step(kDt);
    auto* grid = world->FindObjectOfType<fire::FireGrid>();
    state.counters["cells_in_fire"] = grid ? double(grid->alightCellIndex().size()) : 0;
    state.counters["nodes"] = double(world->FindObjectsOfType<fire::FireNode>().size());
}
BENCHMARK(BM_ForestBesideFire)
    ->Args({0, 0})
    ->Args({2000, 0})
    ->Args({2000, 1})
    ->ArgNames({"trees", "burning"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
