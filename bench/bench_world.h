// What the benchmarks build their worlds with: the type registries and a world loaded from
// scene text.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "apps/ember/runner.h"
#include "engine/engine.h"
#include "engine/core/value.h"
#include "engine/scene/world.h"
#include "engine/scene/registry.h"
#include "fire/register.h"

namespace bench {

/// The engine's types and the fire library's.
inline const engine::TypeRegistry& FireRegistry() {
    static const engine::TypeRegistry registry = [] {
        engine::TypeRegistry r;
        engine::RegisterEngineTypes(r);
        fire::RegisterTypes(r);
        return r;
    }();
    return registry;
}

/// Those and the demo's and the game's: the registry `ember run` has.
inline const engine::TypeRegistry& FullRegistry() {
    static const engine::TypeRegistry registry = ember::MakeRegistry();
    return registry;
}

/// A world of the fire types holding the scene in text (named name in messages); null, with
/// the reason on standard error, when it does not load.
inline std::unique_ptr<engine::World> LoadWorld(const std::string& text, const std::string& name) {
    auto world = std::make_unique<engine::World>(FireRegistry());
    engine::AddEngineServices(*world);
    engine::Value doc;
    std::string error;
    if (!engine::ParseJson(text, doc, error) || !world->LoadSceneValue(doc, name, error)) {
        std::fprintf(stderr, "%s: %s\n", name.c_str(), error.c_str());
        return nullptr;
    }
    return world;
}

/// The demo scene with its grid at 45 x 45, in a folder of its own beside a copy of its images;
/// empty when the demo scene has no scene-placed grid.
inline const std::filesystem::path& Scene45() {
    static const std::filesystem::path path = []() -> std::filesystem::path {
        const std::filesystem::path src = std::filesystem::path(EMBER_SOURCE_DIR) / "scenes";
        const std::filesystem::path file = src / "wildfire-grid.json";
        std::ifstream in(file, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (const char* key : {"\"m_widthCells\": ", "\"m_heightCells\": "}) {
            const size_t at = text.find(key);
            if (at == std::string::npos) return {};
            const size_t from = at + std::string(key).size(), to = text.find_first_of(",}", from);
            text.replace(from, to - from, "45");
        }
        const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("ember-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        std::filesystem::copy(src / "wildfire", dir / "wildfire", std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
        std::ofstream(dir / "wildfire45.json", std::ios::binary) << text;
        return dir / "wildfire45.json";
    }();
    return path;
}

}  // namespace bench
