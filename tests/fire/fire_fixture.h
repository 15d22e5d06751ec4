#pragma once
// Shared helpers of the fire tests.
//
// FireScene describes a small wildfire scene: a square terrain at the world origin (16 x 16
// units, 16 x 16 alpha map with the layers grass, dirt, rock and scorch, 16 x 16 detail map
// with a grass and a burnt-grass layer, flat unless heights are given), a FireManager tagged
// "Fire" under it and, optionally, a FireGrid (m_useIgniter false, with a FireGrassRemover)
// under the terrain, further root objects and templates, and a TerrainCollider on the terrain.
// ChainSpec writes a burnable object (a collider, a FireNodeChain and its FireNode children)
// as one such root object. Tests change only the members that matter to them; settings are kept as
// JSON text keyed by field name, so a test overrides one by assigning it.
//
// FireTest owns the registry and the world built from such a scene, steps frames and reads
// state through the components' accessors, the log and the parsed dump.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/core/log.h"
#include "engine/core/value.h"
#include "engine/scene/world.h"
#include "engine/scene/registry.h"
#include "engine/physics/physics.h"
#include "engine/terrain/terrain.h"
#include "fire/fire_box.h"
#include "fire/fire_cell.h"
#include "fire/fire_grass_remover.h"
#include "fire/fire_grid.h"
#include "fire/fire_igniter.h"
#include "fire/fire_manager.h"
#include "fire/fire_node.h"
#include "fire/fire_node_chain.h"
#include "fire/fire_visual_manager.h"
#include "fire/register.h"

namespace fire_test {

inline constexpr double kDt = 0.02;

enum Layer { kGrass = 0, kDirt = 1, kRock = 2, kScorch = 3 };

/// A JSON text builder: numbers are written so that they read back as the same 32-bit float.
class JsonText {
public:
    JsonText() { m_out.precision(9); }
    template <class T>
    JsonText& operator<<(const T& v) {
        m_out << v;
        return *this;
    }
    JsonText& operator<<(float v) {
        m_out << double(v);
        return *this;
    }
    JsonText& operator<<(bool v) {
        m_out << (v ? "true" : "false");
        return *this;
    }
    /// The items separated by commas.
    template <class Range, class F>
    JsonText& List(const Range& items, F&& write) {
        bool first = true;
        for (const auto& item : items) {
            if (!first) m_out << ",";
            first = false;
            write(*this, item);
        }
        return *this;
    }
    std::string Str() const { return m_out.str(); }

private:
    std::ostringstream m_out;
};

inline std::string Num(double v) {
    return (JsonText() << float(v)).Str();
}

/// An alpha map [row, column, layer], written inline.
struct Alpha {
    int width, height, layers;
    std::vector<float> values;
    std::vector<float> fill;
    bool uniform = true;
    Alpha(int w, int h, int l, std::vector<float> f) : width(w), height(h), layers(l), fill(std::move(f)) {
        values.resize(size_t(w) * size_t(h) * size_t(l));
        for (size_t i = 0; i < values.size(); ++i) values[i] = fill[i % size_t(l)];
    }
    size_t Index(int row, int column, int layer) const {
        return (size_t(row) * size_t(width) + size_t(column)) * size_t(layers) + size_t(layer);
    }
    void Set(int row, int column, std::vector<float> weights) {
        uniform = false;
        for (int l = 0; l < layers; ++l) values[Index(row, column, l)] = weights[size_t(l)];
    }
    std::string Json() const {
        JsonText t;
        auto num = [](JsonText& o, float v) { o << v; };
        t << R"({"width": )" << width << R"(, "height": )" << height;
        if (uniform)
            t << R"(, "fill": [)"
              << "";
        else
            t << R"(, "layers": )" << layers << R"(, "values": [)";
        t.List(uniform ? fill : values, num) << "]}";
        return t.Str();
    }
};

/// Detail layers [row, column], one grid per grass prototype.
struct Detail {
    int width, height;
    std::vector<std::vector<int>> layers;
    Detail(int w, int h, std::vector<int> fill) : width(w), height(h) {
        for (int d : fill) layers.emplace_back(size_t(w) * size_t(h), d);
    }
    void Set(int layer, int row, int column, int density) {
        layers[size_t(layer)][size_t(row) * size_t(width) + size_t(column)] = density;
    }
    std::string Json() const {
        JsonText t;
        t << R"({"width": )" << width << R"(, "height": )" << height << R"(, "prototypes": )" << layers.size()
          << R"(, "layers": [)";
        t.List(layers, [](JsonText& o, const std::vector<int>& l) {
            o << "[";
            o.List(l, [](JsonText& p, int d) { p << d; });
            o << "]";
        });
        t << "]}";
        return t.Str();
    }
};

/// Height samples (resolution x resolution, row = z), from world heights and the terrain's size y.
inline std::string HeightsJson(int resolution, float sizeY,
                               const std::function<float(int row, int column)>& worldHeight) {
    std::vector<float> v;
    for (int r = 0; r < resolution; ++r)
        for (int c = 0; c < resolution; ++c) v.push_back(worldHeight(r, c) / sizeY);
    JsonText t;
    t << R"({"resolution": )" << resolution << R"(, "values": [)";
    t.List(v, [](JsonText& o, float h) { o << h; }) << "]}";
    return t.Str();
}

/// One FireTerrainTexture record as JSON.
struct Texture {
    int id = 0;
    bool flammable = true;
    bool scorch = false;
    float fuelLower = 1, fuelHigher = 2, hpLower = 1, hpHigher = 2, moisture = 0, speed = 20;
    std::string Json() const {
        JsonText t;
        t << R"({"m_textureID": )" << id << R"(, "m_flammable": )" << flammable << R"(, "m_isGroundBurnTexture": )"
          << scorch << R"(, "m_fuelLowerValue": )" << fuelLower << R"(, "m_fuelHigherValue": )" << fuelHigher
          << R"(, "m_HPLowerValue": )" << hpLower << R"(, "m_HPHigherValue": )" << hpHigher << R"(, "m_moisture": )"
          << moisture << R"(, "m_firePropagationSpeed": )" << speed << "}";
        return t.Str();
    }
};

/// Grass (speed 20), dirt (speed 10), rock (not flammable), scorch (not flammable, burnt ground).
inline std::vector<Texture> DefaultTextures() {
    Texture grass{0, true, false, 1, 2, 1, 2, 0, 20};
    Texture dirt{1, true, false, 3, 4, 3, 4, 0, 10};
    Texture rock{2, false, false, 0, 0, 0, 0, 0, 0};
    Texture scorch{3, false, true, 0, 0, 0, 0, 0, 0};
    return {grass, dirt, rock, scorch};
}

using Members = std::map<std::string, std::string>;  ///< field name -> JSON value

inline void WriteMembers(JsonText& t, const Members& m) {
    for (const auto& [k, v] : m) t << ", \"" << k << "\": " << v;
}

struct GridSpec {
    float x = 8, y = 0, z = 8;
    int width = 3, height = 3;
    bool remover = true;
    bool underTerrain = true;  ///< a child of the terrain object (else a root object)
    Members fields;            ///< overrides and additions; m_useIgniter false by default
};

inline GridSpec GridAt(float x, float y, float z, int width, int height) {
    GridSpec g;
    g.x = x;
    g.y = y;
    g.z = z;
    g.width = width;
    g.height = height;
    return g;
}

struct WindSpec {
    float yaw = 90;  ///< degrees about y; 90 blows towards +x (east)
    float strength = 1;
};

struct FireScene {
    float sizeX = 16, sizeY = 10, sizeZ = 16;
    std::string heights = R"({"fill": 0})";
    Alpha alpha{16, 16, 4, {1, 0, 0, 0}};
    Detail detail{16, 16, {5, 0}};
    int detailResolution = 0;  ///< 0: the detail width
    std::vector<Texture> textures = DefaultTextures();
    bool manager = true;
    bool managerUnderTerrain = true;
    std::string managerTag = "Fire";
    std::string tags = R"(["Fire"])";
    /// Manager settings; immediate grid builds unless a test asks for the staged one.
    Members managerFields{{"m_staggeredGridConstruction", "false"}};
    std::optional<GridSpec> grid;
    std::optional<WindSpec> wind;
    std::string extraObjects;  ///< further root objects, comma-separated
    std::string extraTemplates;  ///< further templates as "NAME": {...} members, comma-separated
    bool terrainCollider = false;  ///< a TerrainCollider on the terrain object

    std::string Json() const {
        JsonText terrain;
        terrain << R"({"type": "Terrain", "size": [)" << sizeX << "," << sizeY << "," << sizeZ << R"(], "heights": )"
                << heights << R"(, "alphamap": )" << alpha.Json() << R"(, "detail": )" << detail.Json();
        if (detailResolution > 0) terrain << R"(, "detailResolution": )" << detailResolution;
        terrain << "}";
        if (terrainCollider) terrain << R"(, {"type": "TerrainCollider"})";

        std::vector<std::string> terrainChildren, roots;
        if (manager) {
            Members m = managerFields;
            JsonText list;
            list << "[";
            list.List(textures, [](JsonText& o, const Texture& t) { o << t.Json(); }) << "]";
            m.emplace("m_terrainTextures", list.Str());
            if (wind) m.emplace("m_windZone", R"({"object": "/Wind", "component": "WindSource"})");
            JsonText o;
            o << R"({"name": "FireManager", "tag": ")" << managerTag << R"(", "components": [{"type": "FireManager")";
            WriteMembers(o, m);
            o << "}]}";
            (managerUnderTerrain ? terrainChildren : roots).push_back(o.Str());
        }
        if (grid) {
            Members g = grid->fields;
            g.emplace("m_useIgniter", "false");
            g.emplace("m_widthCells", std::to_string(grid->width));
            g.emplace("m_heightCells", std::to_string(grid->height));
            g.emplace("m_firePrefab", R"({"template": "FireVisual"})");
            JsonText o;
            o << R"({"name": "FireGrid", "position": [)" << grid->x << "," << grid->y << "," << grid->z
              << R"(], "components": [{"type": "FireGrid")";
            WriteMembers(o, g);
            o << "}" << (grid->remover ? R"(, {"type": "FireGrassRemover"})" : "") << "]}";
            (grid->underTerrain ? terrainChildren : roots).push_back(o.Str());
        }

        auto raw = [](JsonText& o, const std::string& s) { o << s; };
        JsonText doc;
        std::string templates = kVisualTemplate;
        if (!extraTemplates.empty()) {
            templates.pop_back();
            templates += ", " + extraTemplates + "}";
        }
        doc << R"({"format": "ember-scene/1", "name": "test", "tags": )" << tags << R"(, "templates": )"
            << templates << R"(, "objects": [{"name": "Terrain", "components": [)" << terrain.Str()
            << R"(], "children": [)";
        doc.List(terrainChildren, raw) << "]}";
        for (const std::string& r : roots) doc << "," << r;
        if (wind)
            doc << R"(, {"name": "Wind", "rotation": [0, )" << wind->yaw
                << R"(, 0], "components": [{"type": "WindSource", "windMain": )" << wind->strength << "}]}";
        if (!extraObjects.empty()) doc << "," << extraObjects;
        doc << "]}";
        return doc.Str();
    }

    /// A fire visual as in the demo scene: smoke, flames and embers.
    static constexpr const char* kVisualTemplate = R"({"FireVisual": {"name": "FireVisual",
        "components": [{"type": "FireVisualManager", "m_heatUp": [true, false, false],
                        "m_ignition": [true, true, false], "m_extinguish": [true, false, true]}],
        "children": [
          {"name": "Smoke", "components": [{"type": "ParticleSystem"}]},
          {"name": "Flames", "components": [{"type": "ParticleSystem"}]},
          {"name": "Embers", "components": [{"type": "ParticleSystem"}]}]}})";
};

/// One fire node: a child object of its chain's object, at a position local to it.
struct NodeSpec {
    std::string name;
    engine::Vec3 at;
    float hp = 50, fuel = 50;
    std::vector<std::string> links;  ///< names of sibling nodes
    bool enabled = true;
};

inline NodeSpec MakeNode(std::string name, engine::Vec3 at, float hp, float fuel, std::vector<std::string> links = {},
                         bool enabled = true) {
    NodeSpec n;
    n.name = std::move(name);
    n.at = at;
    n.hp = hp;
    n.fuel = fuel;
    n.links = std::move(links);
    n.enabled = enabled;
    return n;
}

/// A burnable object: a root object with a collider (JSON of one component, or empty for
/// none), a FireNodeChain listing its nodes in order, and the nodes as children.
struct ChainSpec {
    std::string name = "Tree";
    engine::Vec3 at{8, 0, 8};
    engine::Vec3 rotation;  ///< Euler degrees
    std::vector<NodeSpec> nodes;
    Members fields;  ///< chain settings; m_fireNodes defaults to every node in order
    std::string collider = R"({"type": "BoxCollider", "center": [0, 1, 0], "size": [0.5, 2, 0.5]})";
    std::string extraChildren;  ///< further children, comma-separated

    std::string NodePath(const std::string& node) const { return "/" + name + "/" + node; }
    std::string Json() const {
        Members m = fields;
        JsonText entries;
        entries << "[";
        entries.List(nodes, [&](JsonText& o, const NodeSpec& n) {
            o << R"({"object": ")" << NodePath(n.name) << R"(", "component": "FireNode"})";
        });
        m.emplace("m_fireNodes", entries.Str() + "]");
        JsonText o;
        o << R"({"name": ")" << name << R"(", "position": [)" << at.x << "," << at.y << "," << at.z
          << R"(], "rotation": [)" << rotation.x << "," << rotation.y << "," << rotation.z << R"(], "components": [)";
        if (!collider.empty()) o << collider << ",";
        o << R"({"type": "FireNodeChain")";
        WriteMembers(o, m);
        o << R"(}], "children": [)";
        o.List(nodes, [&](JsonText& c, const NodeSpec& n) {
            c << R"({"name": ")" << n.name << R"(", "position": [)" << n.at.x << "," << n.at.y << "," << n.at.z
              << R"(], "components": [{"type": "FireNode", "enabled": )" << n.enabled
              << R"(, "m_fire": {"template": "FireVisual"}, "m_HP": )" << n.hp << R"(, "m_fuel": )" << n.fuel
              << R"(, "m_links": [)";
            c.List(n.links, [&](JsonText& l, const std::string& link) {
                l << R"({"object": ")" << NodePath(link) << R"("})";
            });
            c << "]}]}";
        });
        if (!extraChildren.empty()) o << (nodes.empty() ? "" : ",") << extraChildren;
        o << "]}";
        return o.Str();
    }
};

/// Every object of a parsed dump, depth first.
inline void ForEachDumpObject(const nlohmann::json& objects, const std::function<void(const nlohmann::json&)>& f) {
    for (const nlohmann::json& o : objects) {
        f(o);
        ForEachDumpObject(o["children"], f);
    }
}

inline std::unique_ptr<engine::World> BuildWorld(const engine::TypeRegistry& registry, const std::string& json,
                                                 std::string& error, uint64_t seed = 0) {
    engine::Value doc;
    if (!engine::ParseJson(json, doc, error)) return nullptr;
    auto world = std::make_unique<engine::World>(registry, seed);
    engine::AddEngineServices(*world);
    if (!world->LoadSceneValue(doc, "test.json", error)) return nullptr;
    return world;
}

class FireTest : public testing::Test {
protected:
    FireTest() {
        engine::RegisterEngineTypes(registry);
        fire::RegisterTypes(registry);
    }

    void Load(const FireScene& scene, uint64_t seed = 0) { LoadJson(scene.Json(), seed); }
    void LoadJson(const std::string& json, uint64_t seed = 0) {
        std::string error;
        world = BuildWorld(registry, json, error, seed);
        ASSERT_TRUE(world) << error;
    }
    void Step(int frames = 1, double dt = kDt) {
        for (int i = 0; i < frames; ++i) world->Step(dt);
    }

    fire::FireManager* Manager() const { return world->FindObjectOfType<fire::FireManager>(); }
    /// The scene's grid, or null once it is gone.
    fire::FireGrid* Grid() const { return world->FindObjectOfType<fire::FireGrid>(); }
    /// The scene's grid; a test whose grid is missing fails instead of crashing the run.
    fire::FireGrid& LiveGrid() const {
        fire::FireGrid* g = Grid();
        if (!g) throw std::runtime_error("the scene has no FireGrid");
        return *g;
    }
    engine::Terrain* TerrainComponent() const { return world->FindObjectOfType<engine::Terrain>(); }
    /// A cell of the scene's grid; throws (failing the test) when there is none.
    fire::FireCell* Cell(int column, int row) const {
        fire::FireCell* c = LiveGrid().CellAt(column, row);
        if (!c)
            throw std::runtime_error("the grid has no cell [" + std::to_string(column) + ", " + std::to_string(row) +
                                     "]");
        return c;
    }
    engine::Object* Template(const std::string& name) const { return world->FindTemplate(name); }

    /// How many log messages of that level have exactly that text.
    int LogCount(engine::LogLevel level, const std::string& text) const {
        int n = 0;
        for (const engine::LogEntry& e : world->GetLog().Entries()) n += e.level == level && e.text == text;
        return n;
    }
    std::vector<std::string> LogTexts(engine::LogLevel level) const {
        std::vector<std::string> out;
        for (const engine::LogEntry& e : world->GetLog().Entries())
            if (e.level == level) out.push_back(e.text);
        return out;
    }

    nlohmann::json Dump() const { return nlohmann::json::parse(world->Dump()); }
    /// The dumped fields of the first component of that type on the object at path.
    static nlohmann::json FieldsIn(const nlohmann::json& dump, const std::string& path, const std::string& type) {
        nlohmann::json found;
        ForEachDumpObject(dump["objects"], [&](const nlohmann::json& o) {
            if (!found.is_null() || o["path"] != path) return;
            for (const nlohmann::json& c : o["components"])
                if (c["type"] == type) {
                    found = c["fields"];
                    return;
                }
        });
        return found;
    }
    nlohmann::json FieldsOf(const std::string& path, const std::string& type) const {
        return FieldsIn(Dump(), path, type);
    }

    engine::TypeRegistry registry;  // outlives the world, which keeps a reference
    std::unique_ptr<engine::World> world;
};

}  // namespace fire_test
