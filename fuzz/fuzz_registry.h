#pragma once
// What the fuzz targets share: every type `ember` knows, and the place a fuzzed scene "lives",
// so that its asset references resolve against the bundled scenes' files.
#include "apps/ember/runner.h"

namespace ember_fuzz {

inline const engine::TypeRegistry& Registry() {
    static const engine::TypeRegistry registry = ember::MakeRegistry();
    return registry;
}

/// A scene file name in the source tree's scenes/ folder (the file itself is never read).
inline const char* SceneFile() { return EMBER_SOURCE_DIR "/scenes/fuzzed.json"; }

}  // namespace ember_fuzz
