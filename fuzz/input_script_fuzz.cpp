// libFuzzer target: any bytes as an input script, through the JSON parser and the script reader
// as `ember run --input` uses them. scripts/fuzz.sh builds and runs it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/value.h"
#include "engine/input/input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    engine::Value doc;
    std::string error;
    if (!engine::ParseJson(std::string_view(reinterpret_cast<const char*>(data), size), doc, error)) return 0;
    engine::InputScript script;
    script.LoadValue(doc, "fuzzed.input.json", error);
    return 0;
}
