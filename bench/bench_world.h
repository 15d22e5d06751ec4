// What the benchmarks build their worlds with: the type registries and a world loaded from
// scene text.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "demo/register.h"
#include "engine/engine.h"
#include "engine/core/value.h"
#include "engine/scene/world.h"
#include "engine/scene/registry.h"
#include "fire/register.h"
#include "game/register.h"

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

/// Those and the demo's and the game's, as `ember run` has them.
inline const engine::TypeRegistry& FullRegistry() {
    static const engine::TypeRegistry registry = [] {
        engine::TypeRegistry r;
        engine::RegisterEngineTypes(r);
        fire::RegisterTypes(r);
        demo::RegisterTypes(r);
        game::RegisterTypes(r);
        return r;
    }();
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

}  // namespace bench
