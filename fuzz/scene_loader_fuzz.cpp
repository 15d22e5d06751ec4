// libFuzzer target: any bytes as a scene file, through the JSON parser and the scene loader as
// `ember validate` uses them. Every input must end in a clean success or a clean error; a crash,
// a sanitizer report, a leak or a hang is a finding. scripts/fuzz.sh builds and runs it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/scene/world.h"
#include "fuzz_registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    engine::Value doc;
    std::string error;
    if (!engine::ParseJson(std::string_view(reinterpret_cast<const char*>(data), size), doc, error)) return 0;
    engine::World world(ember_fuzz::Registry(), 0);
    engine::SceneLoadOptions options;
    options.startUp = false;
    world.LoadSceneValue(doc, ember_fuzz::SceneFile(), error, options);
    return 0;
}
